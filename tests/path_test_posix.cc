// Files on a POSIX host: DOS paths found ignoring case and through drive
// letters, another program's flock, and the mode of a new file.
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::open_for;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

class scoped_env {
public:
    scoped_env(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~scoped_env()
    {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};
std::string resolved(const std::string& dos_path)
{
    std::string host;
    return platform::resolve_path(dos_path, host) ? host : "(none)";
}
TEST(resolve_path, finds_components_ignoring_case_with_either_separator)
{
    temp_dir dir;
    fs::create_directories(dir / "Board" / "work");
    write_file(dir / "Board" / "work" / "users.dat", "x");
    const std::string base = dir.str();
    const std::string expected = (dir / "Board" / "work" / "users.dat").string();

    EXPECT_EQ(resolved(base + "/BOARD/WORK/USERS.DAT"), expected);
    EXPECT_EQ(resolved(base + "\\BOARD\\WORK\\USERS.DAT"), expected);
    EXPECT_EQ(resolved(base + "//board\\\\Work/Users.Dat"), expected);
    // A file yet to be made keeps the name it was given, in a found folder.
    EXPECT_EQ(resolved(base + "/BOARD/WORK/TWINSCAN.RPT"), (dir / "Board" / "work" / "TWINSCAN.RPT").string());
    EXPECT_EQ(resolved(""), "(none)");
    EXPECT_EQ(resolved(base + "/BOARD/"), "(none)");
}

TEST(resolve_path, exact_name_first_then_first_in_byte_order)
{
    temp_dir dir;
    for (const char* name : {"users.dat", "Users.dat", "USERS.DAT"}) write_file(dir / name, name);
    EXPECT_EQ(resolved(dir.str() + "/users.dat"), (dir / "users.dat").string());
    EXPECT_EQ(resolved(dir.str() + "/Users.dat"), (dir / "Users.dat").string());
    EXPECT_EQ(resolved(dir.str() + "/uSERS.DAT"), (dir / "USERS.DAT").string());
}

TEST(resolve_path, maps_drive_letters_through_the_environment)
{
    temp_dir dir;
    fs::create_directories(dir / "tribbs");
    scoped_env drive("DOS_DRIVE_C", dir.str());
    unsetenv("DOS_DRIVE_Q");
    EXPECT_EQ(resolved("C:\\TRIBBS\\USERS.DAT"), (dir / "tribbs" / "USERS.DAT").string());
    EXPECT_EQ(resolved("c:\\tribbs\\users.dat"), (dir / "tribbs" / "users.dat").string());
    EXPECT_EQ(resolved("C:USERS.DAT"), (dir / "USERS.DAT").string());  // bare drive: its directory
    EXPECT_EQ(resolved("C:"), "(none)");
    EXPECT_EQ(resolved("Q:\\TRIBBS\\USERS.DAT"), "(none)");  // unmapped drive
    EXPECT_FALSE(open_for("Q:\\USERS.DAT", platform::access::read_only));
}

TEST(resolve_path, a_drives_root_is_its_floor)
{
    // DOS: C:\.. is C:\. A mapped drive never leads above its folder.
    temp_dir dir;
    fs::create_directories(dir / "bbs" / "tribbs");
    scoped_env drive("DOS_DRIVE_C", (dir / "bbs").string());
    const std::string root = (dir / "bbs").string();
    const struct {
        const char* typed;
        std::string host;
    } rows[] = {
        {R"(C:\..\..\elsewhere\TRIBBS.SYS)", root + "/elsewhere/TRIBBS.SYS"},
        {R"(C:..\TRIBBS.SYS)", root + "/TRIBBS.SYS"},
        {R"(C:/../TRIBBS.SYS)", root + "/TRIBBS.SYS"},
        {R"(C:\TRIBBS\..\..\USERS.DAT)", root + "/USERS.DAT"},
        {R"(C:\TRIBBS\.\X\..\USERS.DAT)", root + "/tribbs/USERS.DAT"},
        {R"(C:\TRIBBS\..\TRIBBS\USERS.DAT)", root + "/tribbs/USERS.DAT"},
    };
    for (const auto& row : rows) EXPECT_EQ(resolved(row.typed), row.host) << row.typed;
    // Without a drive a path is the host's own, ".." and all.
    EXPECT_EQ(resolved(root + "/tribbs/../USERS.DAT"), root + "/tribbs/../USERS.DAT");
}

TEST(resolve_path, refuses_paths_longer_than_the_host_takes)
{
    temp_dir dir;
    std::string long_path = dir.str();
    while (long_path.size() <= platform::max_host_path) long_path += "/ABCDEFGHIJ";
    EXPECT_EQ(resolved(long_path), "(none)");
    EXPECT_FALSE(open_for(long_path, platform::access::write_only, true));
}
TEST(file, a_flock_held_by_another_program_is_respected)
{
    temp_dir dir;
    write_file(dir / "USERS.DAT", std::string(512, 'u'));
    platform::open_options o;
    o.sharing = platform::sharing::compatibility;
    const int fd = ::open((dir / "USERS.DAT").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(platform::file::open((dir / "USERS.DAT").string(), o));
    ::close(fd);
    EXPECT_TRUE(platform::file::open((dir / "USERS.DAT").string(), o));
}

TEST(file, a_refusal_note_comes_with_its_own_open)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a folder to another user";
    // A dosemu2 lock base that belongs to another user: opens are refused
    // with a note saying so, carried by the refused open itself.
    temp_dir dir;
    write_file(dir / "USERS.DAT", "x");
    const fs::path base = testing_support::dosemu2_tmp() / ("dosemu2_" + std::to_string(geteuid()));
    fs::create_directories(base);
    ASSERT_EQ(chown(base.c_str(), 4343, 4343), 0);
    const platform::file refused = open_for((dir / "USERS.DAT").string(), platform::access::read_only);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.refusal_note().find("belongs to another user"), std::string::npos);
    // A failure of another kind carries none, and neither does a success.
    EXPECT_EQ(open_for((dir / "MISSING.DAT").string(), platform::access::read_only).refusal_note(), "");
    fs::remove_all(base);
    const platform::file opened = open_for((dir / "USERS.DAT").string(), platform::access::read_only);
    EXPECT_TRUE(opened.is_open());
    EXPECT_EQ(opened.refusal_note(), "");
    EXPECT_EQ(refused.refusal_note().find("MISSING"), std::string::npos);
}

// A rename never puts a file in the place of what is no file: a named pipe
// (or, for root, a device such as /dev/null) stays, and the file stays where
// it was.
TEST(file, a_rename_never_replaces_a_device_or_a_pipe)
{
    temp_dir dir;
    write_file(dir / "PAGE.$$$", "page");
    ASSERT_EQ(::mkfifo((dir / "PAGE.HTML").c_str(), 0600), 0);
    EXPECT_FALSE(platform::rename_file((dir / "PAGE.$$$").string(), (dir / "PAGE.HTML").string()));
    EXPECT_TRUE(fs::is_fifo(dir / "PAGE.HTML"));
    EXPECT_EQ(read_file(dir / "PAGE.$$$"), "page");
}

TEST(file, creates_with_the_mode_asked_for)
{
    temp_dir dir;
    platform::open_options o;
    o.access = platform::access::write_only;
    o.create = true;
    o.create_mode = 0600;
    ASSERT_TRUE(platform::file::open(dir.str() + "/TWINSCAN.RPT", o));
    EXPECT_EQ(fs::status(dir / "TWINSCAN.RPT").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Everything below dosemu2's lock base: what an open of ours has left there.
std::vector<std::string> lock_base_entries(const fs::path& base)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        const std::string p = entry.path().string();
        if (!p.ends_with("/dosemu2_ex") && !p.ends_with("/dosemu2_sh")) left.push_back(p);
    }
    return left;
}

TEST(file, an_open_that_cannot_take_every_lock_folder_gives_back_those_it_took)
{
    temp_dir dir;
    write_file(dir / "USERS.DAT", "x");
    const fs::path base = testing_support::dosemu2_tmp() / ("dosemu2_" + std::to_string(geteuid()));
    fs::create_directories(base);
    // A read-and-write open takes the open mark, .noncompat, .R and .W; the
    // folder given each property in turn cannot be had.
    platform::open_options o;
    o.access = platform::access::read_write;
    o.sharing = platform::sharing::deny_none;
    for (const char* property : {"USERS.DAT", ".noncompat", ".R", ".W"}) {
        SCOPED_TRACE(property);
        const std::string refused = property;
        const platform::scoped_fault_hook hook([&refused](platform::file_op op, std::string_view path) {
            return op == platform::file_op::lock && path.find("dosemu2_sh/") != std::string_view::npos &&
                   path.ends_with(refused);
        });
        EXPECT_FALSE(platform::file::open((dir / "USERS.DAT").string(), o));
        EXPECT_EQ(lock_base_entries(base), std::vector<std::string>{});
    }
    // Without the fault the same open holds all four, and gives them back.
    {
        platform::file f = platform::file::open((dir / "USERS.DAT").string(), o);
        ASSERT_TRUE(f);
        EXPECT_EQ(lock_base_entries(base).size(), 8u);  // four folders, a lock file in each
    }
    EXPECT_EQ(lock_base_entries(base), std::vector<std::string>{});
    fs::remove_all(base);
}

}  // namespace
