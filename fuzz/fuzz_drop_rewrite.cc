// The drop-file rewrite: lines other than the replaced ones are kept byte
// for byte, no line is added, only a final empty line may go, and DOOR.SYS's
// seconds line follows a changed time only when it holds a bare number.
#include "common/drop_file.h"
#include "uplift/uplift.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The lines of a text as the walk sees them.
std::vector<std::string> lines_of(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
        if (start == text.size()) break;  // a final line end closes the last line
    }
    return lines;
}

// The time line's minutes as the board reads them, worked out here on their
// own: C white space, a sign, digits; the low 16 bits, as a signed number.
std::int16_t minutes_of(const std::string& line)
{
    std::size_t i = line.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return 0;
    const bool negative = line[i] == '-';
    if (line[i] == '-' || line[i] == '+') ++i;
    unsigned value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) value = (value * 10 + (line[i] - '0')) % 65536;
    return static_cast<std::int16_t>(negative ? (65536 - value) % 65536 : value);
}

// The new time line for the request the first byte picked: 30 added
// (wrapping at 16 bits), set to -7, or as it was.
std::string expected_time_line(const std::string& before, int pick)
{
    const std::int16_t old_minutes = minutes_of(before);
    if (pick == 1) return std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(old_minutes + 30)));
    if (pick == 2) return "-7";
    return std::to_string(old_minutes);
}

bool bare_digits(const std::string& line)
{
    return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // The first byte picks the time switch; the rest is the file as loaded:
    // no CR, nothing from a Ctrl-Z on.
    uplift::request r;
    r.level_text = "100";
    // A set time below 0 is refused on the command line, but the rewrite
    // itself must still keep every line whole with one.
    if (data[0] % 3 == 1) r.add_minutes = 30;
    if (data[0] % 3 == 2) r.set_minutes = -7;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::erase(text, '\r');
    text = text.substr(0, text.find('\x1a'));

    const bool time_changes = data[0] % 3 != 0;
    for (const uplift::drop_layout layout : {uplift::drop_layout{4, 7, 0}, uplift::drop_layout{15, 19, 18}}) {
        const int level_line = layout.level_line;
        const int time_line = layout.time_line;
        const std::string out = uplift::rewritten_drop_text(text, layout, r);
        if (!out.empty() && out.back() != '\n') std::abort();
        const std::vector<std::string> before = text.empty() ? std::vector<std::string>{""} : lines_of(text);
        const std::vector<std::string> after = out.empty() ? std::vector<std::string>{} : lines_of(out);
        const bool last_dropped = after.size() + 1 == before.size() && before.back().empty();
        if (after.size() != before.size() && !last_dropped) std::abort();
        for (std::size_t i = 0; i < after.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            if (number == level_line) {
                if (after[i] != r.level_text) std::abort();
            } else if (number == time_line) {
                if (after[i] != expected_time_line(before[i], data[0] % 3)) std::abort();
            } else if (number == layout.seconds_line && after.size() >= static_cast<std::size_t>(time_line) &&
                       time_changes && bare_digits(before[i])) {
                // The seconds left follow the new minutes of the time line.
                const long minutes = std::stol(after[static_cast<std::size_t>(time_line) - 1]);
                if (after[i] != std::to_string(minutes < 0 ? 0 : minutes * 60)) std::abort();
            } else if (after[i] != before[i]) {
                std::abort();
            }
        }
    }
    return 0;
}
