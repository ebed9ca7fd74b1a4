// Files with DOS manners, on any host: the read-only attribute, sharing
// modes among our own opens, text mode and the fault seam.
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using testing_support::open_for;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

TEST(file, creating_over_a_name_in_another_case_writes_that_file)
{
    temp_dir dir;
    write_file(dir / "tribbs.sys", "old contents");
    {
        platform::file f = open_for(dir.str() + "/TRIBBS.SYS", platform::access::write_only, true, true);
        ASSERT_TRUE(f);
        EXPECT_EQ(f.write("new"), 3);
    }
    EXPECT_EQ(read_file(dir / "tribbs.sys"), "new");
    // Exactly one entry left in the folder shows the upper-case open wrote into the existing
    // lower-case file instead of creating a second file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Only a run as the superuser (as CI runs the tests) shows the rule at work:
// the system alone would let root write, truncate, delete and replace such a
// file. Run as another user, the system refuses as well and the test proves
// less; it says which run it was.
TEST(file, read_only_files_refuse_every_change_even_to_the_superuser)
{
    if (!testing_support::superuser())
        std::cout << "Not run as the superuser: the system refuses these changes by itself here.\n";
    temp_dir dir;
    write_file(dir / "DOOR.SYS", "keep me");
    write_file(dir / "DOOR.$$$", "replacement");
    // Clearing every write bit makes the file read-only to the system, so each change below must
    // be refused by the rule even when the run has root's rights.
    fs::permissions(dir / "DOOR.SYS", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string path = dir.str() + "/DOOR.SYS";

    EXPECT_TRUE(platform::is_read_only(path));
    EXPECT_FALSE(open_for(path, platform::access::write_only));
    EXPECT_FALSE(open_for(path, platform::access::read_write));
    EXPECT_FALSE(open_for(path, platform::access::write_only, true, true));
    EXPECT_FALSE(platform::remove_file(path));
    // Replacing the read-only file by a rename is refused as well, so DOOR.$$$ must still exist
    // afterwards, as checked two lines on.
    EXPECT_FALSE(platform::rename_file(dir.str() + "/DOOR.$$$", path));
    EXPECT_EQ(read_file(dir / "DOOR.SYS"), "keep me");
    EXPECT_TRUE(fs::exists(dir / "DOOR.$$$"));
    EXPECT_TRUE(open_for(path, platform::access::read_only));  // reading is allowed
}

TEST(file, rename_replaces_the_target_and_remove_deletes)
{
    temp_dir dir;
    write_file(dir / "door.sys", "old");
    write_file(dir / "DOOR.$$$", "new");
    // The backslash paths are expected to name the same files as the slash paths used below, and
    // the upper-case target to replace the lower-case door.sys.
    ASSERT_TRUE(platform::rename_file(dir.str() + "\\DOOR.$$$", dir.str() + "\\DOOR.SYS"));
    EXPECT_EQ(read_file(dir / "door.sys"), "new");
    EXPECT_FALSE(fs::exists(dir / "DOOR.$$$"));
    ASSERT_TRUE(platform::remove_file(dir.str() + "/DOOR.SYS"));
    EXPECT_FALSE(fs::exists(dir / "door.sys"));
    // Removing a file that is already gone reports failure.
    EXPECT_FALSE(platform::remove_file(dir.str() + "/DOOR.SYS"));
}
TEST(file, an_exclusive_open_keeps_every_other_open_out_and_shared_ones_meet)
{
    temp_dir dir;
    write_file(dir / "USERS.DAT", std::string(512, 'u'));
    const std::string path = dir.str() + "/USERS.DAT";
    auto open_shared = [&path](platform::sharing s, platform::access a) {
        platform::open_options o;
        o.access = a;
        o.sharing = s;
        return platform::file::open(path, o);
    };
    {
        // While this deny-read-write open is held, compatibility, deny-none and another exclusive
        // open are all refused; leaving the block closes it.
        platform::file exclusive = open_shared(platform::sharing::deny_read_write, platform::access::read_write);
        ASSERT_TRUE(exclusive);
        EXPECT_FALSE(open_shared(platform::sharing::compatibility, platform::access::read_only));
        EXPECT_FALSE(open_shared(platform::sharing::deny_none, platform::access::read_only));
        EXPECT_FALSE(open_shared(platform::sharing::deny_read_write, platform::access::read_write));
    }
    // A deny-none read-write open and a compatibility read-only open are let in together, yet
    // between them they still keep an exclusive open out until both are closed.
    platform::file first = open_shared(platform::sharing::deny_none, platform::access::read_write);
    platform::file second = open_shared(platform::sharing::compatibility, platform::access::read_only);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(open_shared(platform::sharing::deny_read_write, platform::access::read_write));
    EXPECT_TRUE(second.close());
    EXPECT_TRUE(first.close());
    EXPECT_TRUE(open_shared(platform::sharing::deny_read_write, platform::access::read_write));
}

TEST(file, text_mode_writes_cr_lf_and_reads_without_cr_up_to_ctrl_z)
{
    temp_dir dir;
    {
        platform::open_options o;
        o.access = platform::access::write_only;
        o.create = true;
        o.truncate = true;
        o.text = true;
        platform::file f = platform::file::open(dir.str() + "/T.TXT", o);
        ASSERT_TRUE(f);
        // write counts the 5 characters it was given, not the 8 bytes stored once each newline
        // becomes CR LF.
        EXPECT_EQ(f.write("A\nB\n\n"), 5);
    }
    EXPECT_EQ(read_file(dir / "T.TXT"), "A\r\nB\r\n\r\n");

    // Nine bytes: A, CR, LF, B, CR, Ctrl-Z, CR, LF, C. A text read yields "A\nB", 3 characters,
    // dropping the CR pairs and stopping at Ctrl-Z, so the next read returns 0 while length still
    // reports all 9 bytes.
    write_file(dir / "T.TXT", "A\r\nB\r\x1a\r\nC");
    platform::open_options o;
    o.text = true;
    platform::file f = platform::file::open(dir.str() + "/T.TXT", o);
    ASSERT_TRUE(f);
    EXPECT_EQ(f.length(), 9);
    char buffer[16] = {};
    EXPECT_EQ(f.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "A\nB");
    EXPECT_EQ(f.read(buffer, sizeof buffer), 0);
}
TEST(fault_seam, fails_the_chosen_operation_once)
{
    temp_dir dir;
    write_file(dir / "F", "0123456789");
    const std::string path = dir.str() + "/F";
    {
        // A countdown of 2 lets the first open through and fails the second, and the third
        // succeeds again, so the fault fires only once.
        platform::fault_countdown fault(platform::file_op::open, 2);
        EXPECT_TRUE(open_for(path, platform::access::read_only));
        EXPECT_FALSE(open_for(path, platform::access::read_only));
        EXPECT_TRUE(open_for(path, platform::access::read_only));
        EXPECT_TRUE(fault.fired());
    }
    platform::file f = open_for(path, platform::access::read_write);
    ASSERT_TRUE(f);
    char buffer[4];
    struct op_case {
        platform::file_op op;
        std::function<bool()> succeeds;
    };
    // Each case runs under a countdown of 1, so its first call fails and the retry succeeds; the
    // writes land inside the file, so stat must still see 10 bytes.
    const std::vector<op_case> cases = {
        {platform::file_op::read, [&] { return f.read(buffer, 4) >= 0; }},
        {platform::file_op::write, [&] { return f.write("ab") == 2; }},
        {platform::file_op::seek, [&] { return f.seek_set(0) == 0; }},
        {platform::file_op::sync, [&] { return f.sync(); }},
        {platform::file_op::stat, [&] { return f.length() == 10; }},
    };
    for (const op_case& c : cases) {
        platform::fault_countdown fault(c.op, 1);
        EXPECT_FALSE(c.succeeds()) << static_cast<int>(c.op);
        EXPECT_TRUE(c.succeeds()) << static_cast<int>(c.op);
    }
    {
        // A lock that cannot be had refuses the open, and a record write.
        platform::fault_countdown fault(platform::file_op::lock, 1);
        EXPECT_FALSE(open_for(path, platform::access::read_only));
        EXPECT_TRUE(open_for(path, platform::access::read_only));
    }
    {
        platform::fault_countdown fault(platform::file_op::lock, 1);
        // write_guarded returns -1 when its lock cannot be had, and the 2 bytes written on the
        // retry.
        EXPECT_EQ(f.write_guarded("ab", 2), -1);
        EXPECT_EQ(f.write_guarded("ab", 2), 2);
    }
    {
        // A failed close still lets the file go.
        platform::fault_countdown fault(platform::file_op::close, 1);
        EXPECT_FALSE(f.close());
        // The handle is dropped even though close failed, so closing again reports success.
        EXPECT_FALSE(f.is_open());
        EXPECT_TRUE(f.close());
    }
    write_file(dir / "G", "g");
    {
        platform::fault_countdown fault(platform::file_op::rename, 1);
        // The refused rename leaves G in place, which the exists check at the end relies on.
        EXPECT_FALSE(platform::rename_file(dir.str() + "/G", dir.str() + "/H"));
    }
    {
        // With the third argument set, both removes are expected to fail, unlike the single
        // failures above, and G survives.
        platform::fault_countdown fault(platform::file_op::remove, 1, true);
        EXPECT_FALSE(platform::remove_file(dir.str() + "/G"));
        EXPECT_FALSE(platform::remove_file(dir.str() + "/G"));
    }
    EXPECT_TRUE(fs::exists(dir / "G"));
}

TEST(file, a_folder_is_never_opened_as_a_file)
{
    temp_dir dir;
    // A folder carrying a file's name must be refused by every kind of open, including create and
    // fresh ones, and must be left standing as a folder.
    fs::create_directories(dir / "USERS.DAT");
    const std::string path = dir.str() + "/USERS.DAT";
    EXPECT_FALSE(open_for(path, platform::access::read_only));
    EXPECT_FALSE(open_for(path, platform::access::read_write));
    EXPECT_FALSE(open_for(path, platform::access::write_only, true, true));
    platform::open_options fresh;
    fresh.access = platform::access::write_only;
    fresh.fresh = true;
    EXPECT_FALSE(platform::file::open(path, fresh));
    EXPECT_TRUE(fs::is_directory(dir / "USERS.DAT"));
}

}  // namespace
