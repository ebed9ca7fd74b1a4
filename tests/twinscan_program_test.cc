// TWINSCAN run as a program in a scratch folder.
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

// The banner each run prints first, in front of help, errors or progress dots; crlf turns its line
// ends into CR LF, and a row of 73 dashes closes it.
const std::string start_block =
    crlf("TWINSCAN.EXE v0.4" + std::string(common::maker_notice) + std::string(common::support_line) + "\n" +
         "TWINSCAN.EXE produces a list of callers from the TriBBS database.  The\n"
         "users are compared to the other callers for duplication of phone number,\n"
         "password, and birth date. The output file TWINSCAN.RPT is created. The\n"
         "report file is a list of names that may be the same caller under a\n"
         "duplicate name.\n" +
         std::string(73, '-') + "\n");
// Printed after the banner when the arguments are missing or not accepted.
const std::string help_page = start_block + crlf("Syntax:\n\tTWINSCAN [/D:(Location of USERS.DAT)]\nExample:\n"
                                                 "\tTWINSCAN /D:C:\\TRIBBS\\MWORK\n\tTWINSCAN ?\n\n");
const std::string report_head_end = "PASSWORD        SEC LEVEL\r\n";
// The last line of the report head; entries_of keeps only what comes after it.
const std::string dashes_line =
    "------------------------------ ------------------------------ ------------ -------- --------------- ---------\r\n";

testing_support::run_result twinscan(const temp_dir& dir, std::vector<std::string> args)
{
    // The clock is held at 09:07:03 on 5 March 1994, which is why scans_and_reports expects the
    // Created line to read 03/05/1994 at 09:07:03.
    return testing_support::run_in(testing_support::program("twinscan"), dir.path(), std::move(args),
                                   testing_support::faketime_env("@1994-03-05 09:07:03"));
}

std::string entries_of(const std::string& report)
{
    const std::size_t start = report.find(dashes_line);
    // Without the head, the result is a marker string, so the comparison fails with something
    // readable rather than with a substring of the wrong place.
    return start == std::string::npos ? "(no head)" : report.substr(start + dashes_line.size());
}

std::vector<fixture_user> callers(int count)
{
    std::vector<fixture_user> users;
    for (int i = 0; i < count; ++i) {
        // Caller i gets phone 555-(1000+i), password PW followed by i, an empty birth date and
        // level 10, so no two callers share a field until a test changes one.
        fixture_user u{"caller " + std::to_string(i), "town", "555-" + std::to_string(1000 + i), 10};
        u.password = "PW" + std::to_string(i);
        u.birth_date = "";
        users.push_back(u);
    }
    return users;
}

TEST(twinscan_program, arguments_are_checked_first)
{
    temp_dir dir;
    struct row {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<row> rows = {
        {{}, help_page},
        {{"/D:.", "/D:."}, help_page},
        {{"/X"}, help_page + "Unrecognized command line switch\r\n"},
    };
    for (const row& r : rows) {
        const auto result = twinscan(dir, r.args);
        // Every argument fault ends with exit code 10, a repeated /D: switch included, and each of
        // them prints the help page.
        EXPECT_EQ(result.exit_code, 10);
        EXPECT_EQ(result.out, r.out);
    }
    // /D:? also ends with 10; its text is only checked for containing "sysopkit".
    const auto about = twinscan(dir, {"/D:?"});
    EXPECT_EQ(about.exit_code, 10);
    EXPECT_NE(about.out.find("sysopkit"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "TWINSCAN.RPT"));
}

TEST(twinscan_program, a_missing_users_dat_makes_no_report)
{
    temp_dir dir;
    const auto result = twinscan(dir, {"/D:" + (dir / "nowhere").string()});
    // A folder without USERS.DAT ends with code 20 right after the banner, and no report is made.
    EXPECT_EQ(result.exit_code, 20);
    EXPECT_EQ(result.out, start_block + "Cannot find USERS.DAT\r\n");
    EXPECT_FALSE(fs::exists(dir / "TWINSCAN.RPT"));
}

TEST(twinscan_program, scans_and_reports)
{
    // Skipped where the clock cannot be fixed, because the Created line in the report depends on
    // it.
    if (const std::string why = testing_support::clock_cannot_be_fixed(); !why.empty()) GTEST_SKIP() << why;
    struct row {
        const char* description;
        std::vector<fixture_user> users;
        std::string dots;
        std::vector<std::pair<int, int>> pairs;
    };
    std::vector<fixture_user> three = callers(3);
    // All three share one phone, so each of the three pairs (0,1), (0,2) and (1,2) is expected in
    // the report.
    for (auto& u : three) u.phone = "555-0100";
    std::vector<fixture_user> hundred_twenty = callers(120);
    // Only callers 0 and 119 share a phone, so the scan has to find the pair at the two ends of
    // the file.
    hundred_twenty[119].phone = hundred_twenty[0].phone;
    const std::vector<row> rows = {
        {"an empty file", {}, "", {}},
        {"one record", callers(1), ".", {}},
        {"three records sharing a phone", three, "...", {{0, 1}, {0, 2}, {1, 2}}},
        {"120 records",
         hundred_twenty,
         std::string(50, '.') + "\r\n" + std::string(50, '.') + "\r\n" + std::string(20, '.'),
         {{0, 119}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        temp_dir dir;
        fs::create_directories(dir / "board");
        write_file(dir / "board" / "USERS.DAT", testing_support::users_file(r.users));
        const auto result = twinscan(dir, {"/d:" + (dir / "board").string()});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, start_block + r.dots + "\r\n\r\n");
        const std::string report = read_file(dir / "TWINSCAN.RPT");
        EXPECT_TRUE(report.starts_with(
            crlf("===================  TWINSCAN REPORT OF MATCHING DATA FIELDS  ===================\n\n"
                 "          Created: 03/05/1994 at 09:07:03 \n")));
        std::string expected_entries;
        for (const auto& [a, b] : r.pairs) {
            // Each pair is written as the two callers' lines, name and town in upper case,
            // followed by a line of 109 blanks.
            for (int k : {a, b})
                expected_entries += testing_support::report_line("CALLER " + std::to_string(k), "TOWN",
                                                                 r.users[k].phone, "", "PW" + std::to_string(k), "10");
            expected_entries += std::string(109, ' ') + "\r\n";
        }
        EXPECT_EQ(entries_of(report), expected_entries + "< < End of Report > >\r\n");
    }
}

TEST(twinscan_program, a_read_only_report_file_stops_the_run)
{
    temp_dir dir;
    write_file(dir / "USERS.DAT", testing_support::users_file(callers(2)));
    write_file(dir / "twinscan.rpt", "kept");
    // Leaving only owner read means the program cannot open the report for writing; it must stop
    // with 20 and leave the old contents as they were.
    fs::permissions(dir / "twinscan.rpt", fs::perms::owner_read);
    // The /D: switch is given with nothing after it, while USERS.DAT sits in the folder the
    // program runs in.
    const auto result = twinscan(dir, {"/D:"});
    EXPECT_EQ(result.exit_code, 20);
    EXPECT_EQ(result.out, start_block + "Cannot open TWINSCAN.RPT in start_report_file()\r\n");
    EXPECT_EQ(read_file(dir / "twinscan.rpt"), "kept");
}

}  // namespace
