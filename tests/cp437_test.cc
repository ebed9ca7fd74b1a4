// Code page 437 as a UTF-8 terminal shows it: the table against code points
// every DOS user knows.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

// Appends the UTF-8 form of a single byte to an empty string, so the result is exactly that byte's
// encoding.
std::string shown(unsigned char byte)
{
    std::string out;
    platform::append_cp437_as_utf8(out, byte);
    return out;
}

TEST(cp437, bytes_show_as_on_a_dos_screen)
{
    struct row {
        unsigned char byte;
        const char* utf8;
        const char* what;
    };
    // The control bytes 0x01, 0x07, 0x0A, 0x0D, 0x1A, 0x1B and 0x7F must come out as their screen
    // glyphs, not as the controls themselves.
    for (const row& r : {row{0x41, "A", "ASCII stays itself"}, row{0x81, "\xC3\xBC", "u umlaut"},
                         row{0x9A, "\xC3\x9C", "U umlaut"}, row{0xE1, "\xC3\x9F", "sharp s"},
                         row{0x9C, "\xC2\xA3", "pound sign"}, row{0xB0, "\xE2\x96\x91", "light shade"},
                         row{0xC9, "\xE2\x95\x94", "double box corner"}, row{0xDB, "\xE2\x96\x88", "full block"},
                         row{0xE3, "\xCF\x80", "pi"}, row{0xFE, "\xE2\x96\xA0", "black square"},
                         row{0xFF, "\xC2\xA0", "no-break space"}, row{0x01, "\xE2\x98\xBA", "smiling face"},
                         row{0x07, "\xE2\x80\xA2", "BEL as a bullet"}, row{0x0A, "\xE2\x97\x99", "LF as a glyph"},
                         row{0x0D, "\xE2\x99\xAA", "CR as a note"}, row{0x1A, "\xE2\x86\x92", "Ctrl-Z arrow"},
                         row{0x1B, "\xE2\x86\x90", "ESC arrow"}, row{0x7F, "\xE2\x8C\x82", "house"}})
        EXPECT_EQ(shown(r.byte), r.utf8) << r.what;
    // No byte but the blank-like ones shows as a control character.
    for (int b = 0; b < 256; ++b) {
        const std::uint16_t c = platform::cp437_code_points[static_cast<std::size_t>(b)];
        // Every one of the 256 entries, byte 0 included, must be a code point of 0x20 or above and
        // not DEL.
        EXPECT_TRUE(c >= 0x20 && c != 0x7F) << b;
    }
}

}  // namespace
