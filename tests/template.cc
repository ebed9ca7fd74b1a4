/*
 * Turns one line of the layout notation into bytes by reading its tokens from left to right.
 * last_byte holds the value of the hex byte just before, so a repeat can only follow a hex byte;
 * every other token clears it, and so does a repeat, which means a second × right after a repeat
 * fails. Each error throws std::runtime_error with the whole line quoted, so a broken layout
 * points at its source line.
 */
#include "tests/template.h"

#include <stdexcept>

namespace testing_support {

std::string expand_template(std::string_view line, const template_fields& fields)
{
    std::string out;
    int last_byte = -1;  // the byte a ×N repeats
    std::size_t i = 0;
    auto fail = [&line](const std::string& why) { throw std::runtime_error(why + " in: " + std::string(line)); };
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line.compare(i, 2, "0x") == 0) {
            // Reads the two characters after 0x as hex digits, so "0xC5" gives 197, and then skips
            // all four characters.
            const int value = std::stoi(std::string(line.substr(i + 2, 2)), nullptr, 16);
            out += static_cast<char>(value);
            last_byte = value;
            i += 4;
        } else if (line.compare(i, 2, "\xc3\x97") == 0) {  // the sign ×, in UTF-8
            i += 2;
            std::size_t digits = 0;
            // stoi skips leading blanks and stops at the first non-digit, so digits counts
            // everything it used, and "× 13" moves i past the blank and the 13.
            const int count = std::stoi(std::string(line.substr(i)), &digits);
            if (last_byte < 0 || count < 1) fail("a repeat without a byte");
            // The byte is already in out once, so only count - 1 more are added: "0xC5 ×13" adds 1
            // + 12 = 13 bytes.
            out.append(static_cast<std::size_t>(count - 1), static_cast<char>(last_byte));
            i += digits;
            last_byte = -1;
        } else if (line.compare(i, 3, "ESC") == 0) {
            out += '\x1b';
            last_byte = -1;
            i += 3;
        } else if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char e = line[i + 1];
                    if (e == 'n') out += "\r\n";
                    else if (e == '\\') out += '\\';
                    else if (e == 't') out += '\t';
                    else fail("an unknown escape");
                    i += 2;
                } else {
                    out += line[i++];
                }
            }
            // The inner loop reached the end of the line before it found a closing quote.
            if (i >= line.size()) fail("an unclosed quote");
            ++i;
            last_byte = -1;
        } else if (line[i] == '[') {
            const std::size_t close = line.find(']', i);
            if (close == std::string_view::npos) fail("an unclosed field");
            // The name is everything between the brackets, blanks included. The std::less<>
            // comparator lets find take the string_view without building a std::string.
            const std::string_view name = line.substr(i + 1, close - i - 1);
            const auto found = fields.find(name);
            if (found == fields.end()) fail("no value for [" + std::string(name) + "]");
            out += found->second;
            i = close + 1;
            last_byte = -1;
        } else {
            fail("unknown notation at " + std::to_string(i));
        }
    }
    return out;
}

}  // namespace testing_support
