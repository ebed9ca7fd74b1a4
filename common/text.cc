/*
 * Loads small text files whole and walks them a line at a time, and reads leading numbers out of
 * their lines. load_text_file fills a loaded_text once. get_text_line then hands out its lines,
 * keeping its place in a text_reader that the caller holds between calls.
 */
#include "common/frame.h"
#include "common/text.h"

#include "platform/file.h"

#include <new>
#include <stdexcept>

namespace common {

std::uint32_t leading_number_bits(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // A negative number comes back as its 32-bit two's-complement bits: "-5" gives 0 - 5 =
    // 4294967291.
    return negative ? 0u - value : value;
}

load_result load_text_file(std::string_view path, loaded_text& loaded)
{
    platform::open_options options;
    options.text = true;
    options.sharing = platform::sharing::deny_none;
    platform::file f = open_file(path, options);
    if (!f) return load_result::cannot_open;
    const std::int64_t length = f.length();
    if (length < 0) return load_result::cannot_size;
    // An oversized file is refused before any buffer is taken for it.
    if (length > text_file_max) return load_result::cannot_read;
    try {
        // A length the vector cannot hold throws length_error rather than bad_alloc, so both are
        // reported as no_memory.
        loaded.bytes.assign(static_cast<std::size_t>(length), '\0');
    } catch (const std::bad_alloc&) {
        return load_result::no_memory;
    } catch (const std::length_error&) {
        return load_result::no_memory;
    }
    loaded.disk_length = length;
    // One read; what it delivers is the text, the rest of the buffer goes.
    const std::int64_t got = f.read(loaded.bytes.data(), loaded.bytes.size());
    if (got < 0) {
        loaded.bytes.clear();
        return load_result::cannot_read;
    }
    // A text-mode read can deliver fewer bytes than the disk length, so the buffer shrinks to what
    // came, while disk_length keeps the length on disk.
    loaded.bytes.resize(static_cast<std::size_t>(got));
    return load_result::ok;
}

int get_text_line(text_reader& reader, std::string_view text, std::string& line, int max, bool first)
{
    if (first) reader.position = 0;
    // A position left past the end, for example from a longer earlier text, is pulled back so that
    // substr cannot throw.
    if (reader.position > text.size()) reader.position = text.size();
    // A max of 1 or less leaves no room: the line comes back empty and the position does not move.
    const std::size_t room = max > 1 ? static_cast<std::size_t>(max - 1) : 0;
    // The line runs to its line end, which is taken too, or until room is
    // full, when the rest (a line end included) waits for the next call.
    const std::string_view ahead = text.substr(reader.position, room);
    const std::size_t line_end = ahead.find('\n');
    if (line_end == std::string_view::npos) {
        line.assign(ahead);
        reader.position += ahead.size();
    } else {
        line.assign(ahead.substr(0, line_end));
        reader.position += line_end + 1;
    }
    // For "AB\nCD" the first call gives "AB" and 0, the second "CD" and -1. For "AB\n" the first
    // call already gives -1, so no empty line follows.
    return reader.position < text.size() ? 0 : -1;
}

}  // namespace common
