// BOARDSUM run as a sysop runs it: the program copied into a scratch
// folder with BOARDSUM.FIL beside it, the clock fixed from outside.
#include "boardsum/boardsum.h"
#include "common/frame.h"
#include "tests/support.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::crlf;
using testing_support::temp_dir;
using testing_support::write_file;

// The text every run prints first. crlf turns its line feeds into the CR LF pairs the program
// writes.
const std::string title_block =
    crlf("BOARDSUM.EXE v1.2" + std::string(common::maker_notice) + std::string(common::support_line) + "\n");

std::string sysdat(const std::string& bbs, const std::string& sysop)
{
    // 171 bytes reach the minor version's two bytes at 169 and 170. The field offsets are the same
    // as in the bulletin tests.
    std::string image(171, '\0');
    image.replace(0, bbs.size(), bbs);
    image.replace(41, sysop.size(), sysop);
    image.replace(82, 8, "01-02-93");
    image[167] = 5;  // version 5.1
    image[169] = 1;
    return image;
}

fs::path program_path() { return testing_support::program("boardsum"); }

// A board folder with the data files, and the program in a folder of its
// own inside it with BOARDSUM.FIL beside it, as a sysop installs it. The
// folder an installed program also looks into (beside bin, where the build
// installs under /usr/local) then lies inside the scratch folder too.
struct board {
    temp_dir dir;
    // Members are initialised in declaration order, so dir exists before program_folder and config
    // are built from it.
    fs::path program_folder = dir / "bin";
    fs::path config = program_folder / "BOARDSUM.FIL";
    board()
    {
        fs::create_directories(program_folder);
        // The copy looks for BOARDSUM.FIL beside itself, in bin, rather than beside the build's
        // program.
        fs::copy_file(program_path(), program_folder / program_path().filename());
        write_file(config, "* where the data lives\r\n" + (dir / "SYSDAT1.DAT").string() + "\r\n" +
                               (dir / "USERS.DAT").string() + "\r\n");
        write_file(dir / "SYSDAT1.DAT", sysdat("Board", "Sam Sysop"));
        write_file(dir / "USERS.DAT", "");
    }
    // Runs the copy with dir as the working folder and keys as standard input; with no keys,
    // standard input is null. fake_time goes to faketime_env to fix the program's clock. Standard
    // error goes to error_file when one is named.
    testing_support::run_result run(std::vector<std::string> args = {}, const std::string& keys = "",
                                    const std::string& fake_time = "@1994-06-15 12:00:00",
                                    const std::string& error_file = "")
    {
        testing_support::run_options options;
        options.args = std::move(args);
        options.cwd = dir.path().string();
        options.input = keys;
        options.input_is_null = keys.empty();
        options.env = testing_support::faketime_env(fake_time);
        options.error_file = error_file;
        return testing_support::run((program_folder / program_path().filename()).string(), options);
    }
};

// The eight pages in the order the program makes them: system, uploads, downloads, then callers
// and messages, each as ASC before ANS.
const std::string created_lines =
    crlf("SYSTEM.ASC Created\nSYSTEM.ANS Created\nUPLOADS.ASC Created\nUPLOADS.ANS Created\n"
         "DNLOADS.ASC Created\nDNLOADS.ANS Created\nCAL_MSGS.ASC Created\nCAL_MSGS.ANS Created\n");

TEST(boardsum_program, a_normal_run_shows_its_progress)
{
    // Every date check depends on the fixed clock, so the test is skipped where it cannot be
    // fixed.
    if (const std::string why = testing_support::clock_cannot_be_fixed(); !why.empty()) GTEST_SKIP() << why;
    board b;
    std::vector<fixture_user> users(19, fixture_user{"caller", "", "", 10});
    // The sysop's record counts among the 19 callers, but it must not appear in the
    // calls-and-messages tables.
    users[3].name = "Sam Sysop";  // the sysop's own record
    users[3].call_count = 30000;
    users[3].last_call = "06-14-94";
    // With users[3] on 06-14-94, this gives the two callers within 15 days that the page shows.
    users[5].last_call = "06-01-94";  // 14 days before the fixed date
    // 4096 + 904 bytes: two blocks, 19 whole records, 136 bytes never handled.
    write_file(b.dir / "USERS.DAT", testing_support::users_file(users) + std::string(136, '\x01'));
    const auto result = b.run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out,
              title_block + "Reading SYSDAT1.DAT\r\nReading USERS.DAT..\r\n\r" + created_lines + "Done!\r\n\r\n");
    const std::string system = read_file(b.dir / "system.asc");
    EXPECT_NE(system.find("Established  Callers - 19        "), std::string::npos);
    EXPECT_NE(system.find("Within Last  15 Days - 2         "), std::string::npos);
    // The sysop has 30000 calls, the most by far, yet is absent from the table.
    EXPECT_EQ(read_file(b.dir / "cal_msgs.asc").find("Sam Sysop"), std::string::npos);
}

TEST(boardsum_program, the_window_follows_the_clock)
{
    if (const std::string why = testing_support::clock_cannot_be_fixed(); !why.empty()) GTEST_SKIP() << why;
    board b;
    std::vector<fixture_user> users(2, fixture_user{"caller", "", "", 10});
    // At 16 December 2024, 1 December is 15 days back and counts, while 10 November is 36 days
    // back and does not.
    users[0].last_call = "12-01-24";
    users[1].last_call = "11-10-24";
    write_file(b.dir / "USERS.DAT", testing_support::users_file(users));
    EXPECT_EQ(b.run({}, "", "@2024-12-16 08:00:00").exit_code, 0);
    EXPECT_NE(read_file(b.dir / "system.asc").find("Within Last  15 Days - 1         "), std::string::npos);
    // At 20 November, 10 November is 10 days back and 1 December is in the future, which also
    // counts, so both are recent.
    EXPECT_EQ(b.run({}, "", "@2024-11-20 08:00:00").exit_code, 0);
    EXPECT_NE(read_file(b.dir / "system.asc").find("Within Last  15 Days - 2         "), std::string::npos);
}

// Each row changes one thing in an otherwise good board. The exit code is 10 for a file that
// cannot be opened and 20 for the memory message. The empty BOARDSUM.FIL row expects only that
// message, without the title block.
TEST(boardsum_program, failures_and_their_exit_codes)
{
    const std::string memory = "Memory allocation error.  Aborting.\r\n\r\n";
    const std::string check = "Check the definitions in BOARDSUM.FIL.\r\n";
    struct row {
        const char* description;
        std::function<void(board&)> arrange;
        int code;
        std::string out;
    };
    const std::vector<row> rows = {
        {"no BOARDSUM.FIL", [](board& b) { fs::remove(b.config); }, 10,
         title_block + crlf("Unable to read BOARDSUM.FIL for access to system files.\nProgram terminated\n\n")},
        {"an empty BOARDSUM.FIL", [](board& b) { write_file(b.config, ""); }, 20, memory},
        {"no SYSDAT1.DAT line", [](board& b) { write_file(b.config, (b.dir / "USERS.DAT").string() + "\r\n"); }, 10,
         title_block + "Reading SYSDAT1.DAT\r\nUnable to open SYSDAT1.DAT for reading.\r\n\r\n" + check},
        {"a mixed-case SYSDAT1 line does not match",
         [](board& b) { write_file(b.config, (b.dir / "SysDat1.Dat").string() + "\r\n"); }, 10,
         title_block + "Reading SYSDAT1.DAT\r\nUnable to open SYSDAT1.DAT for reading.\r\n\r\n" + check},
        {"an empty SYSDAT1.DAT", [](board& b) { write_file(b.dir / "SYSDAT1.DAT", ""); }, 20,
         title_block + "Reading SYSDAT1.DAT\r\n" + memory},
        {"no USERS.DAT", [](board& b) { fs::remove(b.dir / "USERS.DAT"); }, 10,
         title_block + "Reading SYSDAT1.DAT\r\nReading USERS.DAT\r\nUnable to open USERS.DAT.\r\n\r\n" + check},
        {"a later line wins, lower case names USERS.DAT",
         [](board& b) {
             // The second line names a missing folder and is overridden by the third. The asterisk
             // starts the fourth line, so that line is a comment.
             write_file(b.config, (b.dir / "SYSDAT1.DAT").string() + "\r\n" +
                                      (b.dir / "nowhere" / "USERS.DAT").string() + "\r\n" +
                                      (b.dir / "users.dat").string() + "\r\n*" +
                                      (b.dir / "gone" / "users.dat").string() + "\r\n");
         },
         0, title_block + "Reading SYSDAT1.DAT\r\nReading USERS.DAT\r\n\r" + created_lines + "Done!\r\n\r\n"},
        {"a short SYSDAT1.DAT reads as zeros past its end", [](board& b) { write_file(b.dir / "SYSDAT1.DAT", "Tiny"); },
         0, title_block + "Reading SYSDAT1.DAT\r\nReading USERS.DAT\r\n\r" + created_lines + "Done!\r\n\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        // A fresh board for each row, so no row sees another's files.
        board b;
        r.arrange(b);
        const auto result = b.run();
        EXPECT_EQ(result.exit_code, r.code);
        EXPECT_EQ(result.out, r.out);
        // A failing run must not have written the first bulletin.
        if (r.code != 0) {
            EXPECT_FALSE(fs::exists(b.dir / "system.asc"));
        }
    }
}

TEST(boardsum_program, a_question_mark_shows_help_waits_for_a_key_then_the_about_page)
{
    board b;
    // Any first argument that contains a question mark brings up the help. The argument after it
    // is not looked at.
    for (const char* arg : {"?", "/?", "a?b"}) {
        // The key "x" answers the "Press a key" prompt, after which the about page follows.
        const auto result = b.run({arg, "ignored"}, "x");
        EXPECT_EQ(result.exit_code, 1) << arg;
        const std::string help =
            title_block + crlf("BOARDSUM.EXE keeps track of statistical data about your TRIBBS BBS through\n"
                               "the information in SYSDAT1.DAT and USERS.DAT.  The location of these files\n"
                               "is defined in BOARDSUM.FIL.\n\n"
                               "Syntax:\n\tBOARDSUM\n\nExamples:\n\tBOARDSUM\n\tBOARDSUM ?\n"
                               "\nPress a key to continue...");
        EXPECT_EQ(result.out.substr(0, help.size()), help) << arg;
        // The about page is searched for only after the help text.
        EXPECT_NE(result.out.find("sysopkit", help.size()), std::string::npos) << arg;
        EXPECT_FALSE(fs::exists(b.dir / "system.asc"));
    }
    // A second argument with a question mark is ignored.
    EXPECT_EQ(b.run({"x", "?"}).exit_code, 0);
}

}  // namespace

// An installed BOARDSUM (the package's /usr/bin/boardsum) finds the sysop's
// BOARDSUM.FIL in the host's configuration folder when none lies beside it;
// the one beside it always wins, and a failure says on standard error where
// it looked while standard output keeps its own words.
TEST(boardsum_program, an_installed_program_finds_the_configuration_in_the_host_folder)
{
    // Skips where the programs keep the configuration only beside themselves or no host folder is
    // known.
    if (testing_support::windows_programs() || boardsum::installed_config_from_program_dir().empty())
        GTEST_SKIP() << "the Windows programs keep BOARDSUM.FIL beside them only";
    const std::string refused =
        title_block + crlf("Unable to read BOARDSUM.FIL for access to system files.\nProgram terminated\n\n");
    const std::string done =
        title_block + "Reading SYSDAT1.DAT\r\nReading USERS.DAT\r\n\r" + created_lines + "Done!\r\n\r\n";
    const std::string wrong_one = title_block +
                                  "Reading SYSDAT1.DAT\r\nUnable to open SYSDAT1.DAT for reading.\r\n\r\n" +
                                  "Check the definitions in BOARDSUM.FIL.\r\n";
    // What lies beside the program: nothing, a BOARDSUM.FIL with no SYSDAT1.DAT line, or a
    // directory that cannot be read as a file.
    enum class beside { none, names_no_sysdat, unreadable };
    struct row {
        const char* description;
        beside at_program;
        bool in_host_folder;  // a good BOARDSUM.FIL in the host's folder
        int code;
        const std::string* out;
        // What standard error says, from the program's folder and the host's.
        std::function<std::string(const std::string&, const std::string&)> said;
    };
    // No message on standard error.
    const auto nothing = [](const std::string&, const std::string&) { return std::string(); };
    const std::vector<row> rows = {
        {"only the host's folder holds it", beside::none, true, 0, &done, nothing},
        {"beside the program wins", beside::names_no_sysdat, true, 10, &wrong_one, nothing},
        {"beside the program but unreadable", beside::unreadable, true, 10, &refused,
         [](const std::string& program, const std::string&) {
             return "boardsum: " + program + "BOARDSUM.FIL could not be read\n";
         }},
        {"neither", beside::none, false, 10, &refused,
         [](const std::string& program, const std::string& host) {
             return "boardsum: no BOARDSUM.FIL beside the program, in " + program + ", nor in " + host + "\n";
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        board b;
        // Canonical with a trailing slash, because the expected messages join this folder directly
        // to "BOARDSUM.FIL".
        const std::string program_folder = fs::canonical(b.program_folder).string() + "/";
        const std::string host_folder = boardsum::installed_config_dir(program_folder);
        // The host folder must lie inside the scratch folder, so the test never writes to the
        // machine's real configuration folder.
        ASSERT_EQ(host_folder.rfind(fs::canonical(b.dir.path()).string() + "/", 0), 0U)
            << "the host's folder must lie in the scratch folder: " << host_folder;
        fs::create_directories(host_folder);
        if (r.in_host_folder) {
            write_file(fs::path(host_folder) / "BOARDSUM.FIL",
                       (b.dir / "SYSDAT1.DAT").string() + "\r\n" + (b.dir / "USERS.DAT").string() + "\r\n");
        }
        // Each row starts with nothing beside the program and then adds what it names.
        fs::remove(b.config);
        if (r.at_program == beside::unreadable) fs::create_directories(b.config);
        if (r.at_program == beside::names_no_sysdat) write_file(b.config, (b.dir / "USERS.DAT").string() + "\r\n");
        const fs::path errors = b.dir / "errors.txt";
        const auto result = b.run({}, "", "@1994-06-15 12:00:00", errors.string());
        EXPECT_EQ(result.exit_code, r.code);
        EXPECT_EQ(result.out, *r.out);
        // Standard error is compared whole, so a row that expects nothing fails on any stray
        // message.
        EXPECT_EQ(read_file(errors), r.said(program_folder, host_folder));
    }
}
