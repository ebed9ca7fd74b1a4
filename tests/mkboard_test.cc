// The sample-board generator: the same seed gives the same board, and the
// board is what the programs expect to find.
#include "tests/support.h"
#include "tools/mkboard/board.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using testing_support::crlf_lines;
using testing_support::read_file;
using testing_support::temp_dir;

// Options for a board of this size and seed, with today pinned so the date is not a difference
// between two runs.
mkboard::board_options options_with(std::uint32_t callers, std::uint64_t seed)
{
    mkboard::board_options o;
    o.callers = callers;
    o.seed = seed;
    o.today = {2024, 3, 15};
    return o;
}

TEST(mkboard, the_same_seed_gives_the_same_board)
{
    temp_dir a;
    temp_dir b;
    temp_dir c;
    // An empty string from write_board is success.
    ASSERT_EQ(mkboard::write_board(a.str(), options_with(500, 7)), "");
    ASSERT_EQ(mkboard::write_board(b.str(), options_with(500, 7)), "");
    ASSERT_EQ(mkboard::write_board(c.str(), options_with(500, 8)), "");
    // Boards a and b share seed 7 and must match file for file; board c, seed 8, is only required
    // to differ in USERS.DAT.
    for (const char* name : {"USERS.DAT", "SYSDAT1.DAT", "TRIBBS.SYS", "DOOR.SYS"})
        EXPECT_EQ(read_file(a / name), read_file(b / name)) << name;
    EXPECT_NE(read_file(a / "USERS.DAT"), read_file(c / "USERS.DAT"));
    // USERS.DAT is one 256-byte record per caller: 500 callers give 128000 bytes.
    EXPECT_EQ(read_file(a / "USERS.DAT").size(), 500u * 256u);
}

TEST(mkboard, writes_the_board_files)
{
    temp_dir dir;
    const mkboard::board_options o = options_with(300, 1);
    ASSERT_EQ(mkboard::write_board(dir.str(), o), "");

    const std::string users = read_file(dir / "USERS.DAT");
    // The first record of USERS.DAT is the sysop's.
    const common::user_view sysop(reinterpret_cast<const unsigned char*>(users.data()));
    EXPECT_EQ(sysop.name(), mkboard::sysop_name);

    const std::string sysdat = read_file(dir / "SYSDAT1.DAT");
    ASSERT_GE(sysdat.size(), 171u);
    // SYSDAT1.DAT holds NUL-ended text fields: the board name at offset 0, the sysop name at 41,
    // and a MM-DD-YY start date at 82, so 84 is its first dash.
    EXPECT_EQ(std::string(sysdat.c_str()), mkboard::bbs_name);
    EXPECT_EQ(std::string(sysdat.c_str() + 41), mkboard::sysop_name);
    EXPECT_EQ(sysdat.size() > 90 ? sysdat[84] : 0, '-');  // start date MM-DD-YY at 82

    const auto config = crlf_lines(read_file(dir / "BOARDSUM.FIL"));
    // BOARDSUM.FIL has four CR LF lines: the first starts with '*', the third and fourth are the
    // full paths of SYSDAT1.DAT and USERS.DAT.
    ASSERT_EQ(config.size(), 4u);
    EXPECT_EQ(config[0][0], '*');
    EXPECT_EQ(config[2], (dir / "SYSDAT1.DAT").string());
    EXPECT_EQ(config[3], (dir / "USERS.DAT").string());

    const std::uint32_t online = mkboard::online_index(o);
    // The online caller's record starts at online * 256, while TRIBBS.SYS counts records from 1:
    // index 0 is written as "1".
    const common::user_view caller(reinterpret_cast<const unsigned char*>(users.data()) + online * 256);
    const auto tribbs = crlf_lines(read_file(dir / "TRIBBS.SYS"));
    ASSERT_EQ(tribbs.size(), 20u);
    EXPECT_EQ(tribbs[0], std::to_string(online + 1));
    EXPECT_EQ(tribbs[1], caller.name());
    EXPECT_EQ(tribbs[2], caller.password());
    EXPECT_EQ(tribbs[3], std::to_string(caller.security_level()));
    EXPECT_EQ(tribbs[6], std::to_string(caller.time_remaining()));

    const auto door = crlf_lines(read_file(dir / "DOOR.SYS"));
    // Indices 9, 14 and 18 are the 10th, 15th and 19th lines of DOOR.SYS.
    ASSERT_EQ(door.size(), 52u);
    EXPECT_EQ(door[9], caller.name());
    EXPECT_EQ(door[14], std::to_string(caller.security_level()));
    EXPECT_EQ(door[18], std::to_string(caller.time_remaining()));
}

TEST(mkboard, twins_come_only_as_often_as_asked)
{
    // Counts values already seen in an earlier caller: each repeated phone or password, or
    // repeated non-empty birth date, adds one.
    auto shared_values = [](const mkboard::board_options& o) {
        std::set<std::string> phones, passwords, births;
        int shared = 0;
        for (std::uint32_t i = 0; i < o.callers; ++i) {
            const common::user_record r = mkboard::make_user(o, i);
            const common::user_view v = r.view();
            shared += !phones.insert(std::string(v.phone())).second;
            shared += !passwords.insert(std::string(v.password())).second;
            if (!v.birth_date().empty()) shared += !births.insert(std::string(v.birth_date())).second;
        }
        return shared;
    };
    mkboard::board_options none = options_with(20000, 3);
    none.twins_per_mille = 0;
    none.birth_date_percent = 0;
    EXPECT_EQ(shared_values(none), 0);

    // 50 per mille of 20000 callers is about 1000 twins; 700 to 1300 leaves room for chance.
    mkboard::board_options some = options_with(20000, 3);
    some.twins_per_mille = 50;
    some.birth_date_percent = 0;
    const int twins = shared_values(some);
    EXPECT_GT(twins, 700);  // about 1000 expected
    EXPECT_LT(twins, 1300);
}

}  // namespace
