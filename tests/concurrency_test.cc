// Four programs at once on one board, round after round: UPLIFT on a
// different caller each round, and BOARDSUM, TWINSCAN and ROLLCALL beside
// it. Each run succeeds or fails with its own can't-open answer; in the
// end every record is as generated or carries exactly what the successful
// UPLIFT runs reported, and no drop file is ever missing or torn.
#include "tests/support.h"
#include "tools/mkboard/board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

namespace fs = std::filesystem;
using testing_support::crlf_lines;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

constexpr std::uint32_t callers = 400;

// Reads the round count from SYSOPKIT_CONCURRENCY_ROUNDS when it is set, else 300; atoi gives 0
// for text with no leading digits, and then the loop runs no rounds. The loop condition calls this
// on every pass.
int rounds()
{
    const char* wanted = std::getenv("SYSOPKIT_CONCURRENCY_ROUNDS");
    return wanted ? std::atoi(wanted) : 300;
}

// Per program, how many runs opened USERS.DAT and how many gave their can't-open answer.
struct tally {
    int succeeded = 0;
    int refused = 0;
};

TEST(concurrency, four_programs_at_once_never_tear_a_file)
{
    if (testing_support::windows_programs())
        GTEST_SKIP() << "wine takes a good part of a second to start each program, so hundreds of rounds of four "
                        "would take far too long; the sharing itself is Windows' own";
    temp_dir dir;
    mkboard::board_options options;
    options.callers = callers;
    options.seed = 11;
    options.today = {2024, 6, 1};
    // An empty string back from write_board means the board was written; any text is the reason it
    // was not.
    ASSERT_EQ(mkboard::write_board((dir / "board").string(), options), "");
    fs::create_directories(dir / "bbs");
    fs::create_directories(dir / "bulletins");
    fs::create_directories(dir / "report");
    // BOARDSUM runs from its own copy under bbs with BOARDSUM.FIL beside it, while its working
    // folder is bulletins.
    fs::copy_file(testing_support::program("boardsum"), dir / "bbs" / "boardsum");
    fs::copy_file(dir / "board" / "BOARDSUM.FIL", dir / "bbs" / "BOARDSUM.FIL");
    // A snapshot of USERS.DAT as generated; the final check patches only the records UPLIFT
    // changed into this copy.
    const std::string generated = read_file(dir / "board" / "USERS.DAT");

    // A later successful UPLIFT on the same caller overwrites the earlier entry, so only the last
    // level and time per record are expected.
    std::map<std::uint32_t, std::pair<int, int>> expected;  // record -> level, time
    std::map<std::string, tally> tallies;
    // Starts a program on pipes and closes its input at once, so none of the four waits on
    // keyboard input; all four are running before any is finished.
    auto start = [&dir](const std::string& program, std::vector<std::string> args, const std::string& cwd) {
        testing_support::run_options o;
        o.args = std::move(args);
        o.cwd = cwd;
        auto s = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                    program, o);
        s->close_input();
        return s;
    };
    const std::string board = (dir / "board").string();
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // 37 shares no factor with 399 (3·7·19), so the rounds pass through all 399 callers before
        // any repeats; for example, round 11 gives 407 % 399 = 8, so caller 9.
        const std::uint32_t caller = 1 + static_cast<std::uint32_t>(round * 37) % (callers - 1);
        // The drop files are rewritten before each round; these strings are the baseline the files
        // are checked against afterwards.
        const std::string tribbs = mkboard::make_tribbs_sys(options, caller);
        const std::string door = mkboard::make_door_sys(options, caller);
        write_file(dir / "board" / "TRIBBS.SYS", tribbs);
        write_file(dir / "board" / "DOOR.SYS", door);
        // Level runs 10..209 and time 1..90; for example, round 250 gives level 60 and time 71.
        const int level = 10 + round % 200;
        const int time = 1 + round % 90;

        auto uplift = start(
            testing_support::program("uplift"),
            {"/D:" + board, "/U:" + board, "/S:" + std::to_string(level), "/T=:" + std::to_string(time)}, dir.str());
        auto boardsum = start((dir / "bbs" / "boardsum").string(), {}, (dir / "bulletins").string());
        auto twinscan = start(testing_support::program("twinscan"), {"/D:" + board}, (dir / "report").string());
        auto rollcall = start(testing_support::program("rollcall"), {"/D:" + board}, dir.str());

        // UPLIFT is waited on first; the other three are finished while the table below is built,
        // and all of them ran at the same time.
        const auto u = uplift->finish();
        if (u.exit_code == 0) {
            expected[caller] = {level, time};
            ++tallies["uplift"].succeeded;
            EXPECT_TRUE(u.out.ends_with(
                "has been updated.\r\nTRIBBS.SYS has been updated.\r\nDOOR.SYS has been updated.\r\n\r\n"))
                << u.out;
        } else {
            ++tallies["uplift"].refused;
            EXPECT_EQ(u.exit_code, 1);
            EXPECT_TRUE(u.out.ends_with("\r\nUnable to open USERS.DAT\r\n")) << u.out;
        }
        // Each of the other programs is paired with its own refusal exit code and the text it
        // prints when USERS.DAT cannot be opened.
        const struct {
            const char* name;
            testing_support::run_result result;
            int refused_code;
            const char* refusal;
        } others[] = {
            {"boardsum", boardsum->finish(), 10, "Unable to open USERS.DAT.\r\n"},
            {"twinscan", twinscan->finish(), 20, "Cannot find USERS.DAT\r\n"},
            {"rollcall", rollcall->finish(), 1, "Unable to open USERS.DAT\r\n"},
        };
        for (const auto& o : others) {
            if (o.result.exit_code == 0) {
                ++tallies[o.name].succeeded;
            } else {
                ++tallies[o.name].refused;
                EXPECT_EQ(o.result.exit_code, o.refused_code) << o.name;
                // The refusal text only has to appear somewhere in the output, unlike UPLIFT's,
                // which must end it.
                EXPECT_NE(o.result.out.find(o.refusal), std::string::npos) << o.name << ": " << o.result.out;
            }
        }

        // The drop files: as written before the round, or wholly rewritten.
        const auto tribbs_lines = crlf_lines(read_file(dir / "board" / "TRIBBS.SYS"));
        const auto door_lines = crlf_lines(read_file(dir / "board" / "DOOR.SYS"));
        auto expected_tribbs = crlf_lines(tribbs);
        auto expected_door = crlf_lines(door);
        if (u.exit_code == 0) {
            expected_tribbs[3] = std::to_string(level);
            expected_tribbs[6] = std::to_string(time);
            expected_door[14] = std::to_string(level);
            expected_door[17] = std::to_string(time * 60);  // seconds left follow the minutes
            expected_door[18] = std::to_string(time);
        }
        EXPECT_EQ(tribbs_lines, expected_tribbs);
        EXPECT_EQ(door_lines, expected_door);
        // No temporary drop file may remain after the round, whether UPLIFT succeeded or was
        // refused.
        EXPECT_FALSE(fs::exists(dir / "board" / "TRIBBS.$$$"));
        EXPECT_FALSE(fs::exists(dir / "board" / "DOOR.$$$"));
        // Stops at the first failing round so that one fault does not repeat for hundreds of
        // rounds.
        if (HasFailure()) break;
    }

    // Every record: as generated, or with exactly the last level and time
    // that a successful UPLIFT reported for it.
    std::string wanted = generated;
    for (const auto& [record, change] : expected) {
        // Records are 256 bytes, record n starting at n·256. Level is stored little-endian at
        // offsets 133–134 and time at 137–138; for example, level 260 becomes bytes 0x04, 0x01.
        const std::size_t at = record * 256;
        wanted[at + 133] = static_cast<char>(change.first & 0xFF);
        wanted[at + 134] = static_cast<char>((change.first >> 8) & 0xFF);
        wanted[at + 137] = static_cast<char>(change.second & 0xFF);
        wanted[at + 138] = static_cast<char>((change.second >> 8) & 0xFF);
    }
    // Comparing with == and expecting true keeps a failure from printing both whole files.
    EXPECT_EQ(read_file(dir / "board" / "USERS.DAT") == wanted, true);

    for (const auto& [name, t] : tallies) {
        // RecordProperty puts the counts into the test's XML output; printf shows them on the
        // console.
        RecordProperty(name + "_succeeded", t.succeeded);
        RecordProperty(name + "_refused", t.refused);
        std::printf("%-9s %4d succeeded, %4d refused the file\n", name.c_str(), t.succeeded, t.refused);
    }
    // If every UPLIFT had been refused, the record check would hold trivially; at least one must
    // have written.
    EXPECT_GT(tallies["uplift"].succeeded, 0);
}

}  // namespace
