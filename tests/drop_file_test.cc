// The drop files: numeric lines and the TRIBBS.SYS reader.
#include "common/drop_file.h"
#include "tests/support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::temp_dir;
using testing_support::write_file;

TEST(numeric_line_value, reads_as_the_board_writes)
{
    // Leading blanks are skipped, reading stops at the first non-digit, and the result wraps to a
    // signed 16-bit value: 70000 − 65536 = 4464, 32768 becomes −32768, and 65536 becomes 0. A sign
    // followed by a space yields 0.
    const std::vector<std::pair<std::string, int>> rows = {
        {"250", 250},     {"   250", 250},
        {"\t250", 250},   {"250X", 250},
        {"", 0},          {"no digits", 0},
        {"-5", -5},       {"+7", 7},
        {"70000", 4464},  {"-70000", -4464},
        {"32767", 32767}, {"32768", -32768},
        {"65536", 0},     {"0100", 100},
        {"- 5", 0},       {"99999999999999999999", -1},  // 10^20 is a multiple of 2^16
    };
    for (const auto& [text, value] : rows) EXPECT_EQ(common::numeric_line_value(text), value) << '"' << text << '"';
}

TEST(read_tribbs_sys, hands_back_the_name_and_the_line_asked_for)
{
    // line is the 1-based line asked for beside the name: 4 hands back the fourth line, 3 the
    // password line.
    struct row {
        const char* description;
        std::string file;
        int line;
        common::tribbs_read result;
        std::string name;
        std::string second;
    };
    const std::vector<row> rows = {
        {"CR LF lines", "1\r\njohn  Q. smith\r\nsecret\r\n250\r\n", 4, common::tribbs_read::ok, "john  Q. smith",
         "250"},
        {"the last line without a line end", "1\r\nJohn\r\npw\r\n  100", 4, common::tribbs_read::ok, "John", "  100"},
        {"bare LF line ends", "1\nJohn\npw\n100\n", 3, common::tribbs_read::ok, "John", "pw"},
        {"a Ctrl-Z ends the data", "1\r\nJohn\r\n\x1apw\r\n100\r\n", 3, common::tribbs_read::incomplete, "", ""},
        {"too short for line 4", "1\r\nJohn\r\npw\r\n", 4, common::tribbs_read::incomplete, "", ""},
        {"an empty file", "", 3, common::tribbs_read::incomplete, "", ""},
        {"a long first line keeps the numbering", std::string(120, 'x') + "\r\nJohn\r\npw\r\n", 3,
         common::tribbs_read::ok, "John", "pw"},
    };
    // Each row gets a fresh folder, so no row's file is seen by another.
    for (const row& r : rows) {
        temp_dir dir;
        write_file(dir / "tribbs.sys", r.file);
        // The "unset" markers show whether the reader wrote to either output at all.
        std::string name = "unset";
        std::string second = "unset";
        EXPECT_EQ(common::read_tribbs_sys(dir.str() + "\\", name, r.line, second), r.result) << r.description;
        // An incomplete file hands back nothing, not even the name it has.
        const bool ok = r.result == common::tribbs_read::ok;
        EXPECT_EQ(name, ok ? r.name : "unset") << r.description;
        EXPECT_EQ(second, ok ? r.second : "unset") << r.description;
    }
    temp_dir empty;
    std::string name = "unset";
    std::string second = "unset";
    // A folder with no TRIBBS.SYS in it, given without a trailing backslash, answers cannot_open
    // and leaves both outputs untouched.
    EXPECT_EQ(common::read_tribbs_sys(empty.str(), name, 4, second), common::tribbs_read::cannot_open);
    EXPECT_EQ(name + second, "unsetunset");
}

}  // namespace
