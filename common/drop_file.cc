/*
 * Reads caller values from the board's drop files and from command-line switches.
 * numeric_line_value cuts a line's number to 16 bits, and whole_number_in accepts only a complete
 * signed decimal within a range. read_tribbs_sys scans TRIBBS.SYS for the name line and one chosen
 * line, and why_not_read turns a failed read into the tool's message.
 */
#include "common/drop_file.h"

#include "common/frame.h"
#include "common/text.h"

#include <algorithm>

namespace common {

std::int16_t numeric_line_value(std::string_view line)
{
    // Going through uint16_t keeps the low 16 bits and then reads them as signed, so "40000" gives
    // -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(leading_number_bits(line)));
}

bool whole_number_in(std::string_view text, value_range range, long& value)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
    if (at == text.size()) return false;
    long number = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        number = number * 10 + (text[at] - '0');
        // Digits only make the number larger, so once it is past both bounds it can never come
        // back into range; stopping here also keeps a long run of digits from overflowing long.
        // For example, "70000" as a level fails at its fifth digit.
        if (number > range.highest + 1 && number > -range.lowest) return false;  // no digit more can bring it back
    }
    value = negative ? -number : number;
    return value >= range.lowest && value <= range.highest;
}

tribbs_read read_tribbs_sys(std::string_view directory, std::string& name, int second_line, std::string& second)
{
    loaded_text loaded;
    if (load_text_file(join_dir_file(directory, tribbs_sys_name), loaded) != load_result::ok)
        return tribbs_read::cannot_open;
    const std::string_view text = loaded.text();
    // Whole lines: a long line is one line, so the numbering never shifts.
    const int line_max = whole_lines(text);
    text_reader reader;
    std::string line;
    std::string found_name;
    std::string found_second;
    int found = 0;
    // The line that get_text_line returns with -1 is still checked before the loop ends, so a last
    // line without a line end counts.
    for (int number = 1;; ++number) {
        const int result = get_text_line(reader, text, line, line_max, number == 1);
        if (number == tribbs_name_line) {
            found_name = line;
            found |= 1;
        }
        if (number == second_line) {
            found_second = line;
            found |= 2;
        }
        if (result == -1) break;
    }
    // Bit 1 means the name line was found and bit 2 the second line; name and second change only
    // when both were seen.
    if (found != 3) return tribbs_read::incomplete;
    name = std::move(found_name);
    second = std::move(found_second);
    return tribbs_read::ok;
}

std::string_view why_not_read(tribbs_read result)
{
    switch (result) {
    case tribbs_read::ok: break;
    case tribbs_read::cannot_open: return "Cannot find TRIBBS.SYS.\n";
    case tribbs_read::incomplete: return "TRIBBS.SYS is incomplete.\n";
    }
    return {};
}

}  // namespace common
