// Loading a small text file in text mode and walking it line by line.
#include "common/text.h"
#include "tests/support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::temp_dir;

// Records what one call gave back: the line it filled in, and its result, 0 while more lines
// follow and -1 with the last line.
struct walked_line {
    std::string text;
    int result;
    bool operator==(const walked_line&) const = default;
};

// Lets gtest print both vectors readably when a case fails.
std::ostream& operator<<(std::ostream& os, const walked_line& l) { return os << '"' << l.text << "\" " << l.result; }

// Walks the text as every caller does: first = 1 on the first call, stop
// after the line that comes with -1.
std::vector<walked_line> walk(std::string_view text, int max)
{
    common::text_reader reader;
    std::vector<walked_line> lines;
    std::string line;
    // The cap of 1000 calls stops a reader that never returns -1 from hanging the test; that case
    // then fails the comparison instead.
    for (int counter = 1; counter < 1000; ++counter) {
        const int result = common::get_text_line(reader, text, line, max, counter == 1);
        // The line is recorded even when the result is -1, because the last line comes back with
        // -1.
        lines.push_back({line, result});
        if (result == -1) break;
    }
    return lines;
}

struct walk_case {
    const char* description;
    std::string on_disk;
    int max;
    std::vector<walked_line> expected;
};

TEST(get_text_line, walks_the_text_a_load_delivers)
{
    // With max 80, a line of 100 x's comes out as 79 characters (max - 1) with 0, then the other
    // 21 with -1.
    const std::string hundred(100, 'x');
    const std::vector<walk_case> cases = {
        {"CR LF after each line", "AB\r\nCD\r\n", 80, {{"AB", 0}, {"CD", -1}}},
        {"no CR LF after the last line", "AB\r\nCD", 80, {{"AB", 0}, {"CD", -1}}},
        {"an empty last line", "AB\r\n\r\n", 80, {{"AB", 0}, {"", -1}}},
        {"a long line is split at max - 1",
         hundred + "\r\n",
         80,
         {{hundred.substr(0, 79), 0}, {hundred.substr(79), -1}}},
        {"an empty file", "", 80, {{"", -1}}},
        {"Ctrl-Z after the last line end", "AB\r\nCD\r\n\x1a", 80, {{"AB", 0}, {"CD", -1}}},
        {"text after a Ctrl-Z is never walked", "AB\r\n\x1aJUNK\r\nMORE\r\n", 80, {{"AB", -1}}},
        {"bare LF line ends lose no line", "A\nB\nC\n", 80, {{"A", 0}, {"B", 0}, {"C", -1}}},
        {"a CR inside a line is dropped", "A\rB\r\nC\r\n", 80, {{"AB", 0}, {"C", -1}}},
        {"a line of exactly max - 1 leaves its line end for the next call",
         "ABC\r\nD\r\n",
         4,
         {{"ABC", 0}, {"", 0}, {"D", -1}}},
        {"a 127-character line with max 128, as the configuration is read",
         std::string(127, 'p') + "\r\n",
         128,
         {{std::string(127, 'p'), 0}, {"", -1}}},
    };
    temp_dir dir;
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.description);
        testing_support::write_file(dir / "T.TXT", c.on_disk);
        common::loaded_text loaded;
        ASSERT_EQ(common::load_text_file((dir / "T.TXT").string(), loaded), common::load_result::ok);
        // disk_length counts every byte on disk, CRs and any Ctrl-Z and what follows it included,
        // even though the walk stops at Ctrl-Z.
        EXPECT_EQ(loaded.disk_length, static_cast<std::int64_t>(c.on_disk.size()));
        EXPECT_EQ(walk(loaded.text(), c.max), c.expected);
    }
}

TEST(get_text_line, a_new_walk_starts_over_and_the_state_is_the_readers)
{
    common::text_reader reader;
    std::string line;
    // first = true starts again on new text while the same reader is reused. The third call then
    // goes on in "X\nY\n" from the reader's position, which shows the position belongs to the
    // reader and is not taken from the text passed in.
    EXPECT_EQ(common::get_text_line(reader, "A\nB\n", line, 80, true), 0);
    EXPECT_EQ(line, "A");
    EXPECT_EQ(common::get_text_line(reader, "X\nY\n", line, 80, true), 0);
    EXPECT_EQ(line, "X");
    EXPECT_EQ(common::get_text_line(reader, "X\nY\n", line, 80, false), -1);
    EXPECT_EQ(line, "Y");
}

TEST(load_text_file, reports_a_missing_file)
{
    temp_dir dir;
    common::loaded_text loaded;
    EXPECT_EQ(common::load_text_file((dir / "NONE.SYS").string(), loaded), common::load_result::cannot_open);
}

}  // namespace
