// DURATION with the clock given: stamps, the log line, and every way a run
// can end.
#include "common/frame.h"
#include "duration/duration.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::crlf;
using testing_support::temp_dir;
using testing_support::write_file;

// Seconds since 1970 of a UTC date and time.
std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // The std::tm is zeroed and timegm reads it as UTC; the year counts from 1900 and the month
    // from 0, so utc(1994, 3, 4) sets tm_year 94 and tm_mon 2.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&t));
}

// The page every usage error starts with; the refusals further on add their message and, for most,
// the terminated line.
const std::string help_page = crlf("DURATION.EXE v T1.2" + std::string(common::maker_notice) + "\n" +
                                   "SYNTAX:   DURATION [-(mode)] [drive:\\directory\\filename.ext]\n\n"
                                   "EXAMPLE:  DURATION -START\n"
                                   "EXAMPLE:  DURATION -END C:\\BBS\\DATA\\BBS.LOG\n\n"
                                   "DURATION keeps track of the amount of time a program is run.  The time is\n"
                                   "written to the text file defined on the command line.  DURATION must be\n"
                                   "called twice for it to work properly, before and after the program is run.\n"
                                   "DURATION works best from a batch file.  See the document file for details.\n\n\n");
const std::string terminated = "DURATION TERMINATED\r\n";

class duration_run : public ::testing::Test {
protected:
    // With TZ set to UTC, the date printed from a stamp is the UTC date the rows were built with.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The program name is put in front as argv[0], and duration::run_with runs in the test's
    // folder with the given clock.
    testing_support::captured_run run(std::vector<std::string> args, std::int64_t now)
    {
        args.insert(args.begin(), "duration");
        return testing_support::run_in_folder(dir.path(), [&args, now] { return duration::run_with(args, now); });
    }
    std::string log() const { return read_file(dir / "BBS.LOG"); }
    bool stamped() const { return fs::exists(dir / "duration.tim"); }
    temp_dir dir;
};

std::string line(const std::string& elapsed, const std::string& date)
{
    return "        * * * * * * Elapsed Time - " + elapsed + " on " + date + " * * * * * *\r\n";
}

TEST_F(duration_run, logs_the_time_between_start_and_end)
{
    struct row {
        const char* description;
        std::int64_t start;
        std::int64_t end;
        std::string logged;
    };
    // The year prints as year − 1900: 1994 → 94, 2000 → 100, 2024 → 124. Hours do not wrap at 24.
    // An end one second before the start is taken as 4294967295 seconds: 1193046 hours, leaving
    // 1695 s = 28:15. For the 2038 row, 0x80000010 − 0x7FFFFFF0 = 32 seconds.
    const std::vector<row> rows = {
        {"across midnight: the end's date", utc(1994, 3, 4, 23, 59, 50), utc(1994, 3, 5, 0, 0, 5),
         line("00:00:15", "03/05/94")},
        {"30 hours", utc(2024, 1, 1), utc(2024, 1, 2, 6), line("30:00:00", "01/02/124")},
        {"100 hours", utc(2000, 3, 1), utc(2000, 3, 5, 4, 1, 2), line("100:01:02", "03/05/100")},
        {"the clock set back one second", utc(2024, 6, 1, 12), utc(2024, 6, 1, 11, 59, 59),
         line("1193046:28:15", "06/01/124")},
        {"a stamp from before 2038 and an end after it", 0x7FFFFFF0LL, 0x80000010LL, line("00:00:32", "01/19/138")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        fs::remove(dir / "BBS.LOG");
        EXPECT_EQ(run({"-start"}, r.start).code, 0);
        // The stamp is always 4 bytes, whatever the clock.
        EXPECT_EQ(read_file(dir / "duration.tim").size(), 4u);
        const auto end = run({"-end", "bbs.log"}, r.end);
        EXPECT_EQ(end.code, 0);
        EXPECT_EQ(end.out, "");
        EXPECT_EQ(log(), r.logged);
        // A successful end prints nothing and takes the stamp away.
        EXPECT_FALSE(stamped());
    }
}

TEST_F(duration_run, the_stamp_is_four_bytes_low_byte_first)
{
    EXPECT_EQ(run({"-START", "ignored.log"}, 0x1234567890LL).code, 0);  // only the low 32 bits are kept
    EXPECT_EQ(read_file(dir / "duration.tim"), std::string("\x90\x78\x56\x34", 4));
    // The extra argument after -START is not used as a log; no file of that name is made.
    EXPECT_FALSE(fs::exists(dir / "IGNORED.LOG"));
}

TEST_F(duration_run, the_newest_start_counts_and_lines_are_appended)
{
    write_file(dir / "bbs.log", "an earlier line\r\n");
    EXPECT_EQ(run({"-START"}, utc(2024, 5, 1, 10)).code, 0);
    // The second -START overwrites the first stamp, so elapsed time counts from 11:00 and comes to
    // 42 seconds.
    EXPECT_EQ(run({"-START"}, utc(2024, 5, 1, 11)).code, 0);
    EXPECT_EQ(run({"-END", "BBS.LOG"}, utc(2024, 5, 1, 11, 0, 42)).code, 0);
    EXPECT_EQ(read_file(dir / "bbs.log"), "an earlier line\r\n" + line("00:00:42", "05/01/124"));
    // A second end finds no stamp and leaves the log alone.
    const auto again = run({"-END", "BBS.LOG"}, utc(2024, 5, 1, 12));
    // With the stamp gone after the first end, the second end fails with code 30, prints the help
    // page and the reason, and writes nothing.
    EXPECT_EQ(again.code, 30);
    EXPECT_EQ(again.out, help_page + "Cannot find DURATION.TIM\r\n" + terminated);
    EXPECT_EQ(read_file(dir / "bbs.log"), "an earlier line\r\n" + line("00:00:42", "05/01/124"));
}

TEST_F(duration_run, refuses_what_it_does_not_know)
{
    struct row {
        const char* description;
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // Code 20 means help or a missing log, and 3 an unknown parameter, which is shown upper-cased.
    const std::vector<row> rows = {
        {"no arguments", {}, 20, help_page},
        {"three arguments, a question mark among them", {"-START", "a.log", "?"}, 20, help_page},
        {"START without the dash",
         {"start"},
         3,
         help_page + "Unrecognized command line parameter: START\r\n" + terminated},
        {"-STARTUP",
         {"-startup", "x.log"},
         3,
         help_page + "Unrecognized command line parameter: -STARTUP\r\n" + terminated},
        {"-END without a log keeps the stamp", {"-END"}, 20, help_page + "No log file given\r\n" + terminated},
    };
    // A stamp is made first, so each row also shows that a refused run leaves it in place.
    EXPECT_EQ(run({"-START"}, 1000).code, 0);
    for (const row& r : rows) {
        const auto result = run(r.args, 2000);
        EXPECT_EQ(result.code, r.code) << r.description;
        EXPECT_EQ(result.out, r.out) << r.description;
        EXPECT_TRUE(stamped()) << r.description;
    }
    // A log path containing '?' gives code 10 and a page naming sysopkit; the stamp stays and no
    // log is made.
    const auto about = run({"-END", "C:\\BBS?\\BBS.LOG"}, 2000);
    EXPECT_EQ(about.code, 10);
    EXPECT_NE(about.out.find("sysopkit"), std::string::npos);
    EXPECT_TRUE(stamped());
    EXPECT_FALSE(fs::exists(dir / "BBS.LOG"));
}

TEST_F(duration_run, failures_with_files)
{
    // No stamp: the log is not touched.
    write_file(dir / "bbs.log", "kept\r\n");
    const auto no_stamp = run({"-END", "bbs.log"}, 5000);
    EXPECT_EQ(no_stamp.code, 30);
    EXPECT_EQ(no_stamp.out, help_page + "Cannot find DURATION.TIM\r\n" + terminated);
    EXPECT_EQ(read_file(dir / "bbs.log"), "kept\r\n");

    // A stamp shorter than 4 bytes counts as missing.
    write_file(dir / "DURATION.TIM", "ab");
    // A 2-byte stamp is treated as no stamp at all: code 30, and the log stays as it was.
    EXPECT_EQ(run({"-END", "bbs.log"}, 5000).code, 30);
    EXPECT_EQ(read_file(dir / "bbs.log"), "kept\r\n");

    // A log that cannot be opened: 30, nothing printed, the stamp gone.
    EXPECT_EQ(run({"-START"}, 5000).code, 0);
    // With the log read-only, the end fails silently with code 30, yet the stamp is still removed.
    fs::permissions(dir / "bbs.log", fs::perms::owner_read);
    const auto read_only_log = run({"-END", "bbs.log"}, 5060);
    EXPECT_EQ(read_only_log.code, 30);
    EXPECT_EQ(read_only_log.out, "");
    EXPECT_FALSE(stamped());
    EXPECT_EQ(read_file(dir / "bbs.log"), "kept\r\n");

    // A stamp that cannot be made.
    write_file(dir / "duration.tim", "");
    // A read-only, empty duration.tim cannot be rewritten, so -START fails with code 30.
    fs::permissions(dir / "duration.tim", fs::perms::owner_read);
    EXPECT_EQ(run({"-START"}, 5000).code, 30);
}

TEST(duration_program, uses_the_clock_and_the_local_date)
{
    if (const std::string why = testing_support::clock_cannot_be_fixed(); !why.empty()) GTEST_SKIP() << why;
    temp_dir dir;
    // Runs the built program in the folder with its clock faked to the given moment.
    auto at = [&dir](const char* when, std::vector<std::string> args) {
        return testing_support::run_in(testing_support::program("duration"), dir.path(), std::move(args),
                                       testing_support::faketime_env(when));
    };
    EXPECT_EQ(at("@1994-03-04 23:59:50", {"-start"}).exit_code, 0);
    const auto end = at("@1994-03-05 00:00:05", {"-end", "logs/bbs.log"});
    EXPECT_EQ(end.exit_code, 30);  // the folder of the log does not exist
    fs::create_directories(dir / "LOGS");
    // A fresh -START gives the second end the same 15 seconds to measure.
    EXPECT_EQ(at("@1994-03-04 23:59:50", {"-start"}).exit_code, 0);
    EXPECT_EQ(at("@1994-03-05 00:00:05", {"-end", "logs\\bbs.log"}).exit_code, 0);
    // The backslash path and lowercase name land in the LOGS/BBS.LOG that was just created.
    EXPECT_EQ(read_file(dir / "LOGS" / "BBS.LOG"), line("00:00:15", "03/05/94"));
}

}  // namespace
