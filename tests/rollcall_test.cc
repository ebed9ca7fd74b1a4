// ROLLCALL: the listing line, and the built program run in a scratch folder
// with keys on a pipe or a pseudo-terminal.
#include "common/frame.h"
#include "rollcall/rollcall.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <thread>

#include <csignal>
#include <iterator>
#include <random>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture_user;
using testing_support::run_options;
using testing_support::crlf;
using testing_support::temp_dir;

// The help page as the program prints it, every line ending in CR LF; a run that cannot open
// USERS.DAT is expected to print it followed by "Unable to open USERS.DAT".
const std::string help_page = crlf(std::string("ROLLCALL.EXE v1.3") + std::string(common::maker_notice) +
                                   std::string(common::support_line) + "\n" +
                                   "SYNTAX\n------\n"
                                   "\tROLLCALL [/D:(optional directory location of USERS.DAT)]\n\n"
                                   "EXAMPLES\n--------\n"
                                   "\tROLLCALL                      <--- USERS.DAT in default directory\n"
                                   "\tROLLCALL /D:C:\\TRIBBS\\MWORK\n"
                                   "\tROLLCALL ?\n\n");
// Expected after every 24th listed line, and always followed in the output by "\r\n", whether a
// key was taken or input had ended.
const std::string prompt = "* * * (S)top, <ENTER> to continue * * *";

// Callers 1..count, each line easy to write out from the column layout:
// name N<n> ends at column 25, city C at 50, phone P and 16 blanks.
std::vector<fixture_user> numbered_callers(int count)
{
    // Caller n gets name "n<n>", city "c", phone "p" and security level n, so numbered_line(n) can
    // rebuild its listing line without a table.
    std::vector<fixture_user> users;
    for (int n = 1; n <= count; ++n) users.push_back({"n" + std::to_string(n), "c", "p", static_cast<std::int16_t>(n)});
    return users;
}

// For n = 7 this gives "0007 N7", blanks to column 25, "C", blanks to column 50, "p" and 16 blanks
// (a 17-column phone), then "Sec: 7" and CR LF; the listing turns the stored lower-case "n" into
// "N".
std::string numbered_line(int n)
{
    char number[16];
    // "%04d " pads to four digits; 10000 and up keep every digit, so the name starts one column
    // later while column 25 still ends it.
    std::snprintf(number, sizeof number, "%04d ", n);
    std::string line = number;
    line += "N" + std::to_string(n);
    // resize both pads and cuts, so the city always starts at column 25 even when a wide number
    // pushes the name along.
    line.resize(25, ' ');
    line += "C";
    line.resize(50, ' ');
    return line + "p" + std::string(16, ' ') + "Sec: " + std::to_string(n) + "\r\n";
}

// Both ends are included; from greater than to gives an empty string, as used for empty outputs.
std::string numbered_lines(int from, int to)
{
    std::string lines;
    for (int n = from; n <= to; ++n) lines += numbered_line(n);
    return lines;
}

// Runs the built rollcall with dir as its working folder, the given arguments and extra
// environment pairs, and keys passed as input to run_in.
testing_support::run_result rollcall(const temp_dir& dir, std::vector<std::string> args, const std::string& keys = "",
                                     std::vector<std::pair<std::string, std::string>> env = {})
{
    return testing_support::run_in(testing_support::program("rollcall"), dir.path(), std::move(args), std::move(env),
                                   keys);
}

// Each row gives the record number, the caller and the exact line; the rows show a name
// capitalised and held to the columns before 25, a city to 50, a 17-column phone, and no blank
// added when a field fills its columns.
TEST(listing_line, lays_out_the_columns)
{
    struct row {
        const char* description;
        std::uint32_t number;
        fixture_user user;
        std::string line;
    };
    // clang-format off
    const std::vector<row> rows = {
        {"the example caller", 7, {"john q. public", "springfield, il", "555-555-0100", 20},
         "0007 John q. public      Springfield, il          555-555-0100     Sec: 20"},
        {"a name of 20 or more runs into the city", 12, {"abcdefghijklmnopqrstuvwxyz", "town", "1", 5},
         "0012 AbcdefghijklmnopqrstTown                     1                Sec: 5"},
        {"a city of 25 or more runs into the phone", 3, {"x", "0123456789012345678901234567", "555-1212", 10},
         "0003 X                   0123456789012345678901234555-1212         Sec: 10"},
        {"five digits leave the name 19 columns", 10000, {"abcdefghijklmnopqrstuvwxyz", "big city", "", -1},
         "10000 AbcdefghijklmnopqrsBig city" + std::string(17, ' ') + std::string(17, ' ') + "Sec: -1"},
        {"empty fields", 1, {"", "", "", 0}, "0001 " + std::string(20 + 25 + 17, ' ') + "Sec: 0"},
        {"a first byte that is no letter stays", 2, {"\x81" "ber", "9th st", "1", 32767},
         "0002 \x81" "ber                9th st                   1                Sec: 32767"},
    };
    // clang-format on
    for (const row& r : rows) {
        // Builds the fixed-layout record bytes from the fixture so listing_line reads the same
        // view the program reads from USERS.DAT.
        const common::user_record record = testing_support::make_record(r.user);
        // listing_line returns the line without CR LF; the program adds that when writing.
        EXPECT_EQ(rollcall::listing_line(r.number, record.view()), r.line) << r.description;
    }
}

// The line is made eight bytes at a time; here it is held to the layout
// written out plainly, on fields of random bytes with their NUL (or none)
// anywhere, and numbers of every width.
TEST(listing_line, matches_the_plain_layout_on_any_field_bytes)
{
    // A field's text is at most width - 1 bytes, cut at the first NUL; with no NUL in those bytes
    // all width - 1 are taken.
    const auto text = [](const common::user_record& r, common::text_field f) {
        std::string t(reinterpret_cast<const char*>(r.bytes.data() + f.offset), f.width - 1);
        return t.substr(0, t.find('\0'));
    };
    // Only ASCII a to z are raised, so a first byte such as 0x81 or a digit stays as it is.
    const auto upper_first = [](std::string t) {
        if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
        return t;
    };
    // A fixed seed makes all 3000 rounds the same on every run, so a failing round number can be
    // rerun.
    std::mt19937 random(11);
    // Widths from one to ten digits, including the largest 32-bit value, so the name column
    // shrinks by each extra digit.
    const std::uint32_t numbers[] = {1, 9, 10, 999, 1000, 9999, 10000, 123456, 4294967295u};
    for (int round = 0; round < 3000; ++round) {
        common::user_record record;
        // Three bytes in four are lower-case letters; the fourth is any byte, which may itself be
        // NUL or a high byte.
        for (unsigned char& byte : record.bytes)
            byte = static_cast<unsigned char>(random() % 4 ? 'a' + random() % 26 : random());
        for (common::text_field f : {common::field::name, common::field::city, common::field::phone}) {
            // The position runs from 0 to width + 2; a drawn position of width or more writes no
            // NUL, and width - 1 falls on the byte the text already leaves out.
            const std::size_t nul = random() % (f.width + 3);  // past the width: no NUL in the text
            if (nul < f.width) record.bytes[f.offset + nul] = 0;
        }
        const std::uint32_t number = numbers[round % std::size(numbers)];
        std::string expected = std::to_string(number);
        // Zero padding to four digits, as "%04d" gives; five digits and more are left as they are.
        if (expected.size() < 4) expected.insert(0, 4 - expected.size(), '0');
        expected += ' ';
        expected += upper_first(text(record, common::field::name));
        // Cuts as well as pads: with number 123456 (seven columns with its blank) the name keeps
        // at most 18 columns.
        expected.resize(25, ' ');
        expected += upper_first(text(record, common::field::city));
        // The city is cut or padded the same way so the phone starts at column 50.
        expected.resize(50, ' ');
        const std::string phone = text(record, common::field::phone);
        // The phone is padded to 17 columns and never cut here, so the random phone text is taken
        // to be shorter than 17 bytes.
        expected += phone + std::string(17 - phone.size(), ' ');
        // The security level comes from the record view, so random bytes there give any signed
        // value.
        expected += "Sec: " + std::to_string(record.view().security_level());
        // ASSERT ends the test at the first round that differs, with its round number, rather than
        // reporting thousands.
        ASSERT_EQ(rollcall::listing_line(number, record.view()), expected) << "round " << round;
    }
}

// line_number keeps the count as digits and carries by itself; past 4294967295 it wraps to zero
// and shows four zeros, as the 32-bit count does.
TEST(listing_line, numbers_carry_into_a_new_digit_and_wrap_as_the_count_does)
{
    struct row {
        std::uint32_t start;
        const char* after_one;
    };
    // clang-format off
    for (const row& r : std::vector<row>{{0, "0001"}, {9, "0010"}, {999, "1000"}, {9999, "10000"},
                                         {99999, "100000"}, {1234567, "1234568"}, {4294967294u, "4294967295"},
                                         {4294967295u, "0000"}}) {
        // clang-format on
        rollcall::line_number n(r.start);
        // Pre-increment: the digits read back are those of start + 1.
        EXPECT_EQ((++n).digits(), r.after_one) << r.start;
    }
    // 123455 increments from 1 give 123456, carrying through many digit boundaries on the way.
    rollcall::line_number n(1);
    for (std::uint32_t k = 1; k < 123456; ++k) ++n;
    EXPECT_EQ(n.digits(), "123456");
}

// Each row writes a USERS.DAT of numbered callers and feeds the keys; 24 lines make a page, and a
// waiting key before the start can stop the listing.
TEST(rollcall_program, lists_and_pages_with_keys_from_a_pipe)
{
    struct row {
        const char* description;
        int callers;
        std::string keys;  // empty: standard input is /dev/null
        std::string out;
    };
    const std::vector<row> rows = {
        {"an empty file lists nothing", 0, "", ""},
        {"24 records end with the prompt; end of input is ENTER", 24, "", numbered_lines(1, 24) + prompt + "\r\n"},
        {"24 records and any key but S", 24, "x", numbered_lines(1, 24) + prompt + "\r\n"},
        {"a waiting key is taken by the prompt, the listing goes on", 25, "x",
         numbered_lines(1, 24) + prompt + "\r\n" + numbered_line(25)},
        {"S before the start stops after the first line", 30, "s", numbered_line(1) + "\r\n"},
        {"S while scrolling after ENTER at the prompt", 60, "\rS",
         numbered_lines(1, 24) + prompt + "\r\n" + numbered_line(25) + "\r\n"},
        {"two pages with end of input", 50, "",
         numbered_lines(1, 24) + prompt + "\r\n" + numbered_lines(25, 48) + prompt + "\r\n" + numbered_lines(49, 50)},
        {"a key taken by the first prompt, then end of input for the rest", 75, "x",
         numbered_lines(1, 24) + prompt + "\r\n" + numbered_lines(25, 48) + prompt + "\r\n" + numbered_lines(49, 72) +
             prompt + "\r\n" + numbered_lines(73, 75)},
        {"many pages with end of input", 2000, "",
         [] {
             std::string out;
             for (int n = 1; n <= 2000; ++n) out += numbered_line(n) + (n % 24 == 0 ? prompt + "\r\n" : "");
             return out;
         }()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        temp_dir dir;
        // users_file builds the whole file from the list; zero callers gives a file with no
        // records.
        testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(r.callers)));
        // No arguments, so USERS.DAT is looked for in the working folder.
        const auto result = rollcall(dir, {}, r.keys);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, r.out);
    }
}

// A line feed in a name goes out as CR LF, as the screen's text mode has
// it, whether keys may still come or input has ended.
TEST(rollcall_program, a_line_feed_in_the_data_goes_out_as_cr_lf)
{
    // Callers 3 and 27 carry a line feed in name and city, one on each side of the first prompt.
    temp_dir dir;
    std::vector<fixture_user> users = numbered_callers(30);
    users[2].name = "a\nb";
    users[26].city = "x\ny";
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(users));
    // "0003 A\nb" is 8 bytes before output, so 17 blanks reach column 25: the column count uses
    // the single LF byte and the CR is only added on the way out.
    const std::string line_3 = "0003 A\r\nb" + std::string(25 - 8, ' ') + "C" + std::string(24, ' ') + "p" +
                               std::string(16, ' ') + "Sec: 3\r\n";
    // "0027 N27" is 8 columns plus 17 blanks to 25; "x\ny" counts 3 bytes, so 22 blanks reach
    // column 50.
    const std::string line_27 = "0027 N27" + std::string(17, ' ') + "X\r\ny" + std::string(22, ' ') + "p" +
                                std::string(16, ' ') + "Sec: 27\r\n";
    const std::string expected = numbered_lines(1, 2) + line_3 + numbered_lines(4, 24) + prompt + "\r\n" +
                                 numbered_lines(25, 26) + line_27 + numbered_lines(28, 30);
    // With no keys the prompt reads end of input as ENTER; with "\r" the first prompt takes it;
    // either way the same bytes are expected.
    for (const std::string keys : {"", "\r"}) {
        const auto result = rollcall(dir, {}, keys);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, expected) << (keys.empty() ? "end of input" : "a key waiting");
    }
}

// The key is typed only after the prompt is seen, so it cannot have been waiting before the prompt
// appeared.
TEST(rollcall_program, s_at_the_prompt_stops)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "wine cannot tell whether a host pipe holds a byte, so a key typed only after the prompt "
                        "cannot be told from one typed before (on Windows itself it can)";
    temp_dir dir;
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(60)));
    run_options options;
    options.cwd = dir.str();
    // The program stays running on pipes so keys can be typed in step with what it has printed.
    testing_support::running_program s(testing_support::running_program::kind::pipe,
                                       testing_support::program("rollcall"), options);
    // Waiting for the prompt before typing keeps the CR from being seen as a key that was already
    // waiting at the start.
    ASSERT_TRUE(s.wait_for(prompt));
    s.type("\r");
    // The second page must be out before S is typed, so the stop lands on the second prompt.
    ASSERT_TRUE(s.wait_for(prompt + "\r\n" + numbered_lines(25, 48) + prompt));
    s.type("s");
    // After S the program is expected to end by itself with exit code 0.
    const auto result = s.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, numbered_lines(1, 24) + prompt + "\r\n" + numbered_lines(25, 48) + prompt + "\r\n");
}

// 10001 callers reach five-digit numbers, and 255 trailing bytes, too few for a record, must not
// produce an eleventh thousand and second line.
TEST(rollcall_program, ignores_a_part_record_and_numbers_past_9999)
{
    temp_dir dir;
    std::vector<fixture_user> users(10001, fixture_user{"someone", "somewhere", "555-0000", 10});
    // Caller 10000 has a 26-letter name; with a six-column number it keeps 19 letters and runs
    // into the city.
    users[9999] = {"abcdefghijklmnopqrstuvwxyz", "big city", "555-555-0199", 30};
    // The extra bytes follow the last whole record in the file.
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(users) + std::string(255, 'z'));
    const auto result = rollcall(dir, {});
    EXPECT_EQ(result.exit_code, 0);
    const std::string line_10000 = "10000 AbcdefghijklmnopqrsBig city                 555-555-0199     Sec: 30\r\n";
    const std::size_t at = result.out.find(line_10000);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(result.out.substr(at + line_10000.size()), "10001 Someone" + std::string(12, ' ') + "Somewhere" +
                                                             std::string(16, ' ') + "555-0000" + std::string(9, ' ') +
                                                             "Sec: 10\r\n");
}

// Each row gives /D: in another form; all must reach dir/board/users.dat, stored with a lower-case
// name and found ignoring case.
TEST(rollcall_program, finds_users_dat_through_the_directory_switch)
{
    temp_dir dir;
    fs::create_directories(dir / "board");
    fs::create_directories(dir / "elsewhere");
    testing_support::write_file(
        dir / "board" / "users.dat",
        testing_support::users_file({{"john q. public", "springfield, il", "555-555-0100", 20}}));
    const std::string listed = "0001 John q. public      Springfield, il          555-555-0100     Sec: 20\r\n";
    const std::string board = (dir / "board").string();
    std::string backslashed = board;
    // The same host path with every '/' turned into '\\', as a DOS user would type it.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    std::string lower = board;
    // The whole path in lower case, so folders that really have upper-case letters must still be
    // found ignoring case.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    struct row {
        const char* description;
        std::vector<std::string> args;
    };
    // The last two rows show that arguments other than /D: are passed over and the last /D: wins.
    const std::vector<row> rows = {
        {"/D: without a trailing separator", {"/D:" + board}},
        {"/D: with a trailing separator", {"/D:" + board + "/"}},
        {"backslashes", {"/D:" + backslashed + "\\"}},
        {"typed in lower case", {"/d:" + lower}},
        {"through a drive letter", {"/D:C:\\BOARD"}},
        {"through a bare drive letter", {"/d:c:board"}},
        {"other arguments are ignored", {"-X", "/D:" + board, "whatever"}},
        {"a later /D: replaces an earlier one", {"/D:" + (dir / "elsewhere").string(), "/D:" + board}},
    };
    // SCOPED_TRACE names the row in any failure below.
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        // On Windows drive letters are the system's own, not DOS_DRIVE_X.
        if (testing_support::windows_programs() && std::string(r.description).find("drive") != std::string::npos)
            continue;
        // DOS_DRIVE_C maps C: to dir, so "C:\\BOARD" and the bare "c:board" both reach dir/board.
        const auto result = rollcall(dir, r.args, "", {{"DOS_DRIVE_C", dir.str()}});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, listed);
    }
}

// "/D:" with nothing after it falls back to the working folder, where USERS.DAT is written here.
TEST(rollcall_program, an_empty_directory_switch_means_the_current_folder)
{
    temp_dir dir;
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(2)));
    const auto result = rollcall(dir, {"/D:"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, numbered_lines(1, 2));
}

// A folder that does not exist and an unmapped drive both give the help page, the message and exit
// code 1; any argument holding '?' gives the about screen and exit code 10.
TEST(rollcall_program, answers_question_marks_and_missing_files)
{
    temp_dir dir;
    const auto missing = rollcall(dir, {"/D:" + (dir / "nowhere").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, help_page + "Unable to open USERS.DAT\r\n");

    // No DOS_DRIVE_Q is passed, so Q: has no folder and the open fails like a missing file.
    const auto unmapped = rollcall(dir, {"/D:Q:\\TRIBBS"});
    EXPECT_EQ(unmapped.exit_code, 1);
    EXPECT_EQ(unmapped.out, help_page + "Unable to open USERS.DAT\r\n");

    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(3)));
    // A '?' anywhere counts: alone, inside a /D: path, or in the middle of some other argument.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"?"}, {"/D:C:\\?"}, {"-x", "a?b"}}) {
        const auto about = rollcall(dir, args);
        EXPECT_EQ(about.exit_code, 10);
        // The about screen is checked only by the kit's name, which stands for the rest of its
        // text.
        EXPECT_NE(about.out.find("sysopkit"), std::string::npos);
        EXPECT_EQ(about.out.find("Sec:"), std::string::npos);   // nothing listed
        // Output on a pipe gets no screen-clearing escape sequence.
        EXPECT_EQ(about.out.find("\x1b["), std::string::npos);  // no screen clear into a pipe
    }
}

// While another holder has USERS.DAT exclusively the run fails as if the file were missing; once
// the hold ends the same run succeeds.
TEST(rollcall_program, cannot_open_a_file_held_exclusively)
{
    temp_dir dir;
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(3)));
    {
        // Held as UPLIFT holds it: by a host program's flock, or on Windows by
        // another program's open that denies reading and writing.
        const int fd = ::open((dir / "USERS.DAT").c_str(), O_RDWR);
        // Only the Windows case starts a helper program; it keeps the file open denying reading
        // and writing until it is destroyed at the end of the block.
        std::unique_ptr<testing_support::running_program> holder;
        if (testing_support::windows_programs()) {
            run_options o;
            o.args = {(dir / "USERS.DAT").string(), "denyrw"};
            holder = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                        testing_support::windows_file_holder(), o);
            // The helper prints "held" once its open is in place, so rollcall only starts after
            // that.
            ASSERT_TRUE(holder->wait_for("held"));
        } else {
            // An exclusive flock taken on the descriptor opened above.
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
        }
        // No keys are needed: the run is expected to end at the open.
        const auto held = rollcall(dir, {});
        EXPECT_EQ(held.exit_code, 1);
        EXPECT_EQ(held.out, help_page + "Unable to open USERS.DAT\r\n");
        ::close(fd);
    }
    // Closing the descriptor drops the flock and the block's end ends the Windows helper, so the
    // file can be opened again.
    EXPECT_EQ(rollcall(dir, {}).exit_code, 0);
}

// On a pseudo-terminal the program reads single keys with echo and line buffering off, and puts
// the terminal back as it found it.
TEST(rollcall_terminal, reads_keys_from_the_terminal_and_restores_it)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "a pseudo-terminal is a POSIX terminal; the Windows console is another device";
    temp_dir dir;
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(60)));
    run_options options;
    options.cwd = dir.str();
    testing_support::running_program s(testing_support::running_program::kind::terminal,
                                       testing_support::program("rollcall"), options);
    ASSERT_TRUE(s.wait_for(prompt));
    // While the prompt waits, echo and line buffering are off.
    EXPECT_EQ(s.terminal_local_flags() & (ICANON | ECHO), 0u);
    // One byte with no ENTER is enough to stop at the first prompt.
    s.type("s");  // a single key, no ENTER needed
    const auto result = s.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.find(numbered_line(25)), std::string::npos);
    EXPECT_NE(result.out.find(numbered_line(24)), std::string::npos);
    EXPECT_EQ(result.out.find('s'), std::string::npos);  // the key was not echoed
    // The local flags after exit must equal those from before the program started.
    EXPECT_EQ(s.terminal_local_flags(), s.initial_local_flags());
}

// For each signal that ends the program at the prompt, it must still die by that signal and leave
// the terminal flags as they were before it ran.
TEST(rollcall_terminal, restores_the_terminal_on_every_signal_that_ends_it)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "a pseudo-terminal is a POSIX terminal; the Windows console is another device";
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGIO
    signals.push_back(SIGIO);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    // qemu-user keeps real-time signals of its own and cannot hand every one
    // on to the program it runs: those are tried on the host's own build.
    if (testing_support::emulated_programs_cannot_start_others().empty()) {
        signals.push_back(SIGRTMIN);
        signals.push_back(SIGRTMAX);
    }
#endif
    // A fresh folder and program for each signal, so no run sees what an earlier one left.
    for (int signal_number : signals) {
        SCOPED_TRACE(signal_number);
        temp_dir dir;
        testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(30)));
        run_options options;
        options.cwd = dir.str();
        testing_support::running_program s(testing_support::running_program::kind::terminal,
                                           testing_support::program("rollcall"), options);
        ASSERT_TRUE(s.wait_for(prompt));
        // The terminal must be in the program's mode first, or the restore check below would pass
        // without any restore.
        ASSERT_EQ(s.terminal_local_flags() & (ICANON | ECHO), 0u);
        s.send_signal(signal_number);
        const auto result = s.finish();
        // The program must end by the signal itself, not by an exit code of its own.
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_EQ(s.terminal_local_flags(), s.initial_local_flags());
    }
}

// Ctrl-Z at the prompt hands the shell its terminal back as it was; when
// the listing is continued, single keys work again.
TEST(rollcall_terminal, a_stop_gives_the_terminal_back_and_a_continue_takes_it_again)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "a pseudo-terminal is a POSIX terminal; the Windows console is another device";
    temp_dir dir;
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(30)));
    run_options options;
    options.cwd = dir.str();
    testing_support::running_program s(testing_support::running_program::kind::terminal,
                                       testing_support::program("rollcall"), options);
    ASSERT_TRUE(s.wait_for(prompt));
    // SIGTSTP stops the program; before stopping it is expected to give back the terminal's
    // original flags.
    s.send_signal(SIGTSTP);
    bool restored = false;
    // Polls up to 200 times 10 ms, about two seconds, because the restore happens in the program's
    // own time.
    for (int i = 0; i < 200 && !(restored = s.terminal_local_flags() == s.initial_local_flags()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(restored);
    // SIGCONT resumes it; it is expected to turn echo and line buffering off again before reading
    // keys.
    s.send_signal(SIGCONT);
    bool raw_again = false;
    for (int i = 0; i < 200 && !(raw_again = (s.terminal_local_flags() & (ICANON | ECHO)) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(raw_again);
    // The single key after the continue shows that key reading works again.
    s.type("s");
    const auto result = s.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(s.terminal_local_flags(), s.initial_local_flags());
}

TEST(rollcall_terminal, ends_quietly_when_its_reader_goes_and_restores_the_terminal)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "a pseudo-terminal is a POSIX terminal; the Windows console is another device";
    // rollcall | head -1, typed at a terminal: keys from the terminal, the
    // listing into a pipe whose reader leaves after the first page.
    temp_dir dir;
    // 100 callers give several pages, so after the reader leaves there is still more to write.
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(100)));
    run_options options;
    options.cwd = dir.str();
    // Keys come from the terminal while the listing goes to a pipe the test can close.
    options.output_on_pipe = true;
    testing_support::running_program s(testing_support::running_program::kind::terminal,
                                       testing_support::program("rollcall"), options);
    ASSERT_TRUE(s.wait_for(prompt));
    // The reader of the listing leaves while the program waits at the first prompt.
    s.close_output();
    // ENTER makes the program write the next page into a pipe with no reader.
    s.type("\r");
    const auto result = s.finish();
    // It must not die of the broken pipe: no signal, exit code 0, terminal restored.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(s.terminal_local_flags(), s.initial_local_flags());
}

// rollcall < /dev/null | head: input has ended, so the listing goes out in
// large runs; when the reader leaves, the listing ends there, quietly.
TEST(rollcall_program, ends_quietly_when_the_reader_of_a_long_listing_goes)
{
    temp_dir dir;
    // 100000 callers make a listing far longer than a pipe holds, so the program is still writing
    // when the reader leaves.
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(100000)));
    run_options options;
    options.cwd = dir.str();
    testing_support::running_program s(testing_support::running_program::kind::pipe,
                                       testing_support::program("rollcall"), options);
    // Closing input makes every prompt see end of input, so the listing runs on without waiting.
    s.close_input();
    // Waiting for the first line shows the listing has started before the reader leaves.
    ASSERT_TRUE(s.wait_for(numbered_line(1)));
    s.close_output();
    const auto result = s.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
}

TEST(rollcall_program, lists_every_caller_when_started_with_standard_streams_closed)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "wine, which starts the Windows program, makes its own standard streams";
    // Closed, a standard stream's number must not go to USERS.DAT, whose
    // bytes would then be taken for keys.
    temp_dir dir;
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file(numbered_callers(70)));
    // A normal run gives the full expected listing to compare against.
    const auto whole = rollcall(dir, {});
    // Standard input closed alone, then with standard error as well; the output must match the
    // normal run in every case.
    for (const std::vector<int>& closed : {std::vector<int>{0}, std::vector<int>{0, 2}}) {
        run_options options;
        options.cwd = dir.str();
        options.closed_streams = closed;
        // run is used instead of rollcall() because the streams to close travel in run_options.
        const auto result = testing_support::run(testing_support::program("rollcall"), options);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, whole.out);
    }
}

// A caller whose name holds a code page 437 letter and an escape sequence,
// listed on a UTF-8 terminal, on a pipe, and with the choice forced.
TEST(rollcall_terminal, code_page_437_reads_right_on_a_utf8_terminal_and_pipes_get_the_bytes)
{
    if (testing_support::windows_programs()) GTEST_SKIP() << "a Windows console shows bytes in its own code page";
    temp_dir dir;
    // 0x81 is the code page 437 letter, and ESC [2J is an escape sequence that would clear a
    // screen if sent as is.
    testing_support::fixture_user caller{"m\x81ller\x1b[2J", "Z\x81rich", "1", 10};
    testing_support::write_file(dir / "USERS.DAT", testing_support::users_file({caller}));
    const std::string raw = "M\x81ller\x1b[2J";
    // The same name with 0x81 and the escape byte each written as a multi-byte UTF-8 sequence.
    const std::string utf8 = "M\xC3\xBCller\xE2\x86\x90[2J";

    // On a terminal of another character set (or none), control bytes show
    // as "?": 0x81 is a C1 control there too.
    const std::string hidden = "M?ller?[2J";
    struct row {
        const char* description;
        bool terminal;
        std::string forced;
        std::string locale;
        std::string name;  ///< how the name arrives
        std::string city;
    };
    // A UTF-8 terminal gets UTF-8, other terminals get '?' for control bytes, pipes get the raw
    // bytes, and SYSOPKIT_CP437 can force either form.
    for (const row& r : {row{"UTF-8 terminal", true, "", "C.UTF-8", utf8, "Z\xC3\xBCrich"},
                         row{"a terminal of another character set", true, "", "en_US.ISO-8859-1", hidden, "Z?rich"},
                         row{"a terminal in the C locale", true, "", "C", hidden, "Z?rich"},
                         row{"a terminal with no locale set", true, "", "", hidden, "Z?rich"},
                         row{"pipe", false, "", "C.UTF-8", raw, "Z\x81rich"},
                         row{"pipe, forced", false, "utf8", "C.UTF-8", utf8, "Z\xC3\xBCrich"},
                         row{"UTF-8 terminal, forced raw", true, "raw", "C.UTF-8", raw, "Z\x81rich"}}) {
        SCOPED_TRACE(r.description);
        run_options options;
        options.cwd = dir.str();
        options.args = {"/D:" + dir.str()};
        // LC_ALL and LC_CTYPE are emptied so LANG alone picks the character set for each row.
        options.env = {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", r.locale}, {"SYSOPKIT_CP437", r.forced}};
        std::string out;
        // A terminal run is simply finished; with one caller there is no prompt to answer.
        if (r.terminal) {
            testing_support::running_program s(testing_support::running_program::kind::terminal,
                                               testing_support::program("rollcall"), options);
            out = s.finish().out;
        } else {
            // The pipe rows give the program empty input, as "< /dev/null" would.
            options.input_is_null = true;
            out = testing_support::run(testing_support::program("rollcall"), options).out;
        }
        // Both the name and the city must appear in the form the row expects.
        EXPECT_NE(out.find(r.name), std::string::npos) << out;
        EXPECT_NE(out.find(r.city), std::string::npos) << out;
        // No escape of the name's reaches a terminal unless raw was asked for.
        if (r.name != raw) {
            EXPECT_EQ(out.find('\x1b'), std::string::npos);
        }
    }
}

}  // namespace
