// DOS's rules of case: only the letters a to z have another case; every
// other byte (code page 437 letters included) is itself. Names of files,
// switches and callers all compare this way.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// Upper-cases the text in place; hands it back for use in an expression.
inline std::string& upcase_ascii(std::string& text)
{
    for (char& c : text) c = ascii_upper(c);
    return text;
}

/// Equal once a to z count as A to Z (and so of equal length).
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace platform
