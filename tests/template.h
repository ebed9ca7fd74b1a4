// Expands the byte notation in which the bulletin layouts are written:
//   0xC5          one byte by its code page 437 value
//   0xC5 ×13      that byte 13 times
//   "text\n"      the text as written (\n line end, \\ backslash)
//   ESC           the byte 0x1B
//   [some field]  the value given for that field
// Tokens are separated by blanks. A line end in quoted text comes out as
// CR LF, as the files are written in text mode.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace testing_support {

using template_fields = std::map<std::string, std::string, std::less<>>;

/// One template line expanded; throws on notation it does not know or a
/// field it was not given.
std::string expand_template(std::string_view line, const template_fields& fields = {});

}  // namespace testing_support
