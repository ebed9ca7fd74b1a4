// GATEKEEP run as a batch file runs it.
#include "common/frame.h"
#include "tests/support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::crlf;
using testing_support::temp_dir;
using testing_support::write_file;

// The banner each run prints first; crlf gives it the DOS line ends the program writes.
const std::string title_block = crlf("GATEKEEP.EXE v0.1" + std::string(common::maker_notice) + "Beta test release.  " +
                                     std::string(common::support_line) + "\n");
// The help text opens with its own banner, so a page that prints the banner and then the help, as
// refused does, shows it twice, while a run with no arguments shows it once.
const std::string help_page = title_block + crlf("GATEKEEP.EXE will read the file TRIBBS.SYS and compare the current\n"
                                                 "caller's security level with the number placed on the command line.\n"
                                                 "This can be useful for your TriBBS BBS in a drop batch file, such\n"
                                                 "as a DOOR, where a different action should take place depending on\n"
                                                 "the caller's security level.\n\n"
                                                 "SYNTAX:\n"
                                                 "\tGATEKEEP [/D:(Dir Location of TRIBBS.SYS)]\n"
                                                 "\t          [/S:(Target Security Level)]\n"
                                                 "Examples:\n"
                                                 "\tGATEKEEP /D:C:\\TRIBBS /S:100\n"
                                                 "\tGATEKEEP ?\n\n");

testing_support::run_result gatekeep(const temp_dir& dir, std::vector<std::string> args)
{
    return testing_support::run_in(testing_support::program("gatekeep"), dir.path(), std::move(args),
                                   {{"DOS_DRIVE_C", dir.str()}});
}

// The level goes in as a raw line, so rows can put blanks or a trailing letter in it.
void write_tribbs(const temp_dir& dir, const std::string& level)
{
    write_file(dir / "TRIBBS.SYS", testing_support::tribbs_sys("John Q. Public", "SECRET", level, "45"));
}

// The expected page for a comparison: code 0 when the caller is lower than the target, 1 on a
// match, 2 when higher.
std::string verdict(const std::string& level, const char* word, int code)
{
    return title_block + "Security level for John Q. Public:  " + level + "\r\n\r\n" +
           "John Q. Public's security level " + word + " the requested security level\r\nReturning ERRORLEVEL " +
           std::to_string(code) + "\r\n\r\n";
}

// A refused target prints the banner, the help page and the reason, echoing the target as cut to
// 15 characters; the run ends with code 10.
std::string refused(const std::string& target)
{
    return title_block + help_page + "/S:" + target +
           " is not a security level (a whole number from -32768 to 32767)\r\n";
}

TEST(gatekeep_program, compares_the_callers_level_with_the_target)
{
    struct row {
        const char* description;
        std::string level_line;
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // The 16-character target 0000000000000005 is cut to 15 zeros and so reads 0. 70000 is refused
    // against a level of 4464, which is 70000 less 65536, so a target folded into 16 bits would
    // wrongly match. Eighteen nines are cut to fifteen, still out of range.
    const std::vector<row> rows = {
        {"equal", "100", {"/D:.", "/S:100"}, 1, verdict("100", "MATCHES", 1)},
        {"lower", "100", {"/D:.", "/S:101"}, 0, verdict("100", "is LOWER than", 0)},
        {"higher", "100", {"/S:99", "/D:."}, 2, verdict("100", "is HIGHER than", 2)},
        {"lower case switches and a drive", "100", {"/s:100", "/d:c:\\"}, 1, verdict("100", "MATCHES", 1)},
        {"a negative target", "0", {"/D:.", "/S:-5"}, 2, verdict("0", "is HIGHER than", 2)},
        {"only the first 15 characters of the target count",
         "0",
         {"/D:.", "/S:0000000000000005"},
         1,
         verdict("0", "MATCHES", 1)},
        {"leading zeros", "100", {"/D:.", "/S:0100"}, 1, verdict("100", "MATCHES", 1)},
        {"a sign", "100", {"/D:.", "/S:+100"}, 1, verdict("100", "MATCHES", 1)},
        {"the highest level", "32767", {"/D:.", "/S:32767"}, 1, verdict("32767", "MATCHES", 1)},
        {"the lowest level", "-32768", {"/D:.", "/S:-32768"}, 1, verdict("-32768", "MATCHES", 1)},
        // A target it cannot read is refused with the code no verdict has,
        // never read as 0, which would open the gate to every caller.
        {"a target without digits", "0", {"/D:.", "/S:X"}, 10, refused("X")},
        {"an empty target", "0", {"/D:.", "/S:"}, 10, refused("")},
        {"a letter among the digits", "100", {"/D:.", "/S:1O0"}, 10, refused("1O0")},
        {"a sign alone", "0", {"/D:.", "/S:-"}, 10, refused("-")},
        {"one past the highest level", "0", {"/D:.", "/S:32768"}, 10, refused("32768")},
        {"one below the lowest level", "0", {"/D:.", "/S:-32769"}, 10, refused("-32769")},
        {"a level the record cannot hold", "4464", {"/D:.", "/S:70000"}, 10, refused("70000")},
        {"15 digits", "0", {"/D:.", "/S:999999999999999999"}, 10, refused("999999999999999")},
        {"a level line with blanks and a letter", "  250X", {"/D:.", "/S:250"}, 1, verdict("250", "MATCHES", 1)},
        {"a later switch wins", "100", {"/D:nowhere", "/S:1", "/D:.", "/S:100"}, 1, verdict("100", "MATCHES", 1)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        // On Windows drive letters are the system's own, not DOS_DRIVE_X.
        if (testing_support::windows_programs() && std::string(r.description).find("drive") != std::string::npos)
            continue;
        // A fresh folder per row keeps one row's TRIBBS.SYS from another's.
        temp_dir dir;
        write_tribbs(dir, r.level_line);
        const auto result = gatekeep(dir, r.args);
        EXPECT_EQ(result.exit_code, r.code);
        EXPECT_EQ(result.out, r.out);
    }
}

// Help and unrecognized switches end with code 10; a missing switch or an unusable TRIBBS.SYS ends
// with 1.
TEST(gatekeep_program, arguments_and_failures)
{
    temp_dir dir;
    write_tribbs(dir, "100");
    const std::string required = "/D: and /S: command line switches are all required.\r\n";
    struct row {
        const char* description;
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // /D:./S:100 is a single argument taken wholly by the /D: rule, so /S: counts as missing. With
    // /X before ?, the unknown switch is reported instead of the help request.
    const std::vector<row> rows = {
        {"no arguments", {}, 10, help_page},
        {"an unrecognized switch", {"/X", "?"}, 10, title_block + help_page + "Unrecognized command line switch\r\n"},
        {"/D: and /S: in one argument is /D: only", {"/D:./S:100"}, 1, help_page + required},
        {"/S: missing", {"/D:."}, 1, help_page + required},
    };
    for (const row& r : rows) {
        const auto result = gatekeep(dir, r.args);
        EXPECT_EQ(result.exit_code, r.code) << r.description;
        EXPECT_EQ(result.out, r.out) << r.description;
    }
    // With ? first, the help request wins over the later /X, and no complaint about it is printed.
    const auto about = gatekeep(dir, {"?", "/X"});
    EXPECT_EQ(about.exit_code, 10);
    EXPECT_NE(about.out.find("sysopkit"), std::string::npos);
    EXPECT_EQ(about.out.find("Unrecognized"), std::string::npos);

    // An empty folder has no TRIBBS.SYS at all: only the banner and the reason print.
    temp_dir empty;
    const auto missing = gatekeep(empty, {"/D:.", "/S:1"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, title_block + "Cannot find TRIBBS.SYS.\r\n");

    // These three lines end before the security level, so the file is reported incomplete rather
    // than read.
    write_file(empty / "TRIBBS.SYS", "1\r\nJohn\r\nPW\r\n");
    const auto short_file = gatekeep(empty, {"/D:.", "/S:1"});
    EXPECT_EQ(short_file.exit_code, 1);
    EXPECT_EQ(short_file.out, title_block + "TRIBBS.SYS is incomplete.\r\n");
}

}  // namespace
