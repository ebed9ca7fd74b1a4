// The argument and path helpers every program shares.
#include "common/frame.h"

#include <gtest/gtest.h>

namespace {

TEST(upcase_argument, changes_only_ascii_letters_in_place)
{
    std::string arg = "/d:c:\\tribbs";
    EXPECT_EQ(&common::upcase_argument(arg), &arg);
    EXPECT_EQ(arg, "/D:C:\\TRIBBS");

    std::string mixed = "a\x82z\x9a-{}~x";  // bytes above 127 stay as they are
    common::upcase_argument(mixed);
    EXPECT_EQ(mixed, "A\x82Z\x9a-{}~X");
}

TEST(switch_value, takes_the_text_after_the_first_colon)
{
    struct row {
        std::string argument;
        bool cut;
        std::string value;
        std::string argument_after;
    };
    const std::vector<row> rows = {
        {"/D:C:\\TRIBBS\\MWORK", false, "C:\\TRIBBS\\MWORK", "/D:C:\\TRIBBS\\MWORK"},
        {"/D:", false, "", "/D:"},
        {"/S:1234567890123456789", true, "123456789012345", "/S:123456789012345"},
        {"/S:" + std::string(40, '9'), false, std::string(40, '9'), "/S:" + std::string(40, '9')},
        {"/S:255", true, "255", "/S:255"},
        {"X:/D:C:\\BBS", false, "/D:C:\\BBS", "X:/D:C:\\BBS"},  // an earlier colon wins
        {"/T+:", true, "", "/T+:"},
    };
    for (row r : rows) {
        SCOPED_TRACE(r.argument);
        EXPECT_EQ(common::switch_value(r.argument, r.cut), r.value);
        EXPECT_EQ(r.argument, r.argument_after);
    }
}

TEST(join_dir_file, puts_one_separator_between)
{
    struct row {
        const char* directory;
        const char* path;
    };
    const row rows[] = {
        {"", "USERS.DAT"},
        {"C:\\TRIBBS", "C:\\TRIBBS\\USERS.DAT"},
        {"C:\\TRIBBS\\", "C:\\TRIBBS\\USERS.DAT"},
        {"C:", "C:\\USERS.DAT"},
        {"/SRV/BBS", "/SRV/BBS\\USERS.DAT"},
        {"/SRV/BBS/", "/SRV/BBS/USERS.DAT"},
    };
    for (const row& r : rows) EXPECT_EQ(common::join_dir_file(r.directory, "USERS.DAT"), r.path) << r.directory;
}

TEST(has_question_mark, anywhere_in_the_argument)
{
    EXPECT_TRUE(common::has_question_mark("?"));
    EXPECT_TRUE(common::has_question_mark("/D:C:\\?"));
    EXPECT_TRUE(common::has_question_mark("X?"));
    EXPECT_FALSE(common::has_question_mark("/D:C:\\BBS"));
}

}  // namespace
