// Small text files (BOARDSUM.FIL, TRIBBS.SYS, DOOR.SYS): loaded whole in
// text mode and walked one line at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// A text file as a text-mode read delivers it: CRs dropped, nothing from
/// the first Ctrl-Z on.
struct loaded_text {
    std::vector<char> bytes;       ///< the delivered text
    std::int64_t disk_length = 0;  ///< the file's length on disk

    std::string_view text() const { return std::string_view(bytes.data(), bytes.size()); }
};

enum class load_result { ok, cannot_open, cannot_size, cannot_read, no_memory };

/// The longest small text file that is loaded whole. A drop file or
/// BOARDSUM.FIL holds a few hundred bytes; a far larger one (a runaway or
/// sparse file) is refused as unreadable instead of taking memory and time
/// without end.
constexpr std::int64_t text_file_max = 1 << 20;

/// Opens the file read-only in text mode, denying others nothing, takes its
/// length on disk and reads it whole with one read. A read that fails is
/// reported, never taken for an empty file.
[[nodiscard]] load_result load_text_file(std::string_view path, loaded_text& loaded);

/// Where a walk stands; one per program, kept between calls.
struct text_reader {
    std::size_t position = 0;
};

/// Hands back the next line of text in line (without its line end), at most
/// max - 1 characters of it; a longer line goes on at the next call. With
/// first, a new walk starts at the beginning. Returns 0 when more text
/// follows and -1 when this was the last line, which is still to be used.
/// The walk ends where the delivered text ends, so a file with bare LF line
/// ends loses no line and nothing after a Ctrl-Z is walked.
[[nodiscard]] int get_text_line(text_reader& reader, std::string_view text, std::string& line, int max, bool first);

/// A number read as the C library's text-to-number routines read it: white
/// space skipped, an optional sign, then digits up to the first non-digit;
/// no digits is 0. Any length of digits is taken, kept modulo 2^32 as it
/// grows, so that a caller keeps the low bits it wants.
std::uint32_t leading_number_bits(std::string_view text);

/// A max for get_text_line that never splits a line of text.
inline int whole_lines(std::string_view text)
{
    constexpr std::size_t largest = 0x7FFFFFFF;
    return static_cast<int>(std::min(text.size() + 2, largest));
}

}  // namespace common
