// BOARDSUM's eight bulletins, compared byte for byte with pages expanded
// from the layout notation, for an empty board whose SYSDAT1.DAT cannot be
// read and for a board that tries the edges of every field.
#include "boardsum/boardsum.h"
#include "platform/fault.h"
#include "tests/bulletin_layouts.h"
#include "tests/support.h"
#include "tests/template.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testing_support::expand_template;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::template_fields;
using testing_support::write_file;

constexpr std::int64_t day_seconds = 86400;
// 15 June 1994, 10:00 UTC: 8931 days after 1 January 1970.
constexpr std::int64_t june_15_1994 = 8931 * day_seconds + 10 * 3600;

// Pads the board pages' fixed-width fields: 30 for names in the tables, 10 for number fields and
// 40 or 33 for the centred lines.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

using board_run = testing_support::captured_run;

// Runs BOARDSUM in this process, in dir, with BOARDSUM.FIL there.
board_run run_boardsum_in(const temp_dir& dir, std::int64_t now)
{
    // run_in_folder runs the lambda with dir as the working folder, and the captured_run it
    // returns is what the tests read through code and out.
    return testing_support::run_in_folder(dir.path(), [&dir, now] {
        // The zeroth argument names a program inside dir, as a command line would, and BOARDSUM
        // gets no further arguments.
        std::vector<std::string> args = {dir.str() + "/boardsum"};
        // run_in gets the folder with a trailing slash and the clock value now, so the
        // recent-caller window depends on the value passed in, not on the machine's clock.
        return boardsum::run_in(dir.str() + "/", args, now);
    });
}

// The first line starts with an asterisk, which parse_config skips as a comment. The full paths of
// both data files follow, each ended by CR LF.
void write_config(const temp_dir& dir)
{
    write_file(dir / "BOARDSUM.FIL",
               "* sample\r\n" + (dir / "SYSDAT1.DAT").string() + "\r\n" + (dir / "USERS.DAT").string() + "\r\n");
}

// Builds a 200-byte SYSDAT1.DAT image that is zero everywhere except the fields the bulletins
// show. There are three text fields at fixed offsets, a 32-bit call count at 121 and two 16-bit
// version parts at 167 and 169, all low byte first. A text longer than the gap to the next offset
// (41, 41 and 39 bytes) runs into the next field.
std::string sysdat_bytes(const std::string& bbs, const std::string& sysop, const std::string& start, std::int32_t calls,
                         std::int16_t major, std::int16_t minor)
{
    std::string image(200, '\0');
    image.replace(0, bbs.size(), bbs);       // board name at 0
    image.replace(41, sysop.size(), sysop);  // sysop name at 41
    image.replace(82, start.size(), start);  // start date at 82
    // Low byte first: calls = 1234567890 (0x499602D2) puts D2 96 49 02 at 121 to 124. Going
    // through uint32_t keeps the bit pattern of a negative count.
    for (int i = 0; i < 4; ++i)
        image[121 + i] = static_cast<char>((static_cast<std::uint32_t>(calls) >> (8 * i)) & 0xFF);
    image[167] = static_cast<char>(major & 0xFF);  // version, low byte first
    image[168] = static_cast<char>((major >> 8) & 0xFF);
    image[169] = static_cast<char>(minor & 0xFF);
    image[170] = static_cast<char>((minor >> 8) & 0xFF);
    return image;
}

// The values of the system page's fields, written out by hand for each board.
struct system_fields {
    std::string bbs_centred;
    std::string sysop_centred;
    // Each _asc and _ans pair holds the same visible text. The _ans one carries the colour escape
    // sequences the ANSI page embeds in it.
    std::string version_asc;
    std::string version_ans;
    std::string start_asc;
    std::string start_ans;
    std::string calls_asc;
    std::string calls_ans;
    // Each number field is ten characters: the digits, then blanks to fill. The kbytes fields
    // count their trailing k within the ten.
    std::string files_up, kbytes_up, callers, files_down, experts, kbytes_down, super_experts, recent, locked;
};

std::string expected_system(const system_fields& f, bool colour)
{
    // The keys are the placeholder descriptions written in the layout lines. colour picks both the
    // layout and the ANSI versions of the three centred text fields.
    const template_fields fields = {
        {"`bbs_name`, centred in 40", f.bbs_centred},
        {"sysop text, centred in 40", f.sysop_centred},
        {"version text, centred in 33", colour ? f.version_ans : f.version_asc},
        {"start date text, centred in 33", colour ? f.start_ans : f.start_asc},
        {"total calls text, centred in 33", colour ? f.calls_ans : f.calls_asc},
        {"`files_uploaded_total`, number field", f.files_up},
        {"`kbytes_uploaded_total`, number field with \"k\"", f.kbytes_up},
        {"`callers_total`, number field", f.callers},
        {"`files_downloaded_total`, number field", f.files_down},
        {"`expert_callers`, number field", f.experts},
        {"`kbytes_downloaded_total`, number field with \"k\"", f.kbytes_down},
        {"`super_expert_callers`, number field", f.super_experts},
        {"`recent_callers`, number field", f.recent},
        {"`locked_out_callers`, number field", f.locked},
    };
    std::string page;
    // The layout holds one entry per page line, and the page is those entries expanded and joined
    // in order.
    for (std::string_view line : colour ? bulletin_layouts::system_ans : bulletin_layouts::system_asc)
        page += expand_template(line, fields);
    return page;
}

// Finds the layout line that differs per bulletin. It is keyed by the file's upper-case name and a
// label such as "1", "12" or "row". A missing pair throws, so a wrong label fails the test instead
// of producing an empty line.
std::string_view per_bulletin(std::string_view file, std::string_view line)
{
    for (const auto& entry : bulletin_layouts::per_bulletin)
        if (entry.file == file && entry.line == line) return entry.bytes;
    throw std::runtime_error("no layout line");
}

using place = std::pair<std::string, std::string>;  // name field, value field

std::string expected_top_five(const std::string& file, const std::vector<place>& section1,
                              const std::vector<place>& section2)
{
    // The extension alone picks the style, so callers pass the upper-case names that per_bulletin
    // also keys on.
    const bool colour = file.ends_with(".ANS");
    const std::string_view line5 = colour ? bulletin_layouts::colour_common[0] : bulletin_layouts::plain_common[0];
    const std::string_view row = colour ? per_bulletin(file, "row") : bulletin_layouts::plain_common[1];
    const std::string_view line12 = colour ? per_bulletin(file, "12") : bulletin_layouts::plain_common[2];
    const std::string_view line13 = colour ? bulletin_layouts::colour_common[1] : bulletin_layouts::plain_common[3];
    const std::string_view line22 = colour ? bulletin_layouts::colour_common[2] : bulletin_layouts::plain_common[4];
    std::string page;
    for (const char* n : {"1", "2", "3", "4"}) page += expand_template(per_bulletin(file, n));
    page += expand_template(line5);
    // Each place's strings are already padded by the caller, so the row template only places them.
    // The caller decides the widths.
    auto section = [&](std::string_view header, const std::vector<place>& places) {
        page += expand_template(header);
        for (const place& p : places)
            page += expand_template(row, {{"name field", p.first}, {"value field", p.second}});
        page += expand_template(line12) + expand_template(line13);
    };
    section(per_bulletin(file, "6"), section1);
    section(per_bulletin(file, "14"), section2);
    return page + expand_template(line22);
}

// Five unfilled places as an empty board shows them: a 30-blank name and a value of 0 padded to
// ten.
const std::vector<place> empty_table(5, place{blanks(30), "0" + blanks(9)});

// Every bulletin must have exactly 21 line feeds and no NUL byte, and must stay within 3072 bytes
// plus one per line feed.
void expect_lines_and_no_nul(const std::string& content, const char* name)
{
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 21) << name;
    EXPECT_EQ(content.find('\0'), std::string::npos) << name;
    EXPECT_LE(content.size(), 3072u + 21u) << name;
}

TEST(boardsum_bulletins, empty_board_whose_sysdat_cannot_be_read)
{
    temp_dir dir;
    write_config(dir);
    // These values must not reach the pages. The fault hook below makes every read of this file
    // fail, so the pages show zeroed fields.
    write_file(dir / "SYSDAT1.DAT", sysdat_bytes("Not Shown", "Nobody", "01-01-90", 5, 5, 1));
    write_file(dir / "USERS.DAT", "");
    // The hook returns true for the operations that are to fail. Here that is only a read whose
    // path ends in SYSDAT1.DAT; other operations on that file are not failed by it.
    const platform::scoped_fault_hook hook([](platform::file_op op, std::string_view path) {
        return op == platform::file_op::read && path.ends_with("SYSDAT1.DAT");
    });
    const board_run run = run_boardsum_in(dir, june_15_1994);
    // The unreadable SYSDAT1.DAT is reported but does not stop the run: it exits 0 and still
    // writes every page.
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("Unable to read data from SYSDAT1.DAT\r\n"), std::string::npos);

    system_fields f;
    f.bbs_centred = blanks(40);
    // An empty sysop name centred in 40: ", Sysop" takes 7, which leaves 33 blanks. These split as
    // 16 before and 17 after, so the odd blank goes to the right.
    f.sysop_centred = blanks(16) + ", Sysop" + blanks(17);
    // Zero version parts print as 0.0. The 26-character text in 33 leaves 7 blanks: 3 before and 4
    // after.
    f.version_asc = blanks(3) + "Running TRIBBS Version 0.0" + blanks(4);
    // The ANSI text gets the same padding as the plain one, so the escape sequences do not count
    // toward the 33.
    f.version_ans = blanks(3) + "\x1b[36mRunning \x1b[37mTRIBBS \x1b[36mVersion 0.0" + blanks(4);
    // An empty start date leaves "BBS Start Date: " at 16 characters. That leaves 17 blanks: 8
    // before and 9 after.
    f.start_asc = blanks(8) + "BBS Start Date: " + blanks(9);
    f.start_ans = blanks(8) + "\x1b[36mBBS Start Date: " + blanks(9);
    // "Total Calls to Date: 0" is 22 characters, which leaves 11 blanks: 5 before and 6 after.
    f.calls_asc = blanks(5) + "Total Calls to Date: 0" + blanks(6);
    f.calls_ans = blanks(5) + "\x1b[36mTotal Calls to Date: 0" + blanks(6);
    const std::string zero = "0" + blanks(9);
    f.files_up = f.callers = f.files_down = f.experts = f.super_experts = f.recent = f.locked = zero;
    f.kbytes_up = f.kbytes_down = "0k" + blanks(8);

    EXPECT_EQ(read_file(dir / "system.asc"), expected_system(f, false));
    EXPECT_EQ(read_file(dir / "system.ans"), expected_system(f, true));
    // The bulletins are read from lower-case file names on disk, while the layouts are keyed by
    // upper-case names. Each name is therefore lowered only for reading.
    for (const char* file :
         {"UPLOADS.ASC", "UPLOADS.ANS", "DNLOADS.ASC", "DNLOADS.ANS", "CAL_MSGS.ASC", "CAL_MSGS.ANS"}) {
        std::string lower = file;
        // The cast to unsigned char keeps std::tolower away from negative char values, which it
        // may not take.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string content = read_file(dir / lower);
        EXPECT_EQ(content, expected_top_five(file, empty_table, empty_table)) << file;
        expect_lines_and_no_nul(content, file);
    }
}

TEST(boardsum_bulletins, a_board_at_the_edges_of_every_field)
{
    temp_dir dir;
    write_config(dir);
    const std::string thirty = "Abcdefghijklmnopqrstuvwxyz0123";  // a name of 30 characters
    // Three characters past the 32 that the sysop line keeps.
    const std::string sysop35 = "Maximilian Alexander Featherstone-H";
    // The expected sysop line slices this name at 32, so its length must hold first.
    ASSERT_EQ(sysop35.size(), 35u);
    write_file(dir / "SYSDAT1.DAT", sysdat_bytes("The Sample Board!", sysop35, "06-01-93", 1234567890, 1000, 25));

    std::vector<fixture_user> users(4);
    users[0].name = thirty;
    users[0].last_call = "05-31-94";  // 15 days back: recent
    users[0].call_count = 500;
    users[0].expert_level = 1;
    users[0].files_uploaded = 10;
    // Ten digits, which fill the download number field with no blank left.
    users[0].files_downloaded = 1234567890;
    // Nine digits plus the k make exactly ten.
    users[0].kbytes_uploaded = 123456789;
    users[0].kbytes_downloaded = 100;
    users[0].messages_posted = 7;

    users[1].name = "Second";
    users[1].last_call = "05-30-94";  // 16 days back: not recent
    users[1].call_count = 70;
    users[1].expert_level = 2;
    users[1].locked_out = 1;
    users[1].files_uploaded = 10;  // a tie: the first caller keeps the higher place
    users[1].messages_posted = 7;

    users[2].name = "Negative";
    users[2].last_call = "06-20-94";  // a future date counts
    users[2].call_count = -5;
    // Only level 1 counts as expert and level 2 as super expert. Level 3 adds to neither, which is
    // why both totals read 1.
    users[2].expert_level = 3;
    // Only a value of 1 counts as locked out. The locked total is 1, from Second, although this
    // record holds 2.
    users[2].locked_out = 2;
    // Totals add negatives while the tables leave them out. Files uploaded are 10 + 10 - 3 = 17,
    // and kbytes downloaded are 100 - 2000 = -1900.
    users[2].files_uploaded = -3;
    users[2].kbytes_downloaded = -2000;
    users[2].messages_posted = 0;

    users[3].name = "Odd";
    // Year 70 reads as 1970, far outside the window, so of the four callers only the first and the
    // one with a future date are recent.
    users[3].last_call = "01-01-70";
    users[3].call_count = 70;
    // Odd's 70 calls tie with Second's. Second comes first in the file, so it keeps the higher
    // place.
    users[3].messages_posted = 8;
    write_file(dir / "USERS.DAT", testing_support::users_file(users));

    const board_run run = run_boardsum_in(dir, june_15_1994);
    EXPECT_EQ(run.code, 0);

    system_fields f;
    // "The Sample Board!" is 17 characters, which leaves 23 blanks: 11 before and 12 after.
    f.bbs_centred = blanks(11) + "The Sample Board!" + blanks(12);
    // Cutting the name to 32 lets ", Sysop" bring it to 39 of 40, with one blank after.
    f.sysop_centred = sysop35.substr(0, 32) + ", Sysop" + blanks(1);
    // The 29-character text leaves 4 blanks in 33: 2 on each side.
    f.version_asc = blanks(2) + "Running TRIBBS Version 100.25" + blanks(2);
    f.version_ans = blanks(2) + "\x1b[36mRunning \x1b[37mTRIBBS \x1b[36mVersion 100.25" + blanks(2);
    // The 24-character text leaves 9 blanks: 4 before and 5 after.
    f.start_asc = blanks(4) + "BBS Start Date: 06-01-93" + blanks(5);
    f.start_ans = blanks(4) + "\x1b[36mBBS Start Date: 06-01-93" + blanks(5);
    // The 31-character text leaves 2 blanks: one on each side.
    f.calls_asc = blanks(1) + "Total Calls to Date: 1234567890" + blanks(1);
    f.calls_ans = blanks(1) + "\x1b[36mTotal Calls to Date: 1234567890" + blanks(1);
    f.files_up = "17" + blanks(8);
    f.kbytes_up = "123456789k";
    // Every record counts as a caller, including the one with negative values and the one dated
    // 1970.
    f.callers = "4" + blanks(9);
    f.files_down = "1234567890";
    f.experts = "1" + blanks(9);
    f.kbytes_down = "-1900k" + blanks(4);
    f.super_experts = "1" + blanks(9);
    f.recent = "2" + blanks(9);
    f.locked = "1" + blanks(9);
    EXPECT_EQ(read_file(dir / "system.asc"), expected_system(f, false));
    EXPECT_EQ(read_file(dir / "system.ans"), expected_system(f, true));

    auto filled = [](std::vector<place> places) {
        while (places.size() < 5) places.push_back({blanks(30), "0" + blanks(9)});
        return places;
    };
    // Pads a name to the 30-character name field. It takes names of at most 30 characters.
    auto name = [](const std::string& n) { return n + blanks(30 - n.size()); };
    // A value of ten or more characters is kept whole, as 1234567890 fills the field exactly.
    auto value = [](const std::string& v) { return v.size() < 10 ? v + blanks(10 - v.size()) : v; };
    // Second ties the first caller at 10 files and ranks below it by file order. Negative's -3
    // files stay out.
    const auto upload_files = filled({{name(thirty), value("10")}, {name("Second"), value("10")}});
    const auto upload_kbytes = filled({{name(thirty), value("123456789")}});
    const auto download_files = filled({{name(thirty), value("1234567890")}});
    // Negative's -2000 kbytes are left out of the table, though they lower the total.
    const auto download_kbytes = filled({{name(thirty), value("100")}});
    const auto callers =
        filled({{name(thirty), value("500")}, {name("Second"), value("70")}, {name("Odd"), value("70")}});
    // Odd's 8 messages come first, then the two 7s in file order. Negative's 0 never enters.
    const auto posters = filled({{name("Odd"), value("8")}, {name(thirty), value("7")}, {name("Second"), value("7")}});

    // Each bulletin has the lower-case name it is read from on disk and the upper-case name the
    // layouts and failure messages use.
    const struct {
        const char* file;
        const char* shown;
        const std::vector<place>& one;
        const std::vector<place>& two;
    } bulletins[] = {
        {"uploads.asc", "UPLOADS.ASC", upload_files, upload_kbytes},
        {"uploads.ans", "UPLOADS.ANS", upload_files, upload_kbytes},
        {"dnloads.asc", "DNLOADS.ASC", download_files, download_kbytes},
        {"dnloads.ans", "DNLOADS.ANS", download_files, download_kbytes},
        {"cal_msgs.asc", "CAL_MSGS.ASC", callers, posters},
        {"cal_msgs.ans", "CAL_MSGS.ANS", callers, posters},
    };
    for (const auto& b : bulletins) {
        const std::string content = read_file(dir / b.file);
        EXPECT_EQ(content, expected_top_five(b.shown, b.one, b.two)) << b.shown;
        expect_lines_and_no_nul(content, b.shown);
    }
}

TEST(boardsum_bulletins, a_file_that_cannot_be_made_leaves_the_other_written)
{
    temp_dir dir;
    write_config(dir);
    write_file(dir / "SYSDAT1.DAT", sysdat_bytes("Board", "Sysop", "01-01-90", 1, 5, 1));
    write_file(dir / "USERS.DAT", "");
    write_file(dir / "SYSTEM.ASC", "old bulletin");
    // With only read permission left, creating this bulletin fails while the others go on.
    fs::permissions(dir / "SYSTEM.ASC", fs::perms::owner_read);
    write_file(dir / "dnloads.ans", "old");
    fs::permissions(dir / "dnloads.ans", fs::perms::owner_read);

    const board_run run = run_boardsum_in(dir, june_15_1994);
    EXPECT_EQ(run.code, 0);
    // The failure is reported where the Created line would be, and the next file is still made.
    EXPECT_NE(run.out.find("Cannot create SYSTEM.ASC\r\nSYSTEM.ANS Created\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DNLOADS.ASC Created\r\nCannot create DNLOADS.ANS\r\nCAL_MSGS.ASC Created\r\n"),
              std::string::npos)
        << run.out;
    // Both files that could not be made keep their old content.
    EXPECT_EQ(read_file(dir / "SYSTEM.ASC"), "old bulletin");
    EXPECT_EQ(read_file(dir / "dnloads.ans"), "old");
    // system.ans is still written, starting with the clear-screen sequence every ANSI page opens
    // with.
    EXPECT_EQ(read_file(dir / "system.ans").substr(0, 4), "\x1b[2J");
}

TEST(boardsum_bulletins, a_failed_write_is_reported_not_called_created)
{
    // A failed close too: a network share may tell only then.
    for (const platform::file_op failing : {platform::file_op::write, platform::file_op::close}) {
        temp_dir dir;
        write_config(dir);
        write_file(dir / "SYSDAT1.DAT", sysdat_bytes("Board", "Sysop", "01-01-90", 1, 5, 1));
        write_file(dir / "USERS.DAT", "");
        // Only uploads.asc fails. The path "dnloads.asc" does not end in "uploads.asc", so it is
        // unaffected.
        const platform::scoped_fault_hook hook([failing](platform::file_op op, std::string_view path) {
            return op == failing && path.ends_with("uploads.asc");
        });
        const board_run run = run_boardsum_in(dir, june_15_1994);
        EXPECT_EQ(run.code, 0);
        // A failed write or close is reported with a blank line after it and is not called
        // Created. The ANSI page that follows still is.
        EXPECT_NE(run.out.find("Unable to write to UPLOADS.ASC\r\n\r\nUPLOADS.ANS Created\r\n"), std::string::npos)
            << run.out;
    }
}

// When the size of either data file cannot be taken, the run stops with code 10 before any
// bulletin is written.
TEST(boardsum_bulletins, a_data_file_whose_size_cannot_be_taken_ends_the_run)
{
    struct row {
        const char* file;
        std::string said_last;
    };
    for (const row& r :
         {row{"SYSDAT1.DAT", "Reading SYSDAT1.DAT\r\n\r\nUnable to determine the size of SYSDAT1.DAT "
                             "for reading.\r\n"},
          row{"USERS.DAT", "Reading USERS.DAT\r\nUnable to determine the size of USERS.DAT for reading.\r\n"}}) {
        temp_dir dir;
        write_config(dir);
        write_file(dir / "SYSDAT1.DAT", sysdat_bytes("Board", "Sysop", "01-01-90", 1, 5, 1));
        // A non-empty USERS.DAT, so a failing stat is what ends its part of the run.
        write_file(dir / "USERS.DAT", std::string(256, 'x'));
        const std::string file = r.file;
        // file is captured by reference. That holds because the hook ends with the same loop
        // iteration.
        const platform::scoped_fault_hook hook([&file](platform::file_op op, std::string_view path) {
            return op == platform::file_op::stat && path.ends_with(file);
        });
        const board_run run = run_boardsum_in(dir, june_15_1994);
        EXPECT_EQ(run.code, 10) << r.file;
        // After SYSDAT1.DAT's failure the message follows a blank line. After USERS.DAT's it
        // follows the Reading line directly.
        EXPECT_TRUE(run.out.ends_with(r.said_last)) << run.out;
        EXPECT_FALSE(fs::exists(dir / "system.asc")) << r.file;
    }
}

}  // namespace

namespace {

TEST(boardsum_bulletins, control_bytes_in_names_become_blanks)
{
    // The four page builders are called directly with hand-made values and a default-built
    // sysdat_image, without running the program.
    boardsum::board_summary summary;
    // This name holds a line feed, an escape sequence, Ctrl-Z and a carriage return.
    summary.top_callers[0] = {"A\nB\x1b[31mC\x1a\rD", 5};
    summary.bbs_name = "Evil\x1b[2J";
    const boardsum::sysdat_image image;
    for (const std::string& page :
         {boardsum::top_five_asc_text(boardsum::top_five_bulletin::cal_msgs, summary),
          boardsum::top_five_ans_text(boardsum::top_five_bulletin::cal_msgs, summary),
          boardsum::system_asc_text(summary, image), boardsum::system_ans_text(summary, image)}) {
        // Embedded line feeds must not add lines: each page keeps its 21.
        EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 21);
        EXPECT_EQ(page.find('\x1a'), std::string::npos);
        EXPECT_EQ(page.find('\r'), std::string::npos);
        EXPECT_EQ(page.find("\x1b[31mC"), std::string::npos);
        // Searching from offset 4 passes over the page's own leading clear, so any clear found
        // later came from the board name.
        EXPECT_EQ(page.find("\x1b[2J", 4), std::string::npos);  // only the page's own clear, at the start
    }
    // Each control byte becomes one blank and the printable bytes stay. A, LF, B, ESC, [31mC,
    // Ctrl-Z, CR, D gives "A B [31mC  D".
    EXPECT_NE(boardsum::top_five_asc_text(boardsum::top_five_bulletin::cal_msgs, summary).find("A B [31mC  D"),
              std::string::npos);
}

}  // namespace
