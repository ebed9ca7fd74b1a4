// Sharing the board's files on Windows, where a board's DOS program and our
// programs meet in Windows' own sharing rule: the board's side is played by
// tests/hold_file_win32.cc, which opens with CreateFile and an access and a
// share mode (every pair a DOS open can reach Windows as), and each of our
// programs is let in or refused as Windows decides. Runs against the
// Windows build (SYSOPKIT_WINDOWS_BIN), under wine on the build machine.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

#define SKIP_UNLESS_WINDOWS()                                                                                          \
    if (!testing_support::windows_programs())                                                                          \
    GTEST_SKIP() << "Windows' sharing rule: run against the Windows build (make test-windows, "                        \
                    "make test-windows32)"

// Read and write, as Windows' access and share flags carry them.
struct rw {
    bool read;
    bool write;
    std::string word() const { return read && write ? "rw" : read ? "r" : write ? "w" : "none"; }
};

// Windows' rule, as its documentation for CreateFile states it: an open is
// let in when every access it asks is shared by the open already there, and
// it shares every access the open already there holds.
bool windows_lets_in(rw asks, rw shares, rw held_access, rw held_shares)
{
    const bool its_access_is_shared = (!asks.read || held_shares.read) && (!asks.write || held_shares.write);
    const bool it_shares_what_is_held = (!held_access.read || shares.read) && (!held_access.write || shares.write);
    return its_access_is_shared && it_shares_what_is_held;
}

// Every open the board can hold: access r, w, rw by share none, r, w, rw.
// (DOS's deny-all, deny-write, deny-read and deny-none reach Windows as share
// none, r, w and rw; compatibility mode as one of them.)
std::vector<std::pair<rw, rw>> board_opens()
{
    std::vector<std::pair<rw, rw>> opens;
    for (const rw access : {rw{true, false}, rw{false, true}, rw{true, true}})
        for (const rw share : {rw{false, false}, rw{true, false}, rw{false, true}, rw{true, true}})
            opens.emplace_back(access, share);
    return opens;
}

struct board {
    temp_dir dir;
    board()
    {
        fs::create_directories(dir / "bbs");
        fs::create_directories(dir / "out");
        std::vector<fixture_user> users(5, fixture_user{"Someone", "Town", "1", 10});
        users.back().name = "John Smith";
        users.back().password = "Swordfish";
        write_file(dir / "USERS.DAT", testing_support::users_file(users));
        std::string sysdat(171, '\0');
        sysdat.replace(0, 5, "Board");
        write_file(dir / "SYSDAT1.DAT", sysdat);
        write_file(dir / "TRIBBS.SYS", testing_support::tribbs_sys("John Smith", "Swordfish", "20", "30"));
        fs::copy_file(testing_support::program("boardsum"), dir / "bbs" / "boardsum.exe");
        write_file(dir / "bbs" / "BOARDSUM.FIL",
                   (dir / "SYSDAT1.DAT").string() + "\r\n" + (dir / "USERS.DAT").string() + "\r\n");
    }

    // The board holding a file with an access and a share mode until the
    // holder is let go.
    std::unique_ptr<testing_support::running_program> holds(const std::string& name, rw access, rw share) const
    {
        testing_support::run_options o;
        o.args = {(dir / name).string(), access.word(), share.word()};
        auto holder = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                         testing_support::windows_file_holder(), o);
        EXPECT_TRUE(holder->wait_for("held")) << holder->out();
        return holder;
    }

    // Whether the board could open the file now (letting go at once).
    bool opens(const std::string& name, rw access, rw share) const
    {
        testing_support::run_options o;
        o.args = {(dir / name).string(), access.word(), share.word(), "once"};
        o.input_is_null = true;
        const auto result = testing_support::run(testing_support::windows_file_holder(), o);
        EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.out;
        return result.exit_code == 0;
    }
};

// One of our programs on the board, how it opens the file it needs (as the
// README says for Windows), and what it says when that open is refused.
struct program_row {
    const char* name;
    const char* file;
    rw access;
    rw shares;
    int refused_code;
    const char* refusal;
};

const std::vector<program_row> programs = {
    // Compatibility mode's reads, and BOARDSUM's, deny nothing.
    {"rollcall", "USERS.DAT", {true, false}, {true, true}, 1, "Unable to open USERS.DAT\r\n"},
    {"twinscan", "USERS.DAT", {true, false}, {true, true}, 20, "Cannot find USERS.DAT\r\n"},
    {"boardsum", "USERS.DAT", {true, false}, {true, true}, 10, "Unable to open USERS.DAT.\r\n"},
    // UPLIFT rewrites the caller's record denying others reading and writing.
    {"uplift", "USERS.DAT", {true, true}, {false, false}, 1, "\r\nUnable to open USERS.DAT\r\n"},
    // GATEKEEP reads the drop file denying nothing.
    {"gatekeep", "TRIBBS.SYS", {true, false}, {true, true}, 1, "Cannot find TRIBBS.SYS.\r\n"},
};

// Runs the program on the board; true when it got its file.
bool program_opens(const board& b, const program_row& p)
{
    testing_support::run_options o;
    o.cwd = (b.dir / "out").string();
    o.input_is_null = true;
    std::string path = testing_support::program(p.name);
    const std::string name = p.name;
    if (name == "boardsum") path = (b.dir / "bbs" / "boardsum.exe").string();
    else if (name == "uplift") o.args = {"/D:" + b.dir.str(), "/U:" + b.dir.str(), "/S:100"};
    else if (name == "gatekeep") o.args = {"/D:" + b.dir.str(), "/S:10"};
    else o.args = {"/D:" + b.dir.str()};
    const auto result = testing_support::run(path, o);
    // GATEKEEP's answer for level 20 against 10 is "above" (2).
    if (result.exit_code == (name == "gatekeep" ? 2 : 0)) return true;
    EXPECT_EQ(result.exit_code, p.refused_code) << p.name << ": " << result.out;
    EXPECT_NE(result.out.find(p.refusal), std::string::npos) << p.name << ": " << result.out;
    return false;
}

TEST(windows_sharing, our_programs_against_each_open_the_board_holds)
{
    SKIP_UNLESS_WINDOWS();
    for (const auto& [access, share] : board_opens()) {
        for (const program_row& p : programs) {
            SCOPED_TRACE(std::string(p.name) + " against the board holding " + p.file + " with access " +
                         access.word() + ", sharing " + share.word());
            board b;
            const std::string users_before = read_file(b.dir / "USERS.DAT");
            bool let_in = false;
            {
                const auto holder = b.holds(p.file, access, share);
                let_in = program_opens(b, p);
                holder->close_input();
                EXPECT_EQ(holder->finish().exit_code, 0);
            }
            EXPECT_EQ(let_in, windows_lets_in(p.access, p.shares, access, share));
            // A refused UPLIFT has changed nothing.
            if (std::string(p.name) == "uplift" && !let_in) {
                EXPECT_EQ(read_file(b.dir / "USERS.DAT"), users_before);
            }
        }
    }
}

// ROLLCALL waits at its prompt with USERS.DAT open: the board's opens
// meanwhile. (The other programs hold their files only for moments, and
// wine offers no way to stop a Windows program at a known point, as the
// emulator tests on POSIX hosts do with SIGSTOP while /proc shows the file
// open; their side is the table above seen from the other end.)
TEST(windows_sharing, each_open_of_the_board_against_rollcall_waiting_at_its_prompt)
{
    SKIP_UNLESS_WINDOWS();
    board b;
    std::vector<fixture_user> users(30, fixture_user{"Someone", "Town", "1", 10});
    write_file(b.dir / "USERS.DAT", testing_support::users_file(users));
    testing_support::run_options o;
    o.args = {"/D:" + b.dir.str()};
    o.cwd = b.dir.str();
    testing_support::running_program rollcall(testing_support::running_program::kind::pipe,
                                              testing_support::program("rollcall"), o);
    // Under wine its prompt may not show until a key comes (wine cannot tell
    // whether a host pipe holds a byte), so the board waits until it finds
    // USERS.DAT held: an open that denies others reading is refused.
    bool holding = false;
    for (int i = 0; i < 200 && !holding; ++i) {
        holding = !b.opens("USERS.DAT", rw{true, false}, rw{false, false});
        if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(holding) << rollcall.out();
    const program_row& held = programs.front();
    for (const auto& [access, share] : board_opens()) {
        SCOPED_TRACE("the board opening USERS.DAT with access " + access.word() + ", sharing " + share.word());
        EXPECT_EQ(b.opens("USERS.DAT", access, share), windows_lets_in(access, share, held.access, held.shares));
    }
    rollcall.type("s");
    EXPECT_EQ(rollcall.finish().exit_code, 0);
}

}  // namespace
