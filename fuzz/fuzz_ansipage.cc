// A screen from any bytes (a board's screens come from anywhere): the model
// never reads or writes outside its cells, and the page it makes is whole:
// every row there, every span closed, no byte of markup from the screen.
#include "ansipage/page.h"
#include "ansipage/screen.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::size_t count(std::string_view text, std::string_view what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ansipage::screen s = ansipage::render_file(bytes);
    if (s.columns() < 1 || s.columns() > ansipage::most_columns) std::abort();
    if (s.rows() < 1 || s.rows() > ansipage::most_rows) std::abort();
    for (int row = 0; row < s.rows(); ++row)
        for (int column = 0; column < s.columns(); ++column) {
            const ansipage::cell& c = s.at(row, column);
            if (c.foreground > 15 || c.background > 7) std::abort();
        }
    const std::string page = ansipage::page_html(s, bytes.substr(0, 40));
    // One row element a row, and every span closed; the screen's own bytes
    // never open or close an element.
    if (count(page, "<div>") != static_cast<std::size_t>(s.rows())) std::abort();
    if (count(page, "<span") != count(page, "</span>")) std::abort();
    if (count(page, "<title>") != 1 || count(page, "</title>") != 1) std::abort();
    return 0;
}
