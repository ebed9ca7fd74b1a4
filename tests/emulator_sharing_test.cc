// Sharing USERS.DAT with a board that runs in DOSBox-X or dosemu2: the
// emulator's side is played by tests/emulator_side.cc, and each program's
// open is checked against each kind of open the board may hold, both ways.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <map>
#include <cstring>
#include <set>

#include <algorithm>
#include <csignal>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

std::string helper() { return testing_support::program("../tests/emulator_side"); }

// dosemu2's lock base of this test process (in its private stand-in for /tmp).
const fs::path dosemu2_base = testing_support::dosemu2_tmp() / ("dosemu2_" + std::to_string(getuid()));

// dosemu2's name of a file's lock folders: its real path with every / as \.
std::string dosemu2_lock_name(const fs::path& file)
{
    std::string n = fs::canonical(file).string();
    std::replace(n.begin(), n.end(), '/', '\\');
    return n;
}

// The LCK.. files in the lock folders of a file.
std::vector<fs::path> lock_files_of(const fs::path& file)
{
    const std::string n = dosemu2_lock_name(file);
    std::vector<fs::path> found;
    if (!fs::exists(dosemu2_base / "dosemu2_sh")) return found;
    for (const auto& folder : fs::directory_iterator(dosemu2_base / "dosemu2_sh")) {
        if (folder.path().filename().string().rfind(n, 0) != 0) continue;
        for (const auto& lock : fs::directory_iterator(folder.path()))
            if (lock.path().filename().string().rfind("LCK..", 0) == 0) found.push_back(lock.path());
    }
    return found;
}

// Makes the dosemu2 folder for the test when it is not there, so that the
// programs follow its convention; takes it away again afterwards.
class dosemu2_present {
public:
    dosemu2_present() : made_(!fs::exists(dosemu2_base)) { fs::create_directories(dosemu2_base); }
    ~dosemu2_present()
    {
        std::error_code ignored;
        if (made_) fs::remove_all(dosemu2_base, ignored);
    }
    dosemu2_present(const dosemu2_present&) = delete;
    dosemu2_present& operator=(const dosemu2_present&) = delete;

private:
    bool made_;
};

// A board: USERS.DAT with the caller last, drop files, BOARDSUM beside its
// configuration.
struct board {
    temp_dir dir;
    explicit board(int callers = 5)
    {
        fs::create_directories(dir / "bbs");
        fs::create_directories(dir / "out");
        std::vector<fixture_user> users(static_cast<std::size_t>(callers), fixture_user{"Someone", "Town", "1", 10});
        users.back().name = "John Smith";
        users.back().password = "Swordfish";
        write_file(dir / "USERS.DAT", testing_support::users_file(users));
        std::string sysdat(171, '\0');
        sysdat.replace(0, 5, "Board");
        write_file(dir / "SYSDAT1.DAT", sysdat);
        write_file(dir / "TRIBBS.SYS", testing_support::tribbs_sys("John Smith", "Swordfish", "20", "30"));
        write_file(dir / "DOOR.SYS", std::string("x\r\n").append(51 * 3, 'y'));
        fs::copy_file(testing_support::program("boardsum"), dir / "bbs" / "boardsum");
        write_file(dir / "bbs" / "BOARDSUM.FIL",
                   (dir / "SYSDAT1.DAT").string() + "\r\n" + (dir / "USERS.DAT").string() + "\r\n");
    }
    std::string users() const { return (dir / "USERS.DAT").string(); }

    // ROLLCALL listing the board; at its first prompt it waits with USERS.DAT open.
    std::unique_ptr<testing_support::running_program> start_rollcall() const
    {
        testing_support::run_options o;
        o.args = {"/D:" + dir.str()};
        o.cwd = dir.str();
        auto rollcall = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                           testing_support::program("rollcall"), o);
        return rollcall;
    }

    // UPLIFT run on the board to its end, for the caller on line.
    testing_support::run_result run_uplift() const
    {
        testing_support::run_options o;
        o.cwd = dir.str();
        o.input_is_null = true;
        o.args = {"/D:" + dir.str(), "/U:" + dir.str(), "/S:100"};
        return testing_support::run(testing_support::program("uplift"), o);
    }

    // Runs one of our programs on the board; true when it could open USERS.DAT.
    bool opens(const std::string& program) const
    {
        testing_support::run_options o;
        o.cwd = (dir / "out").string();
        o.input_is_null = true;
        std::string path = testing_support::program(program);
        int refused_code = 0;
        std::string refusal;
        if (program == "rollcall") {
            o.args = {"/D:" + dir.str()};
            refused_code = 1;
            refusal = "Unable to open USERS.DAT\r\n";
        } else if (program == "twinscan") {
            o.args = {"/D:" + dir.str()};
            refused_code = 20;
            refusal = "Cannot find USERS.DAT\r\n";
        } else if (program == "boardsum") {
            path = (dir / "bbs" / "boardsum").string();
            refused_code = 10;
            refusal = "Unable to open USERS.DAT.\r\n";
        } else {
            o.args = {"/D:" + dir.str(), "/U:" + dir.str(), "/S:100"};
            refused_code = 1;
            refusal = "\r\nUnable to open USERS.DAT\r\n";
        }
        const auto result = testing_support::run(path, o);
        if (result.exit_code == 0) return true;
        EXPECT_EQ(result.exit_code, refused_code) << program << ": " << result.out;
        EXPECT_NE(result.out.find(refusal), std::string::npos) << program << ": " << result.out;
        return false;
    }
};

// Stops the program (SIGSTOP) at a moment when holding(its pid) is true;
// false when no such moment was caught.
bool stop_while(testing_support::running_program& program, const std::function<bool(int)>& holding)
{
    for (int i = 0; i < 200000; ++i) {
        if (!holding(program.pid())) continue;
        program.send_signal(SIGSTOP);
        if (holding(program.pid())) return true;
        program.send_signal(SIGCONT);
    }
    return false;
}

// UPLIFT started on the board and stopped (SIGSTOP) while it holds USERS.DAT
// whole under dosemu2's rules: the file locked, the last of its lock folders
// taken and the folder it decided under let go again. Null when no such
// moment was caught.
std::unique_ptr<testing_support::running_program> uplift_stopped_holding_users_dat(const board& b)
{
    const std::string n = dosemu2_lock_name(b.users());
    const fs::path last_folder = dosemu2_base / "dosemu2_sh" / (n + ".W");
    const fs::path deciding_folder = dosemu2_base / "dosemu2_ex" / n;
    testing_support::run_options o;
    o.cwd = b.dir.str();
    o.args = {"/D:" + b.dir.str(), "/U:" + b.dir.str(), "/S:100"};
    auto uplift = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                     testing_support::program("uplift"), o);
    const auto held_whole = [&last_folder, &deciding_folder](int pid) {
        return testing_support::holds_locked_file(pid, "USERS.DAT") && fs::exists(last_folder) &&
               !fs::exists(deciding_folder);
    };
    if (!stop_while(*uplift, held_whole)) return nullptr;
    return uplift;
}

// The emulator holding USERS.DAT until it is let go.
std::unique_ptr<testing_support::running_program> board_holds(const board& b, std::vector<std::string> how)
{
    testing_support::run_options o;
    o.args = std::move(how);
    o.args.insert(o.args.begin() + 1, b.users());
    auto s =
        std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe, helper(), o);
    EXPECT_TRUE(s->wait_for("held")) << s->out();
    return s;
}

// Whether the emulator could open USERS.DAT now (and let go at once).
bool board_opens(const board& b, std::vector<std::string> how)
{
    testing_support::run_options o;
    o.args = std::move(how);
    o.args.insert(o.args.begin() + 1, b.users());
    o.input_is_null = true;
    return testing_support::run(helper(), o).exit_code == 0;
}

// The emulators' conventions are those of POSIX hosts; on Windows the board
// and the programs share files through the system's own sharing modes.
#define SKIP_ON_WINDOWS()                                                                                              \
    if (testing_support::windows_programs())                                                                           \
    GTEST_SKIP() << "dosemu2's and DOSBox-X's conventions are for POSIX hosts; on Windows the "                        \
                    "system's sharing modes hold (see the sharing tests of each program)"

struct row {
    const char* board_open;
    std::vector<std::string> how;
    bool rollcall, twinscan, boardsum, uplift;
};

TEST(emulator_sharing, our_programs_against_the_boards_opens)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    const std::vector<row> rows = {
        {"nothing", {}, true, true, true, true},
        {"DOSBox-X, deny write, read", {"dosbox", "20"}, true, true, true, false},
        {"DOSBox-X, deny all, read and write", {"dosbox", "12"}, false, false, false, false},
        // BOARDSUM (deny none, read-only) is let in beside a compatibility
        // open that does not write, though dosemu2's first rule refuses it.
        {"dosemu2, compatibility, read", {"dosemu2", "compat", "R"}, true, true, true, false},
        {"dosemu2, compatibility, read and write", {"dosemu2", "compat", "RW"}, true, true, false, false},
        // ROLLCALL and TWINSCAN (compatibility, read-only) are let in beside
        // a sharing-mode open that neither denies reading nor writes.
        {"dosemu2, deny none, read", {"dosemu2", "denynone", "R"}, true, true, true, false},
        {"dosemu2, deny none, read and write", {"dosemu2", "denynone", "RW"}, false, false, true, false},
        {"dosemu2, deny write, read", {"dosemu2", "denywrite", "R"}, true, true, true, false},
        {"dosemu2, deny read, read", {"dosemu2", "denyread", "R"}, false, false, false, false},
        {"dosemu2, exclusive", {"dosemu2", "exclusive", "RW"}, false, false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.board_open);
        board b;
        std::unique_ptr<testing_support::running_program> held;
        if (!r.how.empty()) held = board_holds(b, r.how);
        EXPECT_EQ(b.opens("rollcall"), r.rollcall);
        EXPECT_EQ(b.opens("twinscan"), r.twinscan);
        EXPECT_EQ(b.opens("boardsum"), r.boardsum);
        EXPECT_EQ(b.opens("uplift"), r.uplift);
        if (held) {
            EXPECT_EQ(held->finish().exit_code, 0);
        }
    }
}

TEST(emulator_sharing, the_board_against_rollcall_waiting_at_its_prompt)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b(30);
    const auto rollcall = b.start_rollcall();
    ASSERT_TRUE(rollcall->wait_for("(S)top"));
    // The board's reads and writes are never held up by it.
    EXPECT_TRUE(board_opens(b, {"dosemu2-io"}));
    EXPECT_TRUE(board_opens(b, {"dosbox-open", "40"}));
    EXPECT_TRUE(board_opens(b, {"dosbox-open", "42"}));
    EXPECT_TRUE(board_opens(b, {"dosemu2", "compat", "R"}));
    EXPECT_TRUE(board_opens(b, {"dosemu2", "denynone", "R"}));  // read-only beside a compatibility open
    EXPECT_TRUE(board_opens(b, {"dosemu2", "denywrite", "R"}));
    EXPECT_FALSE(board_opens(b, {"dosemu2", "denynone", "RW"}));
    EXPECT_FALSE(board_opens(b, {"dosemu2", "exclusive", "RW"}));
    rollcall->type("s");
    EXPECT_EQ(rollcall->finish().exit_code, 0);
}

TEST(emulator_sharing, the_board_against_uplift_holding_users_dat)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b(200000);
    const auto uplift = uplift_stopped_holding_users_dat(b);
    ASSERT_TRUE(uplift);
    EXPECT_TRUE(board_opens(b, {"dosemu2-io"}));
    EXPECT_FALSE(board_opens(b, {"dosbox-open", "40"}));
    EXPECT_FALSE(board_opens(b, {"dosemu2", "compat", "R"}));
    EXPECT_FALSE(board_opens(b, {"dosemu2", "denynone", "R"}));
    uplift->send_signal(SIGCONT);
    const auto result = uplift->finish();
    EXPECT_EQ(result.exit_code, 0) << result.out;
}

// A dosemu2 that ends takes its empty folders away (as the real one does):
// UPLIFT, which opens the drop files again after USERS.DAT, makes them anew
// instead of taking their absence for a refusal.
TEST(emulator_sharing, a_dosemu2_that_ended_and_took_its_empty_folders_away_is_no_refusal)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b(200000);
    const auto uplift = uplift_stopped_holding_users_dat(b);
    ASSERT_TRUE(uplift);
    ASSERT_TRUE(fs::is_empty(dosemu2_base / "dosemu2_ex"));
    fs::remove(dosemu2_base / "dosemu2_ex");
    uplift->send_signal(SIGCONT);
    const auto result = uplift->finish();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_NE(result.out.find("TRIBBS.SYS has been updated."), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("DOOR.SYS has been updated."), std::string::npos) << result.out;
}

TEST(emulator_sharing, uplift_leaves_a_record_the_board_has_locked)
{
    SKIP_ON_WINDOWS();
    board b;
    const std::string before = read_file(b.dir / "USERS.DAT");
    const std::string caller_offset = std::to_string(4 * 256);
    auto other_record = board_holds(b, {"record-lock", "0", "256"});
    EXPECT_TRUE(b.opens("uplift"));  // another record's lock is no matter
    EXPECT_EQ(other_record->finish().exit_code, 0);

    write_file(b.dir / "USERS.DAT", before);
    auto locked = board_holds(b, {"record-lock", caller_offset, "256"});
    const auto result = b.run_uplift();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("has NOT been updated"), std::string::npos) << result.out;
    EXPECT_EQ(read_file(b.dir / "USERS.DAT"), before);
    EXPECT_EQ(locked->finish().exit_code, 0);
}

TEST(emulator_sharing, the_lock_folders_are_left_as_dosemu2_expects)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    {
        board b;
        auto held = board_holds(b, {"dosemu2", "compat", "R"});
        // The readers are let in, UPLIFT is refused: both kinds of run leave
        // the folders as they found them.
        for (const char* program : {"rollcall", "twinscan", "boardsum"}) EXPECT_TRUE(b.opens(program)) << program;
        EXPECT_FALSE(b.opens("uplift"));
        EXPECT_EQ(held->finish().exit_code, 0);
        board c;
        for (const char* program : {"rollcall", "twinscan", "boardsum", "uplift"}) EXPECT_TRUE(c.opens(program));
    }
    // Every folder was taken away by the last to let go, and nothing of ours stays.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dosemu2_base)) left.push_back(entry.path().string());
    std::erase_if(left, [](const std::string& p) { return p.ends_with("/dosemu2_ex") || p.ends_with("/dosemu2_sh"); });
    EXPECT_TRUE(left.empty()) << left.front();
}

// A sysop whose board never runs in dosemu2 says so once
// (SYSOPKIT_DOSEMU2=no): a lock base left on the machine is then neither
// heeded nor added to.
TEST(emulator_sharing, a_board_not_in_dosemu2_leaves_its_lock_base_alone)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b;
    auto held = board_holds(b, {"dosemu2", "exclusive", "RW"});
    EXPECT_FALSE(b.opens("rollcall"));
    const auto folders = [] {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dosemu2_base)) found.insert(entry.path().string());
        return found;
    };
    const std::set<std::string> before = folders();
    testing_support::set_environment("SYSOPKIT_DOSEMU2", "no");
    for (const char* program : {"rollcall", "twinscan", "boardsum", "uplift"}) {
        EXPECT_TRUE(b.opens(program)) << program;
        EXPECT_EQ(folders(), before) << program;
    }
    testing_support::set_environment("SYSOPKIT_DOSEMU2", "");
    EXPECT_FALSE(b.opens("uplift"));
    held->type("\n");
    EXPECT_EQ(held->finish().exit_code, 0);
}

// Nothing in dosemu2's lock base is followed through a link: a lock folder
// that is a link to a folder elsewhere (holding a serial port's lock file,
// and one that looks stale) is neither emptied nor written into; the open
// is refused. Only LCK.. files named as a run names them are ever removed.
TEST(emulator_sharing, a_linked_lock_folder_leads_nowhere)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b;
    const temp_dir elsewhere;
    write_file(elsewhere / "LCK..ttyS0", "  4242\n");
    write_file(elsewhere / "LCK..99999_stale", "");
    const std::string n = dosemu2_lock_name(b.users());
    fs::create_directories(dosemu2_base / "dosemu2_sh");
    fs::create_directory_symlink(elsewhere.path(), dosemu2_base / "dosemu2_sh" / n);
    EXPECT_FALSE(b.opens("rollcall"));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator{}), 2);
    EXPECT_TRUE(fs::exists(elsewhere / "LCK..ttyS0"));
    EXPECT_TRUE(fs::exists(elsewhere / "LCK..99999_stale"));
    fs::remove(dosemu2_base / "dosemu2_sh" / n);
    // A real lock folder's serial-port-like file is left alone too.
    fs::create_directories(dosemu2_base / "dosemu2_sh" / n);
    write_file(dosemu2_base / "dosemu2_sh" / n / "LCK..ttyS0", "");
    EXPECT_TRUE(b.opens("rollcall"));
    EXPECT_TRUE(fs::exists(dosemu2_base / "dosemu2_sh" / n / "LCK..ttyS0"));
    fs::remove_all(dosemu2_base / "dosemu2_sh" / n);
}

TEST(emulator_sharing, a_reader_let_in_anyway_holds_only_the_open_mark)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b(30);
    auto held = board_holds(b, {"dosemu2", "denynone", "R"});
    const auto rollcall = b.start_rollcall();
    ASSERT_TRUE(rollcall->wait_for("(S)top"));
    // ROLLCALL holds the mark but no .compat: a writing sharing-mode open of
    // the board still comes in beside both.
    const std::string n = dosemu2_lock_name(b.users());
    EXPECT_TRUE(fs::exists(dosemu2_base / "dosemu2_sh" / n));
    EXPECT_FALSE(fs::exists(dosemu2_base / "dosemu2_sh" / (n + ".compat")));
    EXPECT_TRUE(board_opens(b, {"dosemu2", "denynone", "RW"}));
    rollcall->type("s");
    EXPECT_EQ(rollcall->finish().exit_code, 0);
    EXPECT_EQ(held->finish().exit_code, 0);
}

TEST(emulator_sharing, a_file_the_board_holds_open_is_neither_replaced_nor_deleted)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b;
    const auto hold = [&b](const std::string& name) {
        testing_support::run_options o;
        o.args = {"dosemu2", (b.dir / name).string(), "compat", "R"};
        auto s = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                    helper(), o);
        EXPECT_TRUE(s->wait_for("held")) << s->out();
        return s;
    };
    // UPLIFT: TRIBBS.SYS is open on the board, so it stays as it is; DOOR.SYS is replaced.
    const std::string tribbs = read_file(b.dir / "TRIBBS.SYS");
    {
        const auto held = hold("TRIBBS.SYS");
        const auto result = b.run_uplift();
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.out.find("Unable to replace TRIBBS.SYS\r\nDOOR.SYS has been updated.\r\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(read_file(b.dir / "TRIBBS.SYS"), tribbs);
        EXPECT_FALSE(fs::exists(b.dir / "TRIBBS.$$$"));
    }
    // DURATION: the stamp the board holds open is not deleted; the time is logged.
    testing_support::run_options o;
    o.cwd = b.dir.str();
    o.input_is_null = true;
    o.args = {"-START"};
    ASSERT_EQ(testing_support::run(testing_support::program("duration"), o).exit_code, 0);
    const auto held = hold("duration.tim");
    o.args = {"-END", "BBS.LOG"};
    EXPECT_EQ(testing_support::run(testing_support::program("duration"), o).exit_code, 0);
    EXPECT_TRUE(fs::exists(b.dir / "duration.tim"));
    EXPECT_NE(read_file(b.dir / "BBS.LOG").find("Elapsed Time"), std::string::npos);
}

TEST(emulator_sharing, a_file_made_where_the_board_holds_its_name_is_taken_away_again)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    // The board holds TWINSCAN.RPT in deny-none mode; the file itself is then
    // removed from the host, while the board's lock folders of that name stay.
    board b;
    write_file(b.dir / "out" / "TWINSCAN.RPT", "");
    testing_support::run_options h;
    h.args = {"dosemu2", (b.dir / "out" / "TWINSCAN.RPT").string(), "denynone", "R"};
    testing_support::running_program held(testing_support::running_program::kind::pipe, helper(), h);
    ASSERT_TRUE(held.wait_for("held"));
    fs::remove(b.dir / "out" / "TWINSCAN.RPT");
    // TWINSCAN's new report counts as a compatibility open, refused beside
    // it: the file it made goes again.
    testing_support::run_options o;
    o.args = {"/D:" + b.dir.str()};
    o.cwd = (b.dir / "out").string();
    o.input_is_null = true;
    const auto result = testing_support::run(testing_support::program("twinscan"), o);
    EXPECT_EQ(result.exit_code, 20);
    EXPECT_NE(result.out.find("Cannot open TWINSCAN.RPT in start_report_file()\r\n"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(b.dir / "out" / "TWINSCAN.RPT"));
    EXPECT_EQ(held.finish().exit_code, 0);
}

TEST(emulator_sharing, the_next_run_clears_what_killed_runs_left)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b;
    std::mt19937 random(2024);
    testing_support::run_options o;
    o.args = {"/D:" + b.dir.str(), "/U:" + b.dir.str(), "/S:100"};
    o.cwd = b.dir.str();
    for (int round = 0; round < 40; ++round) {
        testing_support::running_program uplift(testing_support::running_program::kind::pipe,
                                                testing_support::program("uplift"), o);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        uplift.send_signal(SIGKILL);
        uplift.finish();
    }
    // A half-made folder counts as left behind once it is two seconds old.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    o.input_is_null = true;
    EXPECT_EQ(testing_support::run(testing_support::program("uplift"), o).exit_code, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dosemu2_base)) left.push_back(entry.path().string());
    std::erase_if(left, [](const std::string& p) { return p.ends_with("/dosemu2_ex") || p.ends_with("/dosemu2_sh"); });
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
}

TEST(emulator_sharing, root_leaves_another_users_board_alone)
{
    SKIP_ON_WINDOWS();
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act on another user's files";
    const uid_t other = 4242;
    const fs::path their_base = testing_support::dosemu2_tmp() / ("dosemu2_" + std::to_string(other));
    if (fs::exists(their_base)) GTEST_SKIP() << their_base << " is in use";
    board b;
    fs::create_directories(their_base);
    ASSERT_EQ(chown(b.users().c_str(), other, other), 0);
    EXPECT_FALSE(b.opens("rollcall"));
    EXPECT_FALSE(b.opens("uplift"));
    // The sysop is told why, on standard error, beside the program's own words.
    {
        temp_dir errors;
        testing_support::run_options o;
        o.cwd = (b.dir / "out").string();
        o.input_is_null = true;
        o.args = {"/D:" + b.dir.str()};
        o.error_file = (errors / "stderr").string();
        const auto result = testing_support::run(testing_support::program("rollcall"), o);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(result.out.ends_with("Unable to open USERS.DAT\r\n")) << result.out;
        EXPECT_NE(read_file(errors / "stderr")
                      .find(" belongs to the dosemu2 board of user 4242; run this program as that user."),
                  std::string::npos);
    }
    fs::remove_all(their_base);
    EXPECT_TRUE(b.opens("rollcall"));  // without their emulator, nothing to respect
}

}  // namespace

namespace {

TEST(emulator_sharing, an_interrupted_program_leaves_no_lock_folders)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        board b(30);
        const auto rollcall = b.start_rollcall();
        ASSERT_TRUE(rollcall->wait_for("(S)top"));
        EXPECT_FALSE(fs::is_empty(dosemu2_base / "dosemu2_sh"));
        rollcall->send_signal(signal_number);
        EXPECT_EQ(rollcall->finish().signal, signal_number);
        EXPECT_TRUE(fs::is_empty(dosemu2_base / "dosemu2_sh")) << signal_number;
    }
}

// Killed at any moment while it takes and lets go of lock folders (TWINSCAN
// opens its report for every entry), a run leaves none behind, and no
// half-made folder either: a lock folder is taken or let go whole.
TEST(emulator_sharing, a_run_killed_at_any_moment_leaves_no_lock_folders)
{
    SKIP_ON_WINDOWS();
    dosemu2_present dosemu2;
    board b;
    std::vector<fixture_user> twins(60, fixture_user{"Someone", "Town", "555-0100", 10});
    write_file(b.dir / "USERS.DAT", testing_support::users_file(twins));
    std::mt19937 random(20261213);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testing_support::run_options o;
        o.args = {"/D:" + b.dir.str()};
        o.cwd = (b.dir / "out").string();
        testing_support::running_program twinscan(testing_support::running_program::kind::pipe,
                                                  testing_support::program("twinscan"), o);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 150)(random)));
        twinscan.send_signal(round % 2 == 0 ? SIGTERM : SIGINT);
        twinscan.finish();
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dosemu2_base)) left.push_back(entry.path().string());
        std::erase_if(left,
                      [](const std::string& p) { return p.ends_with("/dosemu2_ex") || p.ends_with("/dosemu2_sh"); });
        ASSERT_TRUE(left.empty()) << left.front();
    }
}

}  // namespace

// --- DOSBox-X, the real one and its stand-in, on one table ---------------------

namespace {

// What keeps the real DOSBox-X tests from running, or nothing.
std::string dosbox_x_missing()
{
    if (std::string missing = testing_support::dosbox_x_missing(); !missing.empty()) return missing;
    if (std::string(SYSOPKIT_HOLDER_COM).empty()) return "nasm was missing at build time, so HOLDER.COM was not made";
    return {};
}

// The board's open of USERS.DAT, held for as long as the object lives.
class board_open {
public:
    virtual ~board_open() = default;
    virtual bool held() const = 0;
};

// Inside a real DOSBox-X: HOLDER.COM opens USERS.DAT with the mode of INT 21h
// AH=3Dh and says how it went by a file; GO.TXT lets it close and end.
class dosbox_x_open : public board_open {
public:
    dosbox_x_open(const board& b, const std::string& mode) : dir_(b.dir.path())
    {
        for (const char* name : {"HELD.TXT", "REFUSED.TXT", "GO.TXT"}) fs::remove(dir_ / name);
        fs::copy_file(SYSOPKIT_HOLDER_COM, dir_ / "HOLDER.COM", fs::copy_options::overwrite_existing);
        write_file(dir_ / "DOSBOX.CNF", testing_support::dosbox_x_config(dir_, "", {"HOLDER " + mode}));
        const testing_support::run_options o = testing_support::dosbox_x_options(dir_ / "DOSBOX.CNF", dir_);
        emulator_ = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                       std::getenv("SYSOPKIT_DOSBOX_X"), o);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(dir_ / "HELD.TXT") && !fs::exists(dir_ / "REFUSED.TXT") &&
               std::chrono::steady_clock::now() < deadline)
            emulator_->wait_for("\x01", std::chrono::milliseconds(20));  // its log is read meanwhile
        held_ = fs::exists(dir_ / "HELD.TXT");
        EXPECT_TRUE(held_ || fs::exists(dir_ / "REFUSED.TXT")) << "DOSBox-X said nothing: " << emulator_->out();
    }
    ~dosbox_x_open() override
    {
        write_file(dir_ / "GO.TXT", "");
        EXPECT_EQ(emulator_->finish().exit_code, 0);
    }
    bool held() const override { return held_; }

private:
    fs::path dir_;
    std::unique_ptr<testing_support::running_program> emulator_;
    bool held_ = false;
};

// The same open played by tests/emulator_side.cc.
class stand_in_open : public board_open {
public:
    stand_in_open(const board& b, const std::string& mode)
    {
        testing_support::run_options o;
        o.args = {"dosbox", b.users(), mode};
        helper_ = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                     helper(), o);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!helper_->wait_for("held", std::chrono::milliseconds(20)) &&
               helper_->out().find("refused") == std::string::npos && std::chrono::steady_clock::now() < deadline) {}
        held_ = helper_->out().find("held") != std::string::npos;
    }
    ~stand_in_open() override { helper_->finish(); }
    bool held() const override { return held_; }

private:
    std::unique_ptr<testing_support::running_program> helper_;
    bool held_ = false;
};

using open_maker = std::function<std::unique_ptr<board_open>(const board&, const std::string&)>;

const open_maker real_dosbox_x = [](const board& b, const std::string& mode) {
    return std::make_unique<dosbox_x_open>(b, mode);
};
const open_maker stand_in = [](const board& b, const std::string& mode) {
    return std::make_unique<stand_in_open>(b, mode);
};

// Every open the board can make (sharing mode, then access, as INT 21h AH=3Dh
// takes them), and what our programs can see of it on the host: the lock
// DOSBox-X puts on its byte, if any. A write lock keeps every program out, a
// read lock keeps UPLIFT out; all else leaves no trace, and every program
// opens the file beside the board.
struct dosbox_row {
    const char* mode;
    const char* open;
    bool readers_in;  // ROLLCALL, TWINSCAN and BOARDSUM
    bool uplift_in;
    bool board_in_beside_uplift;  // the board's open while UPLIFT holds USERS.DAT
};
const dosbox_row dosbox_rows[] = {
    {"00", "compatibility, read", true, true, false}, {"01", "compatibility, write", true, true, false},
    {"02", "compatibility, both", true, true, false}, {"10", "deny all, read", true, false, false},
    {"11", "deny all, write", false, false, false},   {"12", "deny all, both", false, false, false},
    {"20", "deny write, read", true, false, false},   {"21", "deny write, write", true, true, false},
    {"22", "deny write, both", true, false, false},   {"30", "deny read, read", true, true, false},
    {"31", "deny read, write", false, false, true},   {"32", "deny read, both", false, false, false},
    {"40", "deny none, read", true, true, false},     {"41", "deny none, write", true, true, true},
    {"42", "deny none, both", true, true, false},
};

void our_programs_against_each_open(const open_maker& hold)
{
    for (const dosbox_row& row : dosbox_rows) {
        SCOPED_TRACE(std::string(row.open) + " (" + row.mode + ")");
        board b;
        const auto held = hold(b, row.mode);
        ASSERT_TRUE(held->held());
        EXPECT_EQ(b.opens("rollcall"), row.readers_in);
        EXPECT_EQ(b.opens("twinscan"), row.readers_in);
        EXPECT_EQ(b.opens("boardsum"), row.readers_in);
        EXPECT_EQ(b.opens("uplift"), row.uplift_in);
    }
}

// Whether process pid holds a lock on DOSBox-X's byte of USERS.DAT, as /proc tells.
bool holds_dosbox_byte(int pid)
{
    std::error_code ignored;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const auto& entry : fs::directory_iterator(proc + "/fd", ignored)) {
        if (fs::read_symlink(entry.path(), ignored).filename() != "USERS.DAT") continue;
        if (read_file(proc + "/fdinfo/" + entry.path().filename().string()).find(" 4294967296 ") != std::string::npos)
            return true;
    }
    return false;
}

void each_open_against_our_programs(const open_maker& open)
{
    {
        SCOPED_TRACE("beside ROLLCALL at its prompt");
        board b(30);
        const auto rollcall = b.start_rollcall();
        ASSERT_TRUE(rollcall->wait_for("(S)top"));
        for (const dosbox_row& row : dosbox_rows) EXPECT_TRUE(open(b, row.mode)->held()) << row.open;
        rollcall->type("s");
        EXPECT_EQ(rollcall->finish().exit_code, 0);
    }
    SCOPED_TRACE("beside UPLIFT holding USERS.DAT");
    board b(200000);
    testing_support::run_options o;
    o.cwd = b.dir.str();
    o.args = {"/D:" + b.dir.str(), "/U:" + b.dir.str(), "/S:100"};
    testing_support::running_program uplift(testing_support::running_program::kind::pipe,
                                            testing_support::program("uplift"), o);
    ASSERT_TRUE(stop_while(uplift, holds_dosbox_byte));
    for (const dosbox_row& row : dosbox_rows)
        EXPECT_EQ(open(b, row.mode)->held(), row.board_in_beside_uplift) << row.open;
    uplift.send_signal(SIGCONT);
    const auto result = uplift.finish();
    EXPECT_EQ(result.exit_code, 0) << result.out;
}

TEST(dosbox_x, our_programs_against_each_open_of_the_real_one)
{
    if (const std::string missing = dosbox_x_missing(); !missing.empty()) GTEST_SKIP() << missing;
    our_programs_against_each_open(real_dosbox_x);
}

TEST(dosbox_x, each_open_of_the_real_one_against_our_programs)
{
    if (const std::string missing = dosbox_x_missing(); !missing.empty()) GTEST_SKIP() << missing;
    each_open_against_our_programs(real_dosbox_x);
}

// The stand-in plays DOSBox-X in the other sharing tests: on the same table
// it must answer as the real one.
TEST(dosbox_x, the_stand_in_answers_the_same_table)
{
    SKIP_ON_WINDOWS();
    our_programs_against_each_open(stand_in);
    each_open_against_our_programs(stand_in);
}

}  // namespace

// --- The real dosemu2 ----------------------------------------------------------

namespace {

// What keeps the real dosemu2 tests from running, or nothing.
std::string real_dosemu2_missing()
{
    if (std::string missing = testing_support::dosemu2_missing(); !missing.empty()) return missing;
    if (std::string(SYSOPKIT_DOSEMU2_COM).empty()) return "nasm was missing at build time, so DOSEMU2.COM was not made";
    return {};
}

// One real dosemu2 whose shell (DOSEMU2.COM) opens a file of the board with
// a DOS open mode and holds it until let go (or, with at_once, lets go at
// once). It runs in a mount namespace of its own whose /tmp is this test
// process's private stand-in (the lock base our programs use too), with the
// board folder (when it lies under /tmp) mounted at its own path inside it,
// so that both sides name the file, and so its lock folders, alike.
class real_dosemu2 {
public:
    real_dosemu2(const fs::path& board_dir, const std::string& mode, const std::string& name, bool at_once,
                 bool own_process_numbers = false, const fs::path& drive_e = {})
            : run_(board_dir / ("dosemu2-" + std::to_string(++count_)))
    {
        const fs::path c = run_ / "c";
        fs::create_directories(c);
        fs::copy_file(SYSOPKIT_DOSEMU2_COM, c / "command.com");
        write_file(c / "MODE.TXT", mode + " E:\\" + name + "\r\n");
        if (at_once) write_file(c / "GO.TXT", "");
        testing_support::dosemu2_run run;
        run.home = run_ / "home";
        run.drive_c = c;
        run.drive_e = drive_e.empty() ? board_dir : drive_e;
        run.lock_tmp = testing_support::dosemu2_tmp();
        run.shared = board_dir;
        // With own_process_numbers it lives in a PID namespace of its own, as
        // a board in a container does: the numbers in its LCK.. files mean
        // nothing out here.
        run.own_process_numbers = own_process_numbers;
        emulator_ = std::make_unique<testing_support::running_program>(
            testing_support::running_program::kind::pipe, "/usr/bin/unshare", testing_support::dosemu2_options(run));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A "T" line only tries its opens and says so in TRIED.TXT.
        const bool trying = mode.starts_with("T");
        while (!(trying ? made(c, "DONE.TXT") : made(c, "HELD.TXT") || made(c, "REFUSED.TXT")) &&
               std::chrono::steady_clock::now() < deadline)
            emulator_->wait_for("\x01", std::chrono::milliseconds(10));  // its screen is read meanwhile
        if (trying) {
            const fs::path tried = testing_support::made_in_dosemu2(c, "TRIED.TXT");
            EXPECT_TRUE(fs::exists(tried)) << "dosemu2 said nothing: " << emulator_->out();
            if (fs::exists(tried))
                for (const char answer : read_file(tried)) tried_.push_back(answer == '1');
            finish();
            return;
        }
        held_ = made(c, "HELD.TXT");
        EXPECT_TRUE(held_ || made(c, "REFUSED.TXT")) << "dosemu2 said nothing: " << emulator_->out();
        if (at_once) finish();
    }
    ~real_dosemu2() { finish(); }
    real_dosemu2(const real_dosemu2&) = delete;
    real_dosemu2& operator=(const real_dosemu2&) = delete;

    bool held() const { return held_; }

    // One dosemu2 that tries each of the open modes in turn, letting go of
    // each at once: whether each was let in.
    static std::vector<bool> tries(const fs::path& board_dir, const std::vector<std::string>& modes,
                                   const std::string& name)
    {
        std::string line = "T";
        for (const std::string& mode : modes) line += mode;
        return real_dosemu2(board_dir, line, name, true).tried_;
    }

    // Kills dosemu2 itself (SIGKILL), as a crash or the OOM killer would, while
    // it holds the file: the process named by its LCK.. files under the lock
    // base, which it leaves behind.
    void kill_hard(const std::string& name)
    {
        std::set<int> pids;
        for (const fs::path& lock : lock_files_of(run_.parent_path() / name))
            pids.insert(std::atoi(lock.filename().string().c_str() + std::strlen("LCK..")));
        ASSERT_EQ(pids.size(), 1U);
        ASSERT_EQ(::kill(*pids.begin(), SIGKILL), 0);
        finished_ = true;
        emulator_->finish();
    }

    void finish()
    {
        if (finished_) return;
        finished_ = true;
        write_file(run_ / "c" / "GO.TXT", "");
        EXPECT_EQ(emulator_->finish().exit_code, 0) << emulator_->out();
    }

private:
    static bool made(const fs::path& dir, const std::string& name)
    {
        return fs::exists(testing_support::made_in_dosemu2(dir, name));
    }
    static inline int count_ = 0;
    fs::path run_;
    std::unique_ptr<testing_support::running_program> emulator_;
    bool held_ = false;
    bool finished_ = false;
    std::vector<bool> tried_;
};

// Every open mode of INT 21h AH=3Dh: sharing mode, then access.
const char* const dos_modes[] = {"00", "01", "02", "10", "11", "12", "20", "21",
                                 "22", "30", "31", "32", "40", "41", "42"};

const std::vector<std::string> all_dos_modes(std::begin(dos_modes), std::end(dos_modes));

// The DOS open each program's open of USERS.DAT stands for, as the README
// says: ROLLCALL and TWINSCAN read in compatibility mode, BOARDSUM reads
// denying none, UPLIFT reads and writes denying all.
struct program_open {
    const char* program;
    const char* mode;
};
const program_open program_opens[] = {{"rollcall", "00"}, {"twinscan", "00"}, {"boardsum", "40"}, {"uplift", "12"}};

}  // namespace

// The board holds USERS.DAT in each of the 15 modes; each program is let in
// exactly when a second dosemu2 making the program's own DOS open is.
TEST(real_dosemu2, our_programs_against_each_open_the_board_holds)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::map<std::string, int> let_in;
    for (const char* mode : dos_modes) {
        board b;
        real_dosemu2 board_open(b.dir.path(), mode, "USERS.DAT", false);
        ASSERT_TRUE(board_open.held()) << mode;
        std::vector<std::string> program_modes;
        for (const program_open& p : program_opens) program_modes.push_back(p.mode);
        const std::vector<bool> beside = real_dosemu2::tries(b.dir.path(), program_modes, "USERS.DAT");
        ASSERT_EQ(beside.size(), program_modes.size());
        for (std::size_t i = 0; i < std::size(program_opens); ++i) {
            const program_open& p = program_opens[i];
            SCOPED_TRACE(std::string(p.program) + " against the board's open " + mode);
            const bool dosemu2_lets_in = beside[i];
            EXPECT_EQ(b.opens(p.program), dosemu2_lets_in);
            let_in[p.program] += dosemu2_lets_in ? 1 : 0;
        }
    }
    // The table decides something: the readers are let in beside some of the
    // board's opens and kept out beside others; UPLIFT, denying all, beside none.
    for (const char* reader : {"rollcall", "twinscan", "boardsum"}) {
        EXPECT_GT(let_in[reader], 0) << reader;
        EXPECT_LT(let_in[reader], static_cast<int>(std::size(dos_modes))) << reader;
    }
    EXPECT_EQ(let_in["uplift"], 0);
}

// ROLLCALL waiting at its prompt and UPLIFT stopped while it holds USERS.DAT:
// each of the board's 15 opens is let in exactly when it is beside a dosemu2
// that holds the file with the program's own DOS open.
TEST(real_dosemu2, each_open_of_the_board_against_our_programs_holding_users_dat)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    {
        SCOPED_TRACE("beside ROLLCALL at its prompt");
        board b(30);
        std::vector<bool> beside_dosemu2;
        {
            real_dosemu2 stand_in(b.dir.path(), "00", "USERS.DAT", false);
            ASSERT_TRUE(stand_in.held());
            beside_dosemu2 = real_dosemu2::tries(b.dir.path(), all_dos_modes, "USERS.DAT");
        }
        const auto rollcall = b.start_rollcall();
        ASSERT_TRUE(rollcall->wait_for("(S)top"));
        EXPECT_EQ(real_dosemu2::tries(b.dir.path(), all_dos_modes, "USERS.DAT"), beside_dosemu2);
        rollcall->type("s");
        EXPECT_EQ(rollcall->finish().exit_code, 0);
    }
    SCOPED_TRACE("beside UPLIFT holding USERS.DAT");
    board b(200000);
    std::vector<bool> beside_dosemu2;
    {
        real_dosemu2 stand_in(b.dir.path(), "12", "USERS.DAT", false);
        ASSERT_TRUE(stand_in.held());
        beside_dosemu2 = real_dosemu2::tries(b.dir.path(), all_dos_modes, "USERS.DAT");
    }
    const auto uplift = uplift_stopped_holding_users_dat(b);
    ASSERT_TRUE(uplift);
    EXPECT_EQ(real_dosemu2::tries(b.dir.path(), all_dos_modes, "USERS.DAT"), beside_dosemu2);
    uplift->send_signal(SIGCONT);
    const auto result = uplift->finish();
    EXPECT_EQ(result.exit_code, 0) << result.out;
}

// A dosemu2 killed while it held USERS.DAT denying all leaves its lock folders
// behind: every program runs normally beside them, and the next dosemu2
// opens the file denying all, and leaves no lock of either behind.
TEST(real_dosemu2, what_a_killed_dosemu2_left_keeps_nobody_out)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    board b;
    {
        real_dosemu2 killed(b.dir.path(), "12", "USERS.DAT", false);
        ASSERT_TRUE(killed.held());
        killed.kill_hard("USERS.DAT");
    }
    ASSERT_FALSE(lock_files_of(b.dir / "USERS.DAT").empty()) << "a killed dosemu2 leaves its locks";
    for (const program_open& p : program_opens) EXPECT_TRUE(b.opens(p.program)) << p.program;
    EXPECT_TRUE(real_dosemu2(b.dir.path(), "12", "USERS.DAT", true).held());
    EXPECT_EQ(lock_files_of(b.dir / "USERS.DAT"), std::vector<fs::path>{});
}

// A live dosemu2 whose process numbers are its own (another PID namespace)
// keeps its hold: its lock files are never taken for stale ones.
TEST(real_dosemu2, a_live_dosemu2_in_another_pid_namespace_keeps_its_hold)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    board b;
    real_dosemu2 live(b.dir.path(), "12", "USERS.DAT", false, true);
    ASSERT_TRUE(live.held());
    const std::vector<fs::path> locks = lock_files_of(b.dir / "USERS.DAT");
    ASSERT_FALSE(locks.empty());
    for (const program_open& p : program_opens) EXPECT_FALSE(b.opens(p.program)) << p.program;
    for (const fs::path& lock : locks) EXPECT_TRUE(fs::exists(lock)) << lock;
    live.finish();
}

// UPLIFT killed while it holds USERS.DAT: a dosemu2 started afterwards opens
// the file denying all, as if nothing had been there.
TEST(real_dosemu2, a_dosemu2_opens_what_a_killed_uplift_held)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    board b(200000);
    {
        dosemu2_present dosemu2;
        const auto uplift = uplift_stopped_holding_users_dat(b);
        ASSERT_TRUE(uplift);
        uplift->send_signal(SIGKILL);
        EXPECT_EQ(uplift->finish().signal, SIGKILL);
    }
    EXPECT_TRUE(real_dosemu2(b.dir.path(), "12", "USERS.DAT", true).held());
}

// A file so deep in the host's folders that its lock folders' names would
// pass the host's 255 bytes: dosemu2 itself refuses to open it, and so do the
// programs while its lock base is there (a board there could not hold it).
TEST(real_dosemu2, a_file_whose_lock_folders_cannot_be_named_is_refused_by_both)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    board b;
    const std::string root = fs::canonical(b.dir.path()).string();
    // The file's host path 249 bytes long: "<folder>/USERS.DAT".
    const fs::path deep =
        fs::path(root) / std::string(120, 'a') / std::string(249 - 10 - root.size() - 1 - 120 - 1, 'b');
    fs::create_directories(deep);
    ASSERT_EQ((deep / "USERS.DAT").string().size(), 249U);
    fs::copy_file(b.dir / "USERS.DAT", deep / "USERS.DAT");
    fs::copy_file(b.dir / "TRIBBS.SYS", deep / "TRIBBS.SYS");
    const std::string users_before = read_file(deep / "USERS.DAT");
    for (const char* mode : {"00", "40", "42"})
        EXPECT_FALSE(real_dosemu2(b.dir.path(), mode, "USERS.DAT", true, false, deep).held()) << mode;
    dosemu2_present dosemu2;
    for (const char* program : {"rollcall", "uplift"}) {
        testing_support::run_options o;
        o.cwd = (b.dir / "out").string();
        o.input_is_null = true;
        o.args = {"/D:" + deep.string()};
        if (std::string(program) == "uplift") o.args = {"/D:" + deep.string(), "/U:" + deep.string(), "/S:100"};
        const auto result = testing_support::run(testing_support::program(program), o);
        // UPLIFT reads TRIBBS.SYS, as deep as USERS.DAT, first.
        const std::string refusal =
            std::string(program) == "uplift" ? "Cannot find TRIBBS.SYS." : "Unable to open USERS.DAT";
        EXPECT_EQ(result.exit_code, 1) << program << ": " << result.out;
        EXPECT_NE(result.out.find(refusal), std::string::npos) << program << ": " << result.out;
    }
    EXPECT_EQ(read_file(deep / "USERS.DAT"), users_before);
}

namespace {

// The stand-in's words for a DOS open mode "XY" (sharing mode, access).
std::vector<std::string> stand_in_words(const std::string& mode)
{
    static const char* const sharing[] = {"compat", "exclusive", "denywrite", "denyread", "denynone"};
    static const char* const access[] = {"R", "W", "RW"};
    return {"dosemu2", sharing[mode[0] - '0'], access[mode[1] - '0']};
}

// The folders (their suffixes after the file's own name, "" for that one)
// each process other than those in before holds for file.
std::map<int, std::set<std::string>> folders_by_process(const fs::path& file, const std::set<int>& before = {})
{
    std::map<int, std::set<std::string>> found;
    const std::string n = dosemu2_lock_name(file);
    for (const fs::path& lock : lock_files_of(file)) {
        const int pid = std::atoi(lock.filename().string().c_str() + std::strlen("LCK.."));
        if (!before.contains(pid)) found[pid].insert(lock.parent_path().filename().string().substr(n.size()));
    }
    return found;
}

std::set<int> processes_holding(const fs::path& file)
{
    std::set<int> pids;
    for (const auto& [pid, folders] : folders_by_process(file)) pids.insert(pid);
    return pids;
}

}  // namespace

// The stand-in plays dosemu2 wherever the real one cannot be used (without
// root, and in the tests that kill, stop or race it thousands of times): it
// must be dosemu2 to a real dosemu2, and a real dosemu2 to it. Beside each of
// the 15 opens a real dosemu2 holds, each of its opens fares as a real
// dosemu2's; each open it holds keeps a real dosemu2's opens out exactly as
// a real dosemu2 holding it does.
TEST(real_dosemu2, the_stand_in_answers_as_the_real_one)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    for (const char* held : dos_modes) {
        board b;
        std::vector<bool> beside_real;
        {
            real_dosemu2 real(b.dir.path(), held, "USERS.DAT", false);
            ASSERT_TRUE(real.held()) << held;
            beside_real = real_dosemu2::tries(b.dir.path(), all_dos_modes, "USERS.DAT");
            ASSERT_EQ(beside_real.size(), std::size(dos_modes));
            for (std::size_t i = 0; i < std::size(dos_modes); ++i)
                EXPECT_EQ(board_opens(b, stand_in_words(dos_modes[i])), beside_real[i])
                    << "the stand-in's open " << dos_modes[i] << " beside the real one holding " << held;
        }
        const auto stand_in_holds = board_holds(b, stand_in_words(held));
        EXPECT_EQ(real_dosemu2::tries(b.dir.path(), all_dos_modes, "USERS.DAT"), beside_real)
            << "the real one's opens beside the stand-in holding " << held;
        stand_in_holds->close_input();
        EXPECT_EQ(stand_in_holds->finish().exit_code, 0);
    }
}

// What an open let in beside another holds: all its folders, or, for a
// reader dosemu2 lets in anyway, only the one named after the file. The
// stand-in holds what a real dosemu2 holds, in the four cases of the latter
// and in one of the former.
TEST(real_dosemu2, the_stand_in_holds_what_the_real_one_holds)
{
    if (const std::string missing = real_dosemu2_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::pair<const char*, const char*> cells[] = {
        {"00", "20"}, {"00", "40"}, {"20", "00"}, {"40", "00"}, {"40", "20"}};
    for (const auto& [held, beside] : cells) {
        SCOPED_TRACE(std::string(beside) + " beside " + held);
        board b;
        real_dosemu2 holder(b.dir.path(), held, "USERS.DAT", false);
        ASSERT_TRUE(holder.held());
        const fs::path users = b.dir / "USERS.DAT";
        const std::set<int> before = processes_holding(users);
        std::map<int, std::set<std::string>> real_holds;
        {
            real_dosemu2 second(b.dir.path(), beside, "USERS.DAT", false);
            ASSERT_TRUE(second.held());
            real_holds = folders_by_process(users, before);
        }
        const auto stand_in = board_holds(b, stand_in_words(beside));
        const auto stand_in_holds = folders_by_process(users, before);
        ASSERT_EQ(real_holds.size(), 1U);
        ASSERT_EQ(stand_in_holds.size(), 1U);
        EXPECT_EQ(stand_in_holds.begin()->second, real_holds.begin()->second);
        stand_in->close_input();
        EXPECT_EQ(stand_in->finish().exit_code, 0);
    }
}
