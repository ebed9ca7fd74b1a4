// Files that are not what they seem, and runs that meet each other or a
// signal: planted links, named pipes, old files of another owner or mode,
// two UPLIFTs at once, a stop in the middle of a rewrite.
#include "platform/file.h"
#include "platform/signals.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

#define SKIP_ON_WINDOWS()                                                                                              \
    if (testing_support::windows_programs())                                                                           \
    GTEST_SKIP() << "links, named pipes, owners and POSIX signals are matters of a POSIX host; "                       \
                    "Windows programs see the system's own files"

const std::string tribbs_text = testing_support::tribbs_sys("John Smith", "Swordfish", "20", "30");
const std::string tribbs_updated = testing_support::tribbs_sys("John Smith", "Swordfish", "100", "30");
const std::string victim_text = "a file that is nobody's business\n";

std::string door_text()
{
    std::string door;
    for (int i = 1; i <= 20; ++i) door += (i == 15 ? "20" : i == 19 ? "30" : "x" + std::to_string(i)) + "\r\n";
    return door;
}

// A board whose caller is John Smith: drop files in the folder itself,
// USERS.DAT in mwork/, and a file elsewhere that no program may touch.
struct board {
    temp_dir dir;
    temp_dir elsewhere;
    board()
    {
        fs::create_directories(dir / "mwork");
        write_file(dir / "TRIBBS.SYS", tribbs_text);
        write_file(dir / "DOOR.SYS", door_text());
        std::vector<fixture_user> records(3, fixture_user{"Someone", "Town", "1", 10});
        records.back().name = "JOHN SMITH";
        records.back().password = "SWORDFISH";
        write_file(dir / "mwork" / "USERS.DAT", testing_support::users_file(records));
        write_file(victim(), victim_text);
    }
    fs::path victim() const { return elsewhere / "victim.txt"; }
    testing_support::run_result run(const std::string& program, std::vector<std::string> args,
                                    std::vector<std::pair<std::string, std::string>> env = {}) const
    {
        testing_support::run_options options;
        options.args = std::move(args);
        options.cwd = dir.str();
        options.input_is_null = true;
        options.env = std::move(env);
        options.time_limit = std::chrono::seconds(20);
        return testing_support::run(testing_support::program(program), options);
    }
    testing_support::run_result uplift(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args = {"/D:.", "/U:mwork", "/S:100"};
        args.insert(args.end(), more.begin(), more.end());
        return run("uplift", args);
    }
};

bool is_link(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

unsigned mode_of(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(hostile_files, a_planted_link_is_never_written_through)
{
    SKIP_ON_WINDOWS();
    const struct {
        const char* planted;
        bool read_only_tribbs;
        std::function<testing_support::run_result(const board&)> run;
        int exit_code;
        const char* made;  // the file the program made in the link's place
    } rows[] = {
        {"TRIBBS.$$$", false, [](const board& b) { return b.uplift(); }, 0, nullptr},
        {"DOOR.$$$", false, [](const board& b) { return b.uplift(); }, 0, nullptr},
        {"TRIBBS.$$$", true, [](const board& b) { return b.uplift(); }, 1, "TRIBBS.$$$"},
        {"TWINSCAN.RPT", false, [](const board& b) { return b.run("twinscan", {"/D:mwork"}); }, 0, "TWINSCAN.RPT"},
        {"DURATION.TIM", false, [](const board& b) { return b.run("duration", {"-START"}); }, 0, "DURATION.TIM"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.planted) + (row.read_only_tribbs ? ", TRIBBS.SYS read-only" : ""));
        board b;
        fs::create_symlink(b.victim(), b.dir / row.planted);
        if (row.read_only_tribbs) fs::permissions(b.dir / "TRIBBS.SYS", fs::perms::owner_read | fs::perms::group_read);
        const auto result = row.run(b);
        EXPECT_EQ(result.exit_code, row.exit_code) << result.out;
        EXPECT_EQ(read_file(b.victim()), victim_text);
        EXPECT_FALSE(is_link(b.dir / "TRIBBS.SYS"));
        const bool uplifted = std::string(row.planted).ends_with(".$$$") && !row.read_only_tribbs;
        EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), uplifted ? tribbs_updated : tribbs_text);
        if (row.made) {
            EXPECT_FALSE(is_link(b.dir / row.made));
            EXPECT_TRUE(fs::is_regular_file(b.dir / row.made));
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(b.dir / row.planted)));
        }
    }
}

TEST(hostile_files, links_the_sysop_made_to_a_log_or_a_folder_are_followed)
{
    SKIP_ON_WINDOWS();
    // A log named on the command line may be a link into the board's log
    // folder: written where it points. So may a folder on the way.
    board b;
    write_file(b.elsewhere / "BBS.LOG", "old line\r\n");
    fs::create_symlink(b.elsewhere / "BBS.LOG", b.dir / "BBS.LOG");
    fs::create_directory_symlink(b.elsewhere.path(), b.dir / "logs");
    ASSERT_EQ(b.run("duration", {"-START"}).exit_code, 0);
    ASSERT_EQ(b.run("duration", {"-END", "BBS.LOG"}).exit_code, 0);
    ASSERT_EQ(b.run("duration", {"-START"}).exit_code, 0);
    ASSERT_EQ(b.run("duration", {"-END", "LOGS\\BBS.LOG"}).exit_code, 0);
    EXPECT_TRUE(is_link(b.dir / "BBS.LOG"));
    const std::string log = read_file(b.elsewhere / "BBS.LOG");
    EXPECT_TRUE(log.starts_with("old line\r\n"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST(hostile_files, a_named_pipe_in_a_files_place_is_refused_at_once)
{
    SKIP_ON_WINDOWS();
    const struct {
        const char* pipe;
        const char* program;
        std::vector<std::string> args;
        int exit_code;
        const char* says;
    } rows[] = {
        {"TRIBBS.SYS", "gatekeep", {"/D:.", "/S:10"}, 1, "Cannot find TRIBBS.SYS.\r\n"},
        {"TRIBBS.SYS", "uplift", {"/D:.", "/U:mwork", "/S:100"}, 1, "Cannot find TRIBBS.SYS.\r\n"},
        {"DOOR.SYS",
         "uplift",
         {"/D:.", "/U:mwork", "/S:100"},
         1,
         "TRIBBS.SYS has been updated.\r\nUnable to locate DOOR.SYS\r\n"},
        {"mwork/USERS.DAT", "uplift", {"/D:.", "/U:mwork", "/S:100"}, 1, "Unable to open USERS.DAT\r\n"},
        {"mwork/USERS.DAT", "rollcall", {"/D:mwork"}, 1, "Unable to open USERS.DAT\r\n"},
        {"mwork/USERS.DAT", "twinscan", {"/D:mwork"}, 20, "Cannot find USERS.DAT\r\n"},
        {"BBS.LOG", "duration", {"-END", "BBS.LOG"}, 30, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.program) + " with " + row.pipe + " a named pipe");
        board b;
        if (std::string(row.program) == "duration") {
            ASSERT_EQ(b.run("duration", {"-START"}).exit_code, 0);
        }
        fs::remove(b.dir / row.pipe);
        ASSERT_EQ(::mkfifo((b.dir / row.pipe).c_str(), 0600), 0);
        const auto result = b.run(row.program, row.args);
        EXPECT_EQ(result.signal, 0) << "it hung on the pipe";
        EXPECT_EQ(result.exit_code, row.exit_code);
        EXPECT_NE(result.out.find(row.says), std::string::npos) << result.out;
    }
}

TEST(hostile_files, twinscans_report_is_made_anew_for_its_owner_alone)
{
    SKIP_ON_WINDOWS();
    // An old report readable by all, and a reader that holds it open: the
    // passwords of the new report reach neither.
    board b;
    write_file(b.dir / "twinscan.rpt", "an old report\n");
    fs::permissions(b.dir / "twinscan.rpt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const platform::file reader =
        testing_support::open_for((b.dir / "twinscan.rpt").string(), platform::access::read_only);
    ASSERT_TRUE(reader);
    struct stat before {};
    ::stat((b.dir / "twinscan.rpt").c_str(), &before);
    const auto result = b.run("twinscan", {"/D:mwork"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_FALSE(fs::exists(b.dir / "TWINSCAN.RPT") && !fs::equivalent(b.dir / "TWINSCAN.RPT", b.dir / "twinscan.rpt"));
    EXPECT_EQ(mode_of(b.dir / "twinscan.rpt"), 0600u);
    struct stat after {};
    ::stat((b.dir / "twinscan.rpt").c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_TRUE(read_file(b.dir / "twinscan.rpt").starts_with("===="));
}

TEST(hostile_files, uplift_keeps_each_drop_files_owner_and_mode)
{
    SKIP_ON_WINDOWS();
    board b;
    fs::permissions(b.dir / "TRIBBS.SYS", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(b.dir / "DOOR.SYS",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
    // As root the files may belong to the board's own user.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((b.dir / "TRIBBS.SYS").c_str(), 4321, 4322), 0);
        ASSERT_EQ(::chown((b.dir / "DOOR.SYS").c_str(), 4323, 4324), 0);
    }
    const auto result = b.uplift({"/T+:5"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), "5\r\nJohn Smith\r\nSwordfish\r\n100\r\nY\r\nY\r\n35\r\n");
    EXPECT_EQ(mode_of(b.dir / "TRIBBS.SYS"), 0600u);
    EXPECT_EQ(mode_of(b.dir / "DOOR.SYS"), 0660u);
    if (root) {
        struct stat tribbs {};
        struct stat door {};
        ::stat((b.dir / "TRIBBS.SYS").c_str(), &tribbs);
        ::stat((b.dir / "DOOR.SYS").c_str(), &door);
        EXPECT_EQ(tribbs.st_uid, 4321u);
        EXPECT_EQ(tribbs.st_gid, 4322u);
        EXPECT_EQ(door.st_uid, 4323u);
        EXPECT_EQ(door.st_gid, 4324u);
    }
}

TEST(hostile_files, uplift_replaces_the_file_a_linked_drop_file_points_to)
{
    SKIP_ON_WINDOWS();
    // A node's folder whose drop files are links to the real ones.
    board b;
    fs::create_directories(b.dir / "node1");
    fs::create_symlink("../TRIBBS.SYS", b.dir / "node1" / "TRIBBS.SYS");
    fs::create_symlink(b.dir / "DOOR.SYS", b.dir / "node1" / "DOOR.SYS");
    const auto result = b.run("uplift", {"/D:node1", "/U:mwork", "/S:100"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_TRUE(is_link(b.dir / "node1" / "TRIBBS.SYS"));
    EXPECT_TRUE(is_link(b.dir / "node1" / "DOOR.SYS"));
    EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), tribbs_updated);
    EXPECT_EQ(read_file(b.dir / "DOOR.SYS").find("\r\n20\r\n"), std::string::npos);
    for (const char* left : {"TRIBBS.$$$", "DOOR.$$$", "node1/TRIBBS.$$$", "node1/DOOR.$$$"})
        EXPECT_FALSE(fs::exists(b.dir / left)) << left;
}

// The numeric value of line n (from 1) of a CR LF text.
int line_value(const std::string& text, int n)
{
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
    return std::stoi(text.substr(start, text.find("\r\n", start) - start));
}

// Run as root (a sysop's cron), the programs follow a link only where its
// owner could have written what it points to: the board's user cannot turn
// root's write into a write of root's own files.
TEST(hostile_files, a_link_another_user_planted_leads_nowhere_they_could_not_write)
{
    SKIP_ON_WINDOWS();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another owner";
    constexpr uid_t board_user = 65534;
    board b;
    const auto plant = [](const fs::path& target, const fs::path& link) {
        fs::remove(link);
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), board_user, board_user), 0);
    };
    // DOOR.SYS pointing at a file of root's: not rewritten.
    plant(b.victim(), b.dir / "DOOR.SYS");
    auto result = b.run("uplift", {"/D:.", "/U:mwork", "/S:100", "/T+:30"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Unable to locate DOOR.SYS"), std::string::npos) << result.out;
    EXPECT_EQ(read_file(b.victim()), victim_text);
    // A log named to DURATION, the same.
    plant(b.victim(), b.dir / "DOOR.LOG");
    ASSERT_EQ(b.run("duration", {"-START"}).exit_code, 0);
    EXPECT_EQ(b.run("duration", {"-END", "DOOR.LOG"}).exit_code, 30);
    EXPECT_EQ(read_file(b.victim()), victim_text);
    // Pointing at a file the board's user owns: followed, as ever.
    const fs::path theirs = b.elsewhere / "DOOR.SYS";
    write_file(theirs, door_text());
    ASSERT_EQ(::chown(theirs.c_str(), board_user, board_user), 0);
    plant(theirs, b.dir / "DOOR.SYS");
    write_file(b.dir / "TRIBBS.SYS", tribbs_text);
    result = b.run("uplift", {"/D:.", "/U:mwork", "/S:100"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(line_value(read_file(theirs), 15), 100);
}

TEST(hostile_files, uplifts_at_once_never_lose_a_drop_file_update)
{
    // Each run adds a minute; every run that says a file was updated has
    // its minute in that file.
    const int rounds = testing_support::windows_programs() ? 5 : 25;
    constexpr int at_once = 3;
    board b;
    int tribbs_updates = 0;
    int door_updates = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<testing_support::running_program>> runs;
        for (int i = 0; i < at_once; ++i) {
            testing_support::run_options o;
            o.args = {"/D:.", "/U:mwork", "/S:100", "/T+:1"};
            o.cwd = b.dir.str();
            runs.push_back(std::make_unique<testing_support::running_program>(
                testing_support::running_program::kind::pipe, testing_support::program("uplift"), o));
        }
        for (auto& run : runs) {
            const auto result = run->finish();
            if (result.out.find("TRIBBS.SYS has been updated.") != std::string::npos) ++tribbs_updates;
            if (result.out.find("DOOR.SYS has been updated.") != std::string::npos) ++door_updates;
            if (result.exit_code != 0) {
                EXPECT_EQ(result.exit_code, 1);
                EXPECT_TRUE(result.out.find("Unable to") != std::string::npos ||
                            result.out.find("has NOT been updated") != std::string::npos)
                    << result.out;
            }
        }
        ASSERT_EQ(line_value(read_file(b.dir / "TRIBBS.SYS"), 7), 30 + tribbs_updates) << "round " << round;
        ASSERT_EQ(line_value(read_file(b.dir / "DOOR.SYS"), 19), 30 + door_updates) << "round " << round;
    }
    EXPECT_GT(tribbs_updates, 0);
}

TEST(hostile_files, a_stopped_uplift_leaves_no_temporary_file)
{
    SKIP_ON_WINDOWS();
    // Stopped at random moments by a request to stop: the drop files are
    // wholly old or wholly new, and no temporary file stays behind.
    std::mt19937 random(12345);
    board b;
    const std::string door_updated = [] {
        std::string door;
        for (int i = 1; i <= 20; ++i) door += (i == 15 ? "100" : i == 19 ? "30" : "x" + std::to_string(i)) + "\r\n";
        return door;
    }();
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_file(b.dir / "TRIBBS.SYS", tribbs_text);
        write_file(b.dir / "DOOR.SYS", door_text());
        testing_support::run_options o;
        o.args = {"/D:.", "/U:mwork", "/S:100"};
        o.cwd = b.dir.str();
        testing_support::running_program uplift(testing_support::running_program::kind::pipe,
                                                testing_support::program("uplift"), o);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
        uplift.send_signal(SIGTERM);
        uplift.finish();
        EXPECT_FALSE(fs::exists(b.dir / "TRIBBS.$$$"));
        EXPECT_FALSE(fs::exists(b.dir / "DOOR.$$$"));
        const std::string tribbs = read_file(b.dir / "TRIBBS.SYS");
        const std::string door = read_file(b.dir / "DOOR.SYS");
        EXPECT_TRUE(tribbs == tribbs_text || tribbs == tribbs_updated) << tribbs;
        EXPECT_TRUE(door == door_text() || door == door_updated) << door;
        if (HasFailure()) break;
    }
}

TEST(hostile_files, a_temporary_file_left_by_a_killed_run_is_cleared)
{
    SKIP_ON_WINDOWS();
    board b;
    write_file(b.dir / "TRIBBS.$$$", "half of an old rewrite");
    write_file(b.dir / "door.$$$", "half of another");
    fs::permissions(b.dir / "door.$$$", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const auto result = b.uplift();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), tribbs_updated);
    EXPECT_FALSE(fs::exists(b.dir / "TRIBBS.$$$"));
    EXPECT_FALSE(fs::exists(b.dir / "door.$$$"));
}

// A drop file is a few hundred bytes: a huge one (here sparse, 5 GiB) is
// refused as unreadable at once, never loaded whole or rewritten.
TEST(hostile_files, a_huge_drop_file_is_refused_not_loaded)
{
    SKIP_ON_WINDOWS();
    board b;
    constexpr std::uintmax_t huge = 5ULL << 30;
    fs::resize_file(b.dir / "DOOR.SYS", huge);
    auto result = b.uplift();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Unable to locate DOOR.SYS\r\n"), std::string::npos) << result.out;
    EXPECT_EQ(fs::file_size(b.dir / "DOOR.SYS"), huge);
    fs::resize_file(b.dir / "TRIBBS.SYS", huge);
    const auto gate = b.run("gatekeep", {"/D:.", "/S:100"});
    EXPECT_EQ(gate.exit_code, 1);
    EXPECT_TRUE(gate.out.ends_with("Cannot find TRIBBS.SYS.\r\n")) << gate.out;
    // A drop file with a line of 100 KB is still a drop file.
    write_file(b.dir / "TRIBBS.SYS", tribbs_text + std::string(100 * 1024, 'x') + "\r\n");
    EXPECT_EQ(b.run("gatekeep", {"/D:.", "/S:20"}).exit_code, 1);
}

// A program started through the shell with one change to how it starts.
testing_support::run_options through_shell(const std::string& change, const std::string& program,
                                           std::vector<std::string> args, const fs::path& cwd)
{
    testing_support::run_options o;
    o.args = {"-c", change + "; exec \"$0\" \"$@\"", testing_support::program(program)};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.cwd = cwd.string();
    return o;
}

// Under a file-size limit (ulimit -f, a service's limit) a write that would
// pass it fails with the program's own message and code; no signal ends it.
TEST(hostile_files, a_file_size_limit_fails_the_write_instead_of_ending_the_program)
{
    SKIP_ON_WINDOWS();
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())
        GTEST_SKIP() << why;
    board b;
    for (const char* ignored : {"", "trap '' XFSZ; "}) {
        SCOPED_TRACE(*ignored ? "SIGXFSZ ignored at start" : "SIGXFSZ as the shell leaves it");
        auto o = through_shell(std::string(ignored) + "ulimit -f 0", "duration", {"-START"}, b.dir.path());
        o.input_is_null = true;
        auto result = testing_support::run("/bin/sh", o);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_code, 30);
        o = through_shell(std::string(ignored) + "ulimit -f 0", "twinscan", {"/D:mwork"}, b.dir.path());
        o.input_is_null = true;
        result = testing_support::run("/bin/sh", o);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_code, 40);
        EXPECT_TRUE(result.out.ends_with("Unable to write to TWINSCAN.RPT\r\n")) << result.out;
    }
}

// A listing cut short by a full disk is a failure, with a word on standard
// error; a reader that goes away (rollcall | head) still ends it quietly.
TEST(hostile_files, rollcall_does_not_report_success_on_a_full_disk)
{
    SKIP_ON_WINDOWS();
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())
        GTEST_SKIP() << why;
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    board b;
    auto o = through_shell("exec > /dev/full", "rollcall", {"/D:mwork"}, b.dir.path());
    o.input_is_null = true;
    o.error_file = (b.elsewhere / "stderr").string();
    const auto result = testing_support::run("/bin/sh", o);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(read_file(b.elsewhere / "stderr"), "ROLLCALL: unable to write the listing (is the disk full?)\n");
}

// A signal ignored when the program started (nohup, a script's background
// job) stays ignored, also in a run with something to clean up (dosemu2's
// lock base present, a lock folder held).
TEST(hostile_files, a_signal_ignored_at_start_stays_ignored)
{
    SKIP_ON_WINDOWS();
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())
        GTEST_SKIP() << why;
    board b;
    std::vector<fixture_user> records(40, fixture_user{"Someone", "Town", "1", 10});
    write_file(b.dir / "mwork" / "USERS.DAT", testing_support::users_file(records));
    const fs::path base = testing_support::dosemu2_tmp() / ("dosemu2_" + std::to_string(::geteuid()));
    const bool made = !fs::exists(base);
    fs::create_directories(base);
    testing_support::running_program rollcall(testing_support::running_program::kind::pipe, "/bin/sh",
                                              through_shell("trap '' HUP INT", "rollcall", {"/D:mwork"}, b.dir.path()));
    ASSERT_TRUE(rollcall.wait_for("(S)top"));
    rollcall.send_signal(SIGHUP);
    rollcall.send_signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rollcall.type("s");
    const auto result = rollcall.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    if (made) fs::remove_all(base);
}

TEST(removal_on_signal, a_signal_that_ends_the_process_removes_the_file_first)
{
    SKIP_ON_WINDOWS();
    temp_dir dir;
    const std::string kept = (dir / "KEPT.$$$").string();
    const std::string temporary = (dir / "TEMP.$$$").string();
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(signal_number);
        write_file(kept, "x");
        write_file(temporary, "x");
        const pid_t pid = fork();
        if (pid == 0) {
            platform::removal_on_signal released(kept);
            released.release();  // renamed into place: no longer temporary
            platform::removal_on_signal removal(temporary);
            ::raise(signal_number);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_TRUE(fs::exists(kept));
    }
}

}  // namespace
