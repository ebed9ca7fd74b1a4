// The argument and path helpers every program shares.
#include "common/frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// upcase_argument changes the string it is given and returns that same object, as the address
// comparison checks; only ASCII a to z change, so backslashes, colons and punctuation such as {}~
// keep their bytes.
TEST(upcase_argument, changes_only_ascii_letters_in_place)
{
    std::string arg = "/d:c:\\tribbs";
    EXPECT_EQ(&common::upcase_argument(arg), &arg);
    EXPECT_EQ(arg, "/D:C:\\TRIBBS");

    std::string mixed = "a\x82z\x9a-{}~x";  // bytes above 127 stay as they are
    common::upcase_argument(mixed);
    EXPECT_EQ(mixed, "A\x82Z\x9a-{}~X");
}

// switch_value returns everything after the argument's first colon. With cut set, both the value
// and the argument itself are shortened to 15 characters, so 19 digits become 123456789012345;
// without it, even 40 digits pass whole and the argument is untouched.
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
    // Each row is copied so switch_value can write the shortened switch back into it, which
    // argument_after then checks.
    for (row r : rows) {
        SCOPED_TRACE(r.argument);
        EXPECT_EQ(common::switch_value(r.argument, r.cut), r.value);
        EXPECT_EQ(r.argument, r.argument_after);
    }
}

// A separator is added only when the directory is neither empty nor ends in a slash or backslash,
// and the one added is a backslash even after a forward-slash path: C: gives C:\USERS.DAT,
// /SRV/BBS gives /SRV/BBS\USERS.DAT.
TEST(join_dir_file, puts_one_separator_between)
{
    struct row {
        const char* directory;
        const char* path;
    };
    const row rows[] = {
        {"", "USERS.DAT"},       {"C:\\TRIBBS", "C:\\TRIBBS\\USERS.DAT"}, {"C:\\TRIBBS\\", "C:\\TRIBBS\\USERS.DAT"},
        {"C:", "C:\\USERS.DAT"}, {"/SRV/BBS", "/SRV/BBS\\USERS.DAT"},     {"/SRV/BBS/", "/SRV/BBS/USERS.DAT"},
    };
    for (const row& r : rows) EXPECT_EQ(common::join_dir_file(r.directory, "USERS.DAT"), r.path) << r.directory;
}

// Any question mark counts, not only a lone one, so X? asks for help.
TEST(has_question_mark, anywhere_in_the_argument)
{
    EXPECT_TRUE(common::has_question_mark("?"));
    EXPECT_TRUE(common::has_question_mark("/D:C:\\?"));
    EXPECT_TRUE(common::has_question_mark("X?"));
    EXPECT_FALSE(common::has_question_mark("/D:C:\\BBS"));
}

// One description of each shape the tools have, and command lines that
// reach each outcome of the reading, in the order it decides them.
TEST(read_command_line, decides_in_the_order_of_count_then_each_argument_then_required)
{
    using common::command_line_outcome;
    // Values come back in this table's order. /S: is cut to 15 characters, and /T=: and /T+: share
    // group 1, so naming both, or either twice, is a conflict.
    static constexpr common::switch_rule switches[] = {
        {.key = "/D:", .required = true},
        {.key = "/S:", .cut = true, .required = true},
        {.key = "/T=:", .cut = true, .group = 1},
        {.key = "/T+:", .cut = true, .group = 1},
    };
    // Counts leave out the first argument, the program's name: with fewest_arguments 1, x alone is
    // too few, and with most_arguments 2, x a b c is too many.
    constexpr common::tool_description with_switches = {.fewest_arguments = 1, .switches = switches};
    static constexpr common::switch_rule optional_directory[] = {{.key = "/D:"}};
    // With unknown_refused off, junk is passed over, and with no required switch the name alone
    // yields values with /D: absent.
    constexpr common::tool_description lenient = {.switches = optional_directory, .unknown_refused = false};
    static constexpr std::string_view help_words[] = {"-H"};
    // Only the first argument is checked for a question mark here; -h still matches the help word
    // -H although this tool does not upcase its arguments.
    constexpr common::tool_description positional = {
        .fewest_arguments = 2, .question_arguments = 1, .help_words = help_words, .upcase = false};
    // question_in_name lets the program's own name, such as what?, ask for help.
    constexpr common::tool_description name_too = {.most_arguments = 2, .question_in_name = true};
    struct row {
        const common::tool_description* tool;
        std::vector<std::string> args;
        command_line_outcome outcome;
        std::vector<std::optional<std::string>> values;  ///< checked when values
    };
    const std::string long_level(20, '9');
    // Arguments are read left to right, so whichever of /X, ? or a repeated group switch comes
    // first decides the outcome, and required switches are checked only after all of them; of two
    // /D: the later wins. In A/S:/D:Q the /D: rule comes first in the table and the value starts
    // after the first colon, giving /D:Q.
    const std::vector<row> rows = {
        {&with_switches, {"x"}, command_line_outcome::wrong_count, {}},
        {&with_switches,
         {"x", "/d:c:\\bbs", "/s:100"},
         command_line_outcome::values,
         {"C:\\BBS", "100", std::nullopt, std::nullopt}},
        // A key is found anywhere in an argument; the first rule that matches takes it.
        {&with_switches,
         {"x", "A/S:/D:Q", "/S:" + long_level},
         command_line_outcome::values,
         {"/D:Q", std::string(15, '9'), std::nullopt, std::nullopt}},
        {&with_switches, {"x", "/D:.", "/X", "?"}, command_line_outcome::unknown_switch, {}},
        {&with_switches, {"x", "/D:?", "/X"}, command_line_outcome::question, {}},
        {&with_switches, {"x", "/D:.", "/S:1", "/T=:5", "/T+:5", "?"}, command_line_outcome::conflict, {}},
        {&with_switches, {"x", "/D:.", "/S:1", "/T+:5", "/T+:6"}, command_line_outcome::conflict, {}},
        {&with_switches, {"x", "/D:.", "/T+:5"}, command_line_outcome::missing, {}},
        {&with_switches,
         {"x", "/S:1", "/D:a", "/D:b"},
         command_line_outcome::values,
         {"B", "1", std::nullopt, std::nullopt}},
        {&lenient, {"x"}, command_line_outcome::values, {std::nullopt}},
        {&lenient, {"x", "junk", "/d:here"}, command_line_outcome::values, {"HERE"}},
        {&positional, {"x", "one"}, command_line_outcome::wrong_count, {}},
        {&positional, {"x", "-h", "two"}, command_line_outcome::question, {}},
        {&positional, {"x", "one", "?"}, command_line_outcome::values, {}},  // only the first may ask
        {&name_too, {"what?", "-START"}, command_line_outcome::question, {}},
        {&name_too, {"x", "a", "b", "c"}, command_line_outcome::wrong_count, {}},
    };
    for (const row& r : rows) {
        std::string line;
        for (const std::string& a : r.args) line += a + " ";
        SCOPED_TRACE(line);
        const common::command_line read = common::read_command_line(*r.tool, r.args);
        EXPECT_EQ(read.outcome, r.outcome);
        if (r.outcome == command_line_outcome::values) {
            EXPECT_EQ(read.values, r.values);
        }
    }
    // Arguments are read in upper case unless the tool says otherwise; the
    // caller's own are left as they are.
    const std::vector<std::string> typed = {"x", "one", "two"};
    // positional sets upcase to false; name_too keeps the default and returns upcased copies while
    // typed itself stays as typed.
    EXPECT_EQ(common::read_command_line(positional, typed).arguments, typed);
    EXPECT_EQ(common::read_command_line(name_too, typed).arguments, (std::vector<std::string>{"X", "ONE", "TWO"}));
}

}  // namespace
