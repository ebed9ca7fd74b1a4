// UPLIFT run as a program: its command line, and sharing USERS.DAT with
// other programs that run at the same time.
#include "common/frame.h"
#include "platform/file.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::crlf;
using testing_support::temp_dir;
using testing_support::write_file;

const std::string title_block =
    crlf("UPLIFT.EXE v1.7" + std::string(common::maker_notice) + std::string(common::support_line) + "\n");
const std::string help_page =
    title_block + crlf("UPLIFT.EXE will read the file TRIBBS.SYS and search TriBBS's User Database\n"
                       "file USERS.DAT and adjust the security level to the number placed on the\n"
                       "command line.  Used with RECALL!.EXE (a BBS Call Back Verification program),\n"
                       "UPLIFT.EXE will make the security level adjustment for the newly verified\n"
                       "caller.  Adjustments are also made to TRIBBS.SYS and DOOR.SYS which make\n"
                       "the security level change effective while the caller is on-line.\n\n"
                       "SYNTAX:\n"
                       "\tUPLIFT [/D:(Dir Location of TRIBBS.SYS)]\n"
                       "\t       [/U:(Dir Location of USERS.DAT)]\n"
                       "\t       [/S:(New Security Level)]\n"
                       "\t       [/T=:[(New Remaining Time in Minutes)]    Optional\n"
                       "\t       [/T+:[(Minutes to Add to Remaining Time]  Optional\n\n"
                       "Examples:\n"
                       "\tUPLIFT /D:C:\\TRIBBS /U:C:\\TRIBBS\\MWORK /S:100\n"
                       "\tUPLIFT /D:C:\\TRIBBS /U:C:\\TRIBBS\\MWORK /S:100 /T+:30\n"
                       "\tUPLIFT ?\n");
const std::string updated_lines = crlf("Adjusting security level for John Smith\n"
                                       "TRIBBS caller database file \"USERS.DAT\" has been updated.\n"
                                       "TRIBBS.SYS has been updated.\nDOOR.SYS has been updated.\n\n");

// A board folder: TRIBBS.SYS and DOOR.SYS, and USERS.DAT in mwork/.
// A clock a thousand times as fast, from outside the program, so that the
// three seconds a command line error stays on the screen pass at once. (The
// pause itself is held to its length in uplift_test.cc.) Not where the
// clock cannot be fixed from outside (wine), where it simply takes its time.
std::vector<std::pair<std::string, std::string>> quick_pauses()
{
    if (testing_support::windows_programs() || !testing_support::clock_cannot_be_fixed().empty()) return {};
    return testing_support::faketime_env("+0 x1000");
}

struct board {
    temp_dir dir;
    std::vector<fixture_user> records;
    std::string users;
    explicit board(int callers = 5)
    {
        fs::create_directories(dir / "mwork");
        write_file(dir / "TRIBBS.SYS", testing_support::tribbs_sys("John Smith", "Swordfish", "20", "30"));
        std::string door;
        for (int i = 1; i <= 52; ++i) door += (i == 15 ? "20" : i == 19 ? "30" : "x" + std::to_string(i)) + "\r\n";
        write_file(dir / "DOOR.SYS", door);
        records.assign(static_cast<std::size_t>(callers), fixture_user{"Someone", "Town", "1", 10});
        records.back().name = "JOHN SMITH";
        records.back().password = "SWORDFISH";
        users = testing_support::users_file(records);
        write_file(dir / "mwork" / "USERS.DAT", users);
    }
    testing_support::run_result run(std::vector<std::string> args) const
    {
        std::vector<std::pair<std::string, std::string>> env = quick_pauses();
        env.emplace_back("DOS_DRIVE_C", dir.str());
        return testing_support::run_in(testing_support::program("uplift"), dir.path(), std::move(args), env);
    }
    testing_support::run_result run_program(const std::string& name, std::vector<std::string> args) const
    {
        return testing_support::run_in(testing_support::program(name), dir.path(), std::move(args));
    }
    std::string users_now() const { return read_file(dir / "mwork" / "USERS.DAT"); }
};

TEST(uplift_program, updates_with_switches_in_any_case_and_form)
{
    const std::vector<std::vector<std::string>> forms = {
        {"/D:.", "/U:mwork", "/S:100"},
        {"/s:100", "/u:mwork\\", "/d:.\\"},
        {"/D:C:", "/U:C:\\MWORK", "/S:100"},
        {"/D:nowhere", "/D:.", "/U:mwork", "/S:7", "/S:100"},  // a later switch wins
    };
    for (const auto& args : forms) {
        // On Windows drive letters are the system's own, not DOS_DRIVE_X.
        if (testing_support::windows_programs() && args[0] == "/D:C:") continue;
        board b;
        const auto result = b.run(args);
        EXPECT_EQ(result.exit_code, 0) << args[0];
        EXPECT_EQ(result.out, title_block + updated_lines) << args[0];
        EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), "5\r\nJohn Smith\r\nSwordfish\r\n100\r\nY\r\nY\r\n30\r\n");
        // The caller's level, and not one byte more.
        std::vector<fixture_user> raised = b.records;
        raised.back().level = 100;
        EXPECT_EQ(b.users_now(), testing_support::users_file(raised)) << args[0];
    }
}

TEST(uplift_program, door_sys_seconds_follow_the_added_time)
{
    // Line 18 holds the seconds left in digits: a door kit that reads it
    // sees the added time too. Nothing else in either file changes.
    board b;
    std::string door;
    for (int i = 1; i <= 52; ++i)
        door += (i == 15 ? "20" : i == 18 ? "1800" : i == 19 ? "30" : "x" + std::to_string(i)) + "\r\n";
    write_file(b.dir / "DOOR.SYS", door);
    const auto result = b.run({"/D:.", "/U:mwork", "/S:100", "/T+:30"});
    EXPECT_EQ(result.exit_code, 0);
    std::string expected;
    for (int i = 1; i <= 52; ++i)
        expected += (i == 15 ? "100" : i == 18 ? "3600" : i == 19 ? "60" : "x" + std::to_string(i)) + "\r\n";
    EXPECT_EQ(read_file(b.dir / "DOOR.SYS"), expected);
    EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), "5\r\nJohn Smith\r\nSwordfish\r\n100\r\nY\r\nY\r\n60\r\n");
}

TEST(uplift_program, refuses_wrong_command_lines_at_once)
{
    board b;
    const auto none = b.run({});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, title_block + help_page);
    const auto unknown = b.run({"/D:.", "/X", "?"});
    EXPECT_EQ(unknown.exit_code, 10);
    EXPECT_EQ(unknown.out, title_block + help_page + "Unrecognized command line switch\r\n");
    const auto about = b.run({"?", "/X"});
    EXPECT_EQ(about.exit_code, 10);
    EXPECT_NE(about.out.find("sysopkit"), std::string::npos);
    const auto missing = b.run({"/U:mwork", "/S:100"});
    EXPECT_EQ(b.users_now(), b.users);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, title_block +
                               "/D: /U: and /S: command line switches are all required.\r\n"
                               "/T+: or /T+: command line switches are optional.\r\n\r\n" +
                               help_page);
}

class uplift_time_conflict : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(uplift_time_conflict, is_a_command_line_error)
{
    board b;
    std::vector<std::string> args = {"/D:.", "/U:mwork", "/S:100"};
    for (const std::string& t : GetParam()) args.push_back(t);
    const auto result = b.run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, title_block + "Command line error:  Use /T= or /T+, not both\r\n\r\n" + help_page);
    EXPECT_EQ(b.users_now(), b.users);
}

// A level or time the record cannot hold as typed is a command line error,
// before any file is touched: never read as 0, never wrapped.
TEST(uplift_program, refuses_a_level_or_time_that_does_not_fit)
{
    struct row {
        std::string value;  ///< the switch as typed
        std::string said;   ///< its two lines of error
    };
    const std::string level = "is not a security level\r\n(a whole number from -32768 to 32767)";
    const std::string time = "is not a remaining time\r\n(a whole number of minutes from 0 to 32767)";
    const std::string added = "is not a number of minutes to add\r\n(a whole number from -32768 to 32767)";
    const std::vector<row> rows = {
        {"/S:ABC", "/S:ABC " + level},       {"/S:", "/S: " + level},
        {"/S:-", "/S:- " + level},           {"/S:32768", "/S:32768 " + level},
        {"/S:70000", "/S:70000 " + level},   {"/S:1O0", "/S:1O0 " + level},
        {"/S:-32769", "/S:-32769 " + level}, {"/T=:-1", "/T=:-1 " + time},
        {"/T=:32768", "/T=:32768 " + time},  {"/T=:ABC", "/T=:ABC " + time},
        {"/T+:40000", "/T+:40000 " + added}, {"/T+:1.5", "/T+:1.5 " + added},
    };
    std::vector<std::unique_ptr<board>> boards;
    std::vector<std::unique_ptr<testing_support::running_program>> runs;
    for (const row& r : rows) {
        boards.push_back(std::make_unique<board>());
        testing_support::run_options o;
        o.cwd = boards.back()->dir.str();
        o.args = {"/D:.", "/U:mwork", r.value.starts_with("/S:") ? r.value : "/S:100"};
        if (!r.value.starts_with("/S:")) o.args.push_back(r.value);
        o.input_is_null = true;
        o.env = quick_pauses();
        runs.push_back(std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                          testing_support::program("uplift"), o));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].value);
        const auto result = runs[i]->finish();
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, title_block + "Command line error:  " + rows[i].said + "\r\n\r\n" + help_page);
        EXPECT_EQ(boards[i]->users_now(), boards[i]->users);
        EXPECT_EQ(read_file(boards[i]->dir / "TRIBBS.SYS"), "5\r\nJohn Smith\r\nSwordfish\r\n20\r\nY\r\nY\r\n30\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(both_or_twice, uplift_time_conflict,
                         ::testing::Values(std::vector<std::string>{"/T=:30", "/T+:10"},
                                           std::vector<std::string>{"/T+:10", "/T+:10"}));

TEST(uplift_program, a_missing_tribbs_sys_or_users_dat)
{
    board b;
    fs::remove(b.dir / "TRIBBS.SYS");
    const auto no_tribbs = b.run({"/D:.", "/U:mwork", "/S:100"});
    EXPECT_EQ(no_tribbs.exit_code, 1);
    EXPECT_EQ(no_tribbs.out, title_block + "Cannot find TRIBBS.SYS.\r\n");

    board c;
    const auto no_users = c.run({"/D:.", "/U:elsewhere", "/S:100"});
    EXPECT_EQ(no_users.exit_code, 1);
    EXPECT_EQ(no_users.out,
              title_block + "Adjusting security level for John Smith\r\n\r\nUnable to open USERS.DAT\r\n");
}

// Another run keeps the drop files' folder lock past the wait: UPLIFT reads
// no drop file without it, says so, and changes nothing.
TEST(uplift_program, drop_files_another_run_keeps_are_left_alone)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "a Windows run's folder lock is the system's, which this POSIX test process cannot take";
    board b;
    const std::string tribbs_before = read_file(b.dir / "TRIBBS.SYS");
    const platform::folder_lock other_run = platform::folder_lock::take((b.dir / "TRIBBS.SYS").string(), 0);
    ASSERT_TRUE(other_run.held());
    const auto result = b.run({"/D:.", "/U:mwork", "/S:100", "/T+:5"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, title_block + "Another run is updating TRIBBS.SYS; try again.\r\n");
    EXPECT_EQ(b.users_now(), b.users);
    EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), tribbs_before);
}

TEST(uplift_sharing, cannot_open_users_dat_while_another_program_holds_it)
{
    board b(30);
    const std::string users = (b.dir / "mwork" / "USERS.DAT").string();
    if (testing_support::windows_programs()) {
        // On Windows: another program's open, denying all or nothing.
        for (const char* sharing : {"denyrw", "denyno"}) {
            testing_support::run_options o;
            o.args = {users, sharing};
            testing_support::running_program holder(testing_support::running_program::kind::pipe,
                                                    testing_support::windows_file_holder(), o);
            ASSERT_TRUE(holder.wait_for("held"));
            const auto result = b.run({"/D:.", "/U:mwork", "/S:100"});
            EXPECT_EQ(result.exit_code, 1) << sharing;
            EXPECT_TRUE(result.out.ends_with("\r\nUnable to open USERS.DAT\r\n")) << result.out;
            holder.finish();
        }
        EXPECT_EQ(b.users_now(), b.users);
        return;
    }
    // Another program holds it exclusively.
    {
        const int fd = ::open(users.c_str(), O_RDWR);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const auto result = b.run({"/D:.", "/U:mwork", "/S:100"});
        ::close(fd);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(result.out.ends_with("\r\nUnable to open USERS.DAT\r\n")) << result.out;
    }
    // ROLLCALL holds it shared while it waits at its prompt.
    {
        testing_support::run_options options;
        options.cwd = b.dir.str();
        options.args = {"/D:mwork"};
        testing_support::running_program rollcall(testing_support::running_program::kind::pipe,
                                                  testing_support::program("rollcall"), options);
        ASSERT_TRUE(rollcall.wait_for("(S)top"));
        const auto result = b.run({"/D:.", "/U:mwork", "/S:100"});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(result.out.ends_with("\r\nUnable to open USERS.DAT\r\n")) << result.out;
        rollcall.type("s");
        EXPECT_EQ(rollcall.finish().exit_code, 0);
    }
    EXPECT_EQ(b.users_now(), b.users);
    EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), "5\r\nJohn Smith\r\nSwordfish\r\n20\r\nY\r\nY\r\n30\r\n");
}

// As DOS retries an open refused by a sharing conflict, a program waits a
// short while for the file: another node's run that lets go within the wait
// is waited out; a file held for good still fails, with the same message.
TEST(uplift_sharing, sharing_wait_outlasts_a_short_hold_and_gives_up_on_a_long_one)
{
    struct row {
        const char* name;
        std::chrono::milliseconds hold;  ///< how long the file stays held after UPLIFT starts
        const char* wait;                ///< SYSOPKIT_SHARING_WAIT_MS ("" for the default)
        bool updated;
        const char* clock_speed = "";  ///< UPLIFT's clock this many times as fast ("" as it is)
    };
    using std::chrono::milliseconds;
    // Where UPLIFT's clock runs faster (from outside, as libfaketime runs
    // it), a hold is longer to UPLIFT than here. Under wine or qemu-user a program takes up to a second or more to
    // start: there the holds are long enough that when UPLIFT starts cannot
    // decide the outcome.
    const bool windows = testing_support::windows_programs();
    const bool slow_start = windows || !testing_support::emulated_programs_cannot_start_others().empty();
    const std::vector<row> rows =
        slow_start ? std::vector<row>{{"held past the wait", milliseconds(4000), "", false},
                                      {"no wait asked", milliseconds(4000), "0", false},
                                      {"a wait asked of 15 s", milliseconds(4000), "15000", true}}
                   : std::vector<row>{{"let go within the wait", milliseconds(300), "", true},
                                      {"held past the wait (6 s to UPLIFT)", milliseconds(600), "", false, "10"},
                                      {"no wait asked", milliseconds(300), "0", false},
                                      {"a wait asked of 2 s (1.3 s to UPLIFT)", milliseconds(650), "2000", true, "2"}};
    // The rows run side by side: each its own board, holder and UPLIFT; each
    // holder lets go when its row's hold is over.
    struct running_row {
        std::unique_ptr<board> b;
        std::unique_ptr<testing_support::running_program> holder;
        std::unique_ptr<testing_support::running_program> uplift;
        std::chrono::steady_clock::time_point started;
    };
    std::vector<running_row> running;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        running_row now;
        now.b = std::make_unique<board>(40);  // more than a page: ROLLCALL waits at its prompt
        // Another program holds USERS.DAT: ROLLCALL at its prompt, or on
        // Windows a program that holds it denying all.
        testing_support::run_options holder_options;
        holder_options.cwd = now.b->dir.str();
        holder_options.args = windows
                                  ? std::vector<std::string>{(now.b->dir / "mwork" / "USERS.DAT").string(), "denyrw"}
                                  : std::vector<std::string>{"/D:mwork"};
        now.holder = std::make_unique<testing_support::running_program>(
            testing_support::running_program::kind::pipe,
            windows ? testing_support::windows_file_holder() : testing_support::program("rollcall"), holder_options);
        ASSERT_TRUE(now.holder->wait_for(windows ? "held" : "(S)top"));
        running.push_back(std::move(now));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        testing_support::run_options options;
        options.cwd = running[i].b->dir.str();
        options.args = {"/D:.", "/U:mwork", "/S:100"};
        options.env = {{"SYSOPKIT_SHARING_WAIT_MS", rows[i].wait}};
        if (*rows[i].clock_speed != '\0')
            for (auto& setting : testing_support::faketime_env(std::string("+0 x") + rows[i].clock_speed))
                options.env.push_back(setting);
        running[i].started = std::chrono::steady_clock::now();
        running[i].uplift = std::make_unique<testing_support::running_program>(
            testing_support::running_program::kind::pipe, testing_support::program("uplift"), options);
    }
    std::vector<std::size_t> by_hold(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) by_hold[i] = i;
    std::sort(by_hold.begin(), by_hold.end(),
              [&rows](std::size_t x, std::size_t y) { return rows[x].hold < rows[y].hold; });
    for (const std::size_t i : by_hold) {
        std::this_thread::sleep_until(running[i].started + rows[i].hold);
        if (windows) running[i].holder->close_input();
        else running[i].holder->type("s");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(r.name);
        const board& b = *running[i].b;
        EXPECT_EQ(running[i].holder->finish().exit_code, 0);
        const auto result = running[i].uplift->finish();
        if (r.updated) {
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_EQ(result.out, title_block + updated_lines);
            EXPECT_NE(b.users_now(), b.users);
        } else {
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_TRUE(result.out.ends_with("\r\nUnable to open USERS.DAT\r\n")) << result.out;
            EXPECT_EQ(b.users_now(), b.users);
        }
    }
}

TEST(uplift_sharing, others_cannot_open_users_dat_while_uplift_holds_it)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "UPLIFT is caught holding the file through /proc and stopped with SIGSTOP, which wine's "
                        "processes do not show; on Windows the system itself refuses the other opens "
                        "(see cannot_open_users_dat_while_another_program_holds_it)";
    // A large file, the caller last, so that UPLIFT is caught while it scans.
    board b(200000);
    testing_support::run_options options;
    options.cwd = b.dir.str();
    options.args = {"/D:.", "/U:mwork", "/S:100"};
    testing_support::running_program uplift(testing_support::running_program::kind::pipe,
                                            testing_support::program("uplift"), options);
    bool caught = false;
    for (int i = 0; i < 200000 && !caught; ++i) {
        if (testing_support::holds_locked_file(uplift.pid(), "USERS.DAT")) {
            uplift.send_signal(SIGSTOP);
            caught = testing_support::holds_locked_file(uplift.pid(), "USERS.DAT");
            if (!caught) uplift.send_signal(SIGCONT);
        }
    }
    ASSERT_TRUE(caught) << "UPLIFT finished before it could be caught holding USERS.DAT";
    const auto rollcall = b.run_program("rollcall", {"/D:mwork"});
    EXPECT_EQ(rollcall.exit_code, 1);
    EXPECT_TRUE(rollcall.out.ends_with("Unable to open USERS.DAT\r\n"));
    const auto twinscan = b.run_program("twinscan", {"/D:mwork"});
    EXPECT_EQ(twinscan.exit_code, 20);
    EXPECT_TRUE(twinscan.out.ends_with("Cannot find USERS.DAT\r\n"));
    uplift.send_signal(SIGCONT);
    const auto result = uplift.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.out.ends_with(updated_lines));
}

}  // namespace
