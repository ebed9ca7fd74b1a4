// ANSIPAGE's page: a screen as one self-contained HTML page, a grid of
// character cells in the DOS palette that never wraps.
#pragma once

#include "ansipage/screen.h"

#include <string>
#include <string_view>

namespace ansipage {

/// The 16 colours of the DOS text screen, as CSS writes them, numbered as
/// SGR 30-37 numbers them (black, red, green, yellow, blue, magenta, cyan,
/// white), the bright ones 8 on.
extern const char* const dos_palette[16];

/// The page of the screen, titled title (shown as text, never as markup).
std::string page_html(const screen& s, std::string_view title);

/// The text of one row as the page copies it: each cell's character in
/// Unicode (UTF-8), the blanks at its end left out.
std::string row_text(const screen& s, int row);

}  // namespace ansipage
