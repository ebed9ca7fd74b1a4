// ANSIPAGE: the screen model (sequences and the cells they leave), the page
// it writes, and its command line.
#include "ansipage/page.h"
#include "ansipage/screen.h"
#include "common/bytes.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

// A cell as the tests write it: the byte, then the foreground and
// background (numbered as SGR 30-37 and 40-47 number them, the bright
// foregrounds 8 on), and whether it blinks.
struct expected_cell {
    // Rows and columns count from zero, as at() takes them.
    int row, column;
    char byte;
    int foreground, background;
    // Defaults to false, so only the rows about blinking need to name it.
    bool blink = false;
};

// A SAUCE record for character data in ANSI, width columns wide, with
// comment lines before it when asked.
std::string sauce(int width, int comment_lines = 0)
{
    std::string comments;
    // "COMNT" appears once, then 64 bytes for each comment line: two lines give 5 + 128 bytes.
    if (comment_lines > 0) comments = "COMNT" + std::string(64 * comment_lines, 'c');
    std::string record = "SAUCE00";
    record += std::string(35, 'T') + std::string(20, 'A') + std::string(20, 'G') + "20261213";
    record += std::string(4, '\0');  // file size
    record += '\x01';                // character data
    record += '\x01';                // ANSI
    std::array<unsigned char, 2> w{};
    // Written little-endian: a width of 100 becomes the bytes 0x64, 0x00.
    common::put_u16le(w.data(), static_cast<std::uint16_t>(width));
    record += std::string(w.begin(), w.end());   // columns
    record += std::string("\x19\0\0\0\0\0", 6);  // rows, two empty fields
    // The comment-line count sits here and matches the block built at the top.
    record += static_cast<char>(comment_lines);
    record += '\0';                   // flags
    record += std::string(22, '\0');  // font name
    // Everything follows a Ctrl-Z, which ends the shown text (see the control-byte row of the
    // first test), so neither the comments nor the record reach a cell.
    return "\x1a" + comments + record;
}

// Each row types its bytes into a fresh screen. In the bold row, bold turns 7 into 15 and red 1
// into 9. "0;32" resets, then gives 2. Bold again gives 10, and blue 4 then gives 12. "0" gives 7,
// "1;30" gives 8, and an empty "\x1b[m" resets to 7 as 0 does.
TEST(ansipage_screen, sequences_leave_the_cells_a_dos_screen_shows)
{
    // what names the case in the trace, rows is the count the screen must report, and cells lists
    // only the cells checked; the other cells go unchecked.
    struct row {
        const char* what;
        std::string bytes;
        int rows;
        std::vector<expected_cell> cells;
    };
    const std::vector<row> rows = {
        {"plain text in light grey on black", "AB", 1, {{0, 0, 'A', 7, 0}, {0, 1, 'B', 7, 0}, {0, 2, ' ', 7, 0}}},
        {"bold brightens every colour set after it, until a reset",
         "\x1b[1mA\x1b[31mB\x1b[0;32mC\x1b[1mD\x1b[34mE\x1b[0mF\x1b[1;30mG\x1b[mH",
         1,
         {{0, 0, 'A', 15, 0},
          {0, 1, 'B', 9, 0},
          {0, 2, 'C', 2, 0},
          {0, 3, 'D', 10, 0},
          {0, 4, 'E', 12, 0},
          {0, 5, 'F', 7, 0},
          {0, 6, 'G', 8, 0},
          {0, 7, 'H', 7, 0}}},
        {"a second bold changes nothing", "\x1b[1;31m\x1b[1mA", 1, {{0, 0, 'A', 9, 0}}},
        {"backgrounds stay dark; blink is kept apart",
         "\x1b[1;5;33;44mA\x1b[25mB",
         1,
         {{0, 0, 'A', 11, 4, true}, {0, 1, 'B', 11, 4, false}}},
        {"reverse swaps the colours", "\x1b[7mA\x1b[27mB", 1, {{0, 0, 'A', 0, 7}, {0, 1, 'B', 7, 0}}},
        {"CR LF and a lone LF start a line",
         "AB\nCD\r\nEF",
         3,
         {{0, 0, 'A', 7, 0}, {1, 0, 'C', 7, 0}, {2, 0, 'E', 7, 0}, {2, 1, 'F', 7, 0}}},
        {"a tab goes to the next eighth column", "\tX", 1, {{0, 8, 'X', 7, 0}}},
        {"the 81st character starts the next line",
         std::string(80, 'A') + "B",
         2,
         {{0, 79, 'A', 7, 0}, {1, 0, 'B', 7, 0}}},
        {"cursor moves, save and restore",
         "A\x1b[5CB\x1b[3;4HC\x1b[sD\x1b[1;1HE\x1b[uF\x1b[2AG\x1b[1BH\x1b[3DI",
         3,
         {{0, 0, 'E', 7, 0},
          {0, 6, 'B', 7, 0},
          {2, 3, 'C', 7, 0},
          {2, 4, 'F', 7, 0},
          {0, 5, 'G', 7, 0},
          {1, 6, 'H', 7, 0},
          {1, 4, 'I', 7, 0}}},
        {"moves stop at the screen's edges",
         "\x1b[9AA\x1b[200CB\x1b[200DC",
         1,
         {{0, 0, 'C', 7, 0}, {0, 79, 'B', 7, 0}}},
        {"a clear empties the screen and homes the cursor",
         "AB\r\nCD\x1b[2JE",
         1,
         {{0, 0, 'E', 7, 0}, {0, 1, ' ', 7, 0}}},
        {"erasing to the line's end takes the background",
         "\x1b[44mXXXX\x1b[2D\x1b[K\x1b[0mY",
         1,
         {{0, 1, 'X', 7, 4}, {0, 2, 'Y', 7, 0}, {0, 3, ' ', 7, 4}, {0, 79, ' ', 7, 4}}},
        {"control bytes and 7F show as glyphs; Ctrl-Z ends the file",
         std::string("\x01\x02\x7f\x08\x1a", 5) + "X",
         1,
         {{0, 0, '\x01', 7, 0}, {0, 1, '\x02', 7, 0}, {0, 2, '\x7f', 7, 0}, {0, 3, '\x08', 7, 0}, {0, 4, ' ', 7, 0}}},
        {"an unknown sequence is passed over, a cut one ends the file",
         "A\x1b[?7hB\x1b[1;3",
         1,
         {{0, 0, 'A', 7, 0}, {0, 1, 'B', 7, 0}, {0, 2, ' ', 7, 0}}},
        {"a cursor sent far down grows the screen only when written to", "A\x1b[50;1H", 1, {{0, 0, 'A', 7, 0}}},
    };
    for (const row& r : rows) {
        // Names the case, so a failure points at its row.
        SCOPED_TRACE(r.what);
        // A new screen for each row keeps colours, the cursor and the saved position from leaking
        // between cases.
        ansipage::screen s;
        s.type(r.bytes);
        // The last row shows that a cursor moved far down without writing leaves the count at 1.
        EXPECT_EQ(s.rows(), r.rows);
        for (const expected_cell& e : r.cells) {
            SCOPED_TRACE("row " + std::to_string(e.row) + ", column " + std::to_string(e.column));
            const ansipage::cell& c = s.at(e.row, e.column);
            EXPECT_EQ(c.byte, static_cast<unsigned char>(e.byte));
            EXPECT_EQ(c.foreground, e.foreground);
            EXPECT_EQ(c.background, e.background);
            EXPECT_EQ(c.blink, e.blink);
        }
    }
}

TEST(ansipage_screen, a_sauce_record_gives_the_width_and_is_not_shown)
{
    // That is 90 A's, then CR LF and B. At 80 columns the A's wrap into a second row, so there are
    // three rows. At 100 they fit in row 0 and B lands on row 1, so there are two rows.
    const std::string data = std::string(90, 'A') + "\r\nB";
    // With no comment lines and with two, the width is still read from the record.
    for (const int comments : {0, 2}) {
        SCOPED_TRACE(comments);
        const ansipage::screen wide = ansipage::render_file(data + sauce(100, comments));
        EXPECT_EQ(wide.columns(), 100);
        EXPECT_EQ(wide.rows(), 2);
        EXPECT_EQ(wide.at(0, 89).byte, 'A');
        EXPECT_EQ(wide.at(1, 0).byte, 'B');
        EXPECT_EQ(ansipage::row_text(wide, 1), "B");  // nothing of the record shows
    }
    // Without a record, 80 columns; a width asked for wins over the record's.
    EXPECT_EQ(ansipage::render_file(data).columns(), 80);
    EXPECT_EQ(ansipage::render_file(data).rows(), 3);
    // The second argument, 132, overrides the record's 100.
    EXPECT_EQ(ansipage::render_file(data + sauce(100), 132).columns(), 132);
    // A record of another kind of data (a picture) gives no width.
    std::string picture = sauce(100);
    // Byte 0 is the Ctrl-Z. Inside the record, 7+35+20+20+8 bytes and then the 4-byte size put the
    // data-type byte at 94, so index 1+94 replaces the 1 for character data with 2.
    picture[1 + 94] = '\x02';
    EXPECT_EQ(ansipage::render_file(data + picture).columns(), 80);
}

TEST(ansipage_page, colours_are_classes_and_blocks_are_drawn)
{
    // The screen has four columns: the first row fills them with two letters and two high bytes,
    // and the second row leaves one blank cell.
    ansipage::screen s(4);
    // Bold with 33 gives foreground 3+8=11, shown as class f11; 44 gives b4. After CR LF those
    // colours carry on to "<&>", which must come out escaped.
    s.type("\x1b[1;33;44mAB\xdb\xb1\r\n<&>");
    const std::string page = ansipage::page_html(s, "Board <b>&</b>");
    // One span for a run of one colour; a block character has its own.
    EXPECT_NE(page.find("<div><span class=\"f11 b4\">AB</span><span class=\"f11 b4 q\">\xe2\x96\x88</span>"
                        "<span class=\"f11 b4 s2\">\xe2\x96\x92</span></div>"),
              std::string::npos)
        << page;
    // Cells nothing was typed into keep light grey on black.
    EXPECT_NE(page.find("<div><span class=\"f11 b4\">&lt;&amp;&gt;</span><span class=\"f7 b0\"> </span></div>"),
              std::string::npos)
        << page;
    // The title is escaped just as cell text is.
    EXPECT_NE(page.find("<title>Board &lt;b&gt;&amp;&lt;/b&gt;</title>"), std::string::npos);
    EXPECT_EQ(page.find("style=\""), std::string::npos);  // no style on any element
    // Each of the 16 foregrounds needs a class rule that names its palette colour.
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(page.find(".f" + std::to_string(i) + "{color:" + ansipage::dos_palette[i]), std::string::npos);
    EXPECT_STREQ(ansipage::dos_palette[11], "#ffff55");  // bold yellow
    EXPECT_STREQ(ansipage::dos_palette[3], "#aa5500");   // yellow without bold is brown
    EXPECT_STREQ(ansipage::dos_palette[8], "#555555");
}

// --- The program --------------------------------------------------------------

testing_support::run_result ansipage(const fs::path& dir, std::vector<std::string> args, const std::string& input = "")
{
    // Runs the built program with dir as its working folder and hands back its exit code and
    // standard output.
    testing_support::run_options o;
    o.cwd = dir.string();
    o.args = std::move(args);
    o.input = input;
    // When no input is given, standard input is marked null, so the file and option cases have
    // nothing to read there.
    o.input_is_null = input.empty();
    return testing_support::run(testing_support::program("ansipage"), o);
}

TEST(ansipage_program, standard_input_to_standard_output_and_files_to_pages)
{
    temp_dir dir;
    // With no file arguments the program reads standard input and writes the page to standard
    // output. Bold red is 1+8=9, hence f9 b0, and the title falls back to "ANSI screen".
    const auto piped = ansipage(dir.path(), {}, "\x1b[1;31mHi");
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_TRUE(piped.out.starts_with("<!DOCTYPE html>\n")) << piped.out;
    EXPECT_NE(piped.out.find("<title>ANSI screen</title>"), std::string::npos);
    EXPECT_NE(piped.out.find("<span class=\"f9 b0\">Hi</span>"), std::string::npos);

    write_file(dir / "SYSTEM.ANS", "\x1b[32mS");
    write_file(dir / "UPLOADS.ANS", "\x1b[33mU");
    fs::create_directories(dir / "www");
    // With -d, each file becomes NAME.html in that folder, titled with the file's full name, and
    // nothing goes to standard output.
    const auto both = ansipage(dir.path(), {"-d", "www", "SYSTEM.ANS", "UPLOADS.ANS"});
    EXPECT_EQ(both.exit_code, 0) << both.out;
    EXPECT_EQ(both.out, "");
    EXPECT_NE(read_file(dir / "www" / "SYSTEM.html").find("<title>SYSTEM.ANS</title>"), std::string::npos);
    EXPECT_NE(read_file(dir / "www" / "UPLOADS.html").find(">U"), std::string::npos);
    // No file of this name may be left beside the page once the run ends.
    EXPECT_FALSE(fs::exists(dir / "www" / "SYSTEM.html.$$$"));

    // The long option with "=" and --title with a separate value both work; the given title
    // replaces the file name.
    const auto one = ansipage(dir.path(), {"--output=page.html", "--title", "Our board", "SYSTEM.ANS"});
    EXPECT_EQ(one.exit_code, 0);
    EXPECT_NE(read_file(dir / "page.html").find("<title>Our board</title>"), std::string::npos);
}

TEST(ansipage_program, help_version_and_wrong_command_lines)
{
    temp_dir dir;
    const auto help = ansipage(dir.path(), {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: ansipage [OPTION]... [FILE]...\n")) << help.out;
    EXPECT_EQ(ansipage(dir.path(), {"--version"}).out, "ansipage (sysopkit) 1.0\n");
    write_file(dir / "A.ANS", "a");
    struct row {
        std::vector<std::string> args;
        int code;
    };
    // Code 2 marks a wrong command line: an unknown option, the widths 0, 1001 and "8x", the same
    // file twice, -o together with -d, -d or -o without what they need, and a name in another
    // folder under -d. Code 1 marks a file or output folder that cannot be found.
    const std::vector<row> rows = {
        {{"--colour"}, 2},
        {{"-w", "0", "A.ANS"}, 2},
        {{"-w", "1001", "A.ANS"}, 2},
        {{"-w", "8x", "A.ANS"}, 2},
        {{"A.ANS", "A.ANS"}, 2},
        {{"-o", "x", "-d", ".", "A.ANS"}, 2},
        {{"-d", "."}, 2},
        {{"-o"}, 2},
        {{"MISSING.ANS"}, 1},
        {{"-d", "no/such/folder", "A.ANS"}, 1},
        {{"-d", ".", "A.ANS", "sub/A.ASC"}, 2},
    };
    for (const row& r : rows) {
        std::string line;
        // Joins the arguments, so the trace shows the command line that failed.
        for (const std::string& a : r.args) line += a + " ";
        SCOPED_TRACE(line);
        const auto result = ansipage(dir.path(), r.args);
        EXPECT_EQ(result.exit_code, r.code);
        // Every refused run prints nothing to standard output.
        EXPECT_EQ(result.out, "");
    }
    // The row giving both -o x and -d was refused without writing x.
    EXPECT_FALSE(fs::exists(dir / "x"));
}

}  // namespace
