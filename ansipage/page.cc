#include "ansipage/page.h"

#include "platform/cp437.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace ansipage {

const char* const dos_palette[16] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                                     "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                     "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

namespace {

// A cell 8 pixels wide and 16 high, the VGA text screen's cell, in any
// monospaced font: the letter spacing makes up the difference between the
// font's own advance (1ch) and 8 pixels, so that every column starts on a
// whole pixel. The row's height is fixed, not the font's, so that a row's
// backgrounds meet the next row's without a seam.
constexpr const char* style_head = R"(html{background:#000}
body{margin:0;padding:8px;overflow-x:auto}
.screen{display:block;width:max-content;margin:0;color:#aaaaaa;background:#000;
font-family:"DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,"Courier New",monospace;
font-size:13.3px;font-weight:bold;line-height:16px;letter-spacing:calc(8px - 1ch)}
.screen>div{height:16px;line-height:16px;white-space:pre}
.screen span{display:inline-block;height:16px;vertical-align:top}
)";

// The block, shade and box-drawing characters are drawn, not typed: the glyph is there
// to be selected and copied, but unseen, and the cell is painted in the
// foreground's share, so that blocks meet without seams in any font. The
// halves split the cell as the VGA font does, 7 rows above and 9 below, so
// that an upper and a lower half meet exactly. The strokes are bold, as the
// VGA font's are two pixels wide.
constexpr const char* style_blocks = R"(.q,.u,.d,.l,.r,.s1,.s2,.s3{color:transparent}
.q{background:var(--f)}
.u{background:linear-gradient(var(--f) 7px,var(--b) 7px)}
.d{background:linear-gradient(var(--b) 7px,var(--f) 7px)}
.l{background:linear-gradient(90deg,var(--f) 50%,var(--b) 50%)}
.r{background:linear-gradient(90deg,var(--b) 50%,var(--f) 50%)}
.s1{background:repeating-conic-gradient(var(--f) 0 25%,var(--b) 0 100%) 0 0/2px 2px}
.s2{background:repeating-conic-gradient(var(--f) 0 25%,var(--b) 0 50%) 0 0/2px 2px}
.s3{background:repeating-conic-gradient(var(--b) 0 25%,var(--f) 0 100%) 0 0/2px 2px}
.m{color:transparent;background:linear-gradient(var(--f),var(--f)) 1px 4px/6px 7px no-repeat,var(--b)}
.i{color:transparent;background:radial-gradient(circle at 4px 8px,var(--b) 2.5px,var(--f) 3px)}
.g{font-size:16px;letter-spacing:calc(8px - 1ch)}
@keyframes k{50%{color:transparent}}
.k{animation:k 1s step-end infinite}
@media (prefers-reduced-motion:reduce){.k{animation:none;text-decoration:underline}}
)";

// The box-drawing characters 0xB3..0xDA by their arms (up, down, left,
// right; 1 a single line, 2 a double one), drawn like the blocks so that a
// line runs on from cell to cell and from row to row without a break.
constexpr unsigned char first_box = 0xB3;
constexpr unsigned char last_box = 0xDA;
// clang-format off
constexpr unsigned char box_arms[last_box - first_box + 1][4] = {
    {1,1,0,0}, {1,1,1,0}, {1,1,2,0}, {2,2,1,0}, {0,2,1,0}, {0,1,2,0}, {2,2,2,0}, {2,2,0,0},  // B3..BA
    {0,2,2,0}, {2,0,2,0}, {2,0,1,0}, {1,0,2,0}, {0,1,1,0}, {1,0,0,1}, {1,0,1,1}, {0,1,1,1},  // BB..C2
    {1,1,0,1}, {0,0,1,1}, {1,1,1,1}, {1,1,0,2}, {2,2,0,1}, {2,0,0,2}, {0,2,0,2}, {2,0,2,2},  // C3..CA
    {0,2,2,2}, {2,2,0,2}, {0,0,2,2}, {2,2,2,2}, {1,0,2,2}, {2,0,1,1}, {0,1,2,2}, {0,2,1,1},  // CB..D2
    {2,0,0,1}, {1,0,0,2}, {0,1,0,2}, {0,2,0,1}, {2,2,1,1}, {1,1,2,2}, {1,0,1,0}, {0,1,0,1},  // D3..DA
};
// clang-format on

// The rectangles (x, y, width, height in the 8 by 16 cell) of one arm, as
// the VGA font draws its lines: a single vertical line two pixels wide in
// the middle, a double one two such lines; horizontal lines one pixel high
// in row 7, the double ones in rows 5 and 7.
std::vector<std::array<int, 4>> arm_rectangles(int arm, int kind)
{
    enum { up, down, left, right };
    if (kind == 0) return {};
    const bool vertical = arm == up || arm == down;
    const int from = arm == up ? 0 : arm == down ? (kind == 1 ? 7 : 5) : arm == left ? 0 : (kind == 1 ? 3 : 2);
    const int length = arm == up ? 8 : arm == down ? 16 - from : arm == left ? (kind == 1 ? 5 : 7) : 8 - from;
    if (vertical) {
        if (kind == 1) return {{3, from, 2, length}};
        return {{2, from, 2, length}, {5, from, 2, length}};
    }
    if (kind == 1) return {{from, 7, length, 1}};
    return {{from, 5, length, 1}, {from, 7, length, 1}};
}

const char* block_class(unsigned char byte);

// The CSS of the box-drawing classes, .x then the byte in hex.
std::string box_style()
{
    std::string css;
    for (int byte = first_box; byte <= last_box; ++byte) {
        css += std::string(".") + block_class(static_cast<unsigned char>(byte)) + "{color:transparent;background:";
        for (int arm = 0; arm < 4; ++arm)
            for (const auto& r : arm_rectangles(arm, box_arms[byte - first_box][arm]))
                css += "linear-gradient(var(--f),var(--f)) " + std::to_string(r[0]) + "px " + std::to_string(r[1]) +
                       "px/" + std::to_string(r[2]) + "px " + std::to_string(r[3]) + "px no-repeat,";
        css += "var(--b)}\n";
    }
    return css;
}

// The class that draws a block or shade character, or none.
const char* block_class(unsigned char byte)
{
    static const std::array<std::string, last_box - first_box + 1> box_names = [] {
        std::array<std::string, last_box - first_box + 1> names;
        for (int byte = first_box; byte <= last_box; ++byte) {
            char name[8];
            std::snprintf(name, sizeof name, "x%02x", byte);
            names[static_cast<std::size_t>(byte - first_box)] = name;
        }
        return names;
    }();
    if (byte >= first_box && byte <= last_box) return box_names[byte - first_box].c_str();
    // The inverse bullet is a hole in a full cell; the other glyphs of the
    // control bytes are drawn larger, as the VGA font fills its cell with
    // them.
    if (byte == 0x08) return "i";
    if (byte == 0xFE) return "m";  // the small square, six by seven

    if (byte < 0x20 || byte == 0x7F) return "g";
    switch (byte) {
    case 0xDB: return "q";
    case 0xDF: return "u";
    case 0xDC: return "d";
    case 0xDD: return "l";
    case 0xDE: return "r";
    case 0xB0: return "s1";
    case 0xB1: return "s2";
    case 0xB2: return "s3";
    default: return nullptr;
    }
}

void append_escaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

void append_cell_text(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    default: platform::append_cp437_as_utf8(out, byte);
    }
}

// The classes of a cell's attribute, and of its block character if it is one.
std::string classes_of(const cell& c)
{
    // Built a piece at a time: GCC 12 warns of an overlap in the optimised
    // builds at a literal + std::to_string.
    std::string classes = "f";
    classes += std::to_string(c.foreground);
    classes += " b";
    classes += std::to_string(c.background);
    if (c.blink) classes += " k";
    if (const char* block = block_class(c.byte)) {
        classes += ' ';
        classes += block;
    }
    return classes;
}

}  // namespace

std::string row_text(const screen& s, int row)
{
    int end = s.columns();
    while (end > 0 && s.at(row, end - 1).byte == ' ') --end;
    std::string text;
    for (int column = 0; column < end; ++column) platform::append_cp437_as_utf8(text, s.at(row, column).byte);
    return text;
}

std::string page_html(const screen& s, std::string_view title)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    append_escaped(out, title);
    out += "</title>\n<style>\n";
    out += style_head;
    for (int i = 0; i < 16; ++i)
        out += ".f" + std::to_string(i) + "{color:" + dos_palette[i] + ";--f:" + dos_palette[i] + "}\n";
    for (int i = 0; i < 8; ++i)
        out += ".b" + std::to_string(i) + "{background-color:" + dos_palette[i] + ";--b:" + dos_palette[i] + "}\n";
    out += style_blocks;
    out += box_style();
    out += "</style>\n</head>\n<body>\n<div class=\"screen\">";
    for (int row = 0; row < s.rows(); ++row) {
        out += "\n<div>";
        // Runs of one attribute share a span; a block character has its own.
        int column = 0;
        while (column < s.columns()) {
            const cell& first = s.at(row, column);
            const bool block = block_class(first.byte) != nullptr;
            int end = column + 1;
            if (!block)
                while (end < s.columns()) {
                    const cell& next = s.at(row, end);
                    if (block_class(next.byte) != nullptr || next.foreground != first.foreground ||
                        next.background != first.background || next.blink != first.blink)
                        break;
                    ++end;
                }
            out += "<span class=\"" + classes_of(first) + "\">";
            for (int c = column; c < end; ++c) append_cell_text(out, s.at(row, c).byte);
            out += "</span>";
            column = end;
        }
        out += "</div>";
    }
    out += "\n</div>\n</body>\n</html>\n";
    return out;
}

}  // namespace ansipage
