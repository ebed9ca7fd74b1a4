// The top-five tables, the recent-caller window and BOARDSUM.FIL's lines.
#include "boardsum/boardsum.h"
#include "reference/boardsum_count.h"
#include "tests/support.h"
#include "tools/mkboard/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using boardsum::top_five_table;

// Flattens a table to name and value pairs so that a whole ranking compares in one expectation.
std::vector<std::pair<std::string, int>> places(const top_five_table& t)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& e : t) out.emplace_back(e.name, e.value);
    return out;
}

TEST(rank_into_top_five, strict_greater_insertion_keeps_file_order_for_ties)
{
    struct row {
        const char* description;
        std::vector<int> offered;
        std::vector<std::pair<std::string, int>> expected;
    };
    // The second 70 lands after the first, because a new entry passes only entries strictly below
    // it. Unfilled places stay {"", 0}.
    const std::vector<row> rows = {
        {"50, 70, 60, 70", {50, 70, 60, 70}, {{"r2", 70}, {"r4", 70}, {"r3", 60}, {"r1", 50}, {"", 0}}},
        {"1 to 6 ascending", {1, 2, 3, 4, 5, 6}, {{"r6", 6}, {"r5", 5}, {"r4", 4}, {"r3", 3}, {"r2", 2}}},
        {"6 to 1 descending", {6, 5, 4, 3, 2, 1}, {{"r1", 6}, {"r2", 5}, {"r3", 4}, {"r4", 3}, {"r5", 2}}},
        {"zero and negative never enter", {0, -5, -32768, 3}, {{"r4", 3}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    };
    for (const row& r : rows) {
        top_five_table table;
        for (std::size_t i = 0; i < r.offered.size(); ++i)
            boardsum::rank_into_top_five(table, "r" + std::to_string(i + 1), r.offered[i]);
        EXPECT_EQ(places(table), r.expected) << r.description;
    }
    top_five_table table;
    // The return value says whether the entry took a place.
    EXPECT_EQ(boardsum::rank_into_top_five(table, "a", 1), boardsum::ranking::placed);
    EXPECT_EQ(boardsum::rank_into_top_five(table, "b", 0), boardsum::ranking::not_placed);
}

TEST(record_counter, a_call_count_with_its_top_bit_set_never_ranks_and_names_stay_whole)
{
    boardsum::board_summary summary;
    const std::string thirty(30, 'n');
    testing_support::fixture_user negative{"neg", "", "", 1};
    // 0x8001 as a 16-bit value is negative (-32767), so this caller never ranks.
    negative.call_count = static_cast<std::int16_t>(0x8001);
    testing_support::fixture_user whole{thirty, "", "", 1};
    whole.call_count = 1;
    const common::user_record a = testing_support::make_record(negative);
    const common::user_record b = testing_support::make_record(whole);
    // Each counter is new, but both add into the same summary, so the totals and tables carry over
    // between them.
    boardsum::record_counter(summary, 0).count_records(a.view().bytes(), 1);
    boardsum::record_counter(summary, 0).count_records(b.view().bytes(), 1);
    EXPECT_EQ(places(summary.top_callers)[0], std::make_pair(thirty, 1));
    // The second place stays empty, which shows the negative caller did not enter.
    EXPECT_EQ(places(summary.top_callers)[1], std::make_pair(std::string(), 0));
}

TEST(record_counter, the_sysops_record_counts_in_totals_but_not_in_rankings)
{
    boardsum::board_summary summary;
    summary.sysop_name = "Sam Sysop";
    testing_support::fixture_user sysop{"Sam Sysop", "", "", 255};
    sysop.last_call = "06-14-94";
    sysop.expert_level = 1;
    sysop.locked_out = 1;
    sysop.call_count = 900;
    sysop.files_uploaded = 5;
    // Two of these sum past 32 bits: 2 × 2147483647 = 4294967294, which wraps to -2.
    sysop.kbytes_downloaded = 2147483647;
    testing_support::fixture_user caller = sysop;
    caller.name = "sam sysop";                // case matters: not the sysop
    const std::int64_t now = 8931LL * 86400;  // 15 June 1994
    boardsum::record_counter(summary, now).count_records(testing_support::make_record(sysop).view().bytes(), 1);
    boardsum::record_counter(summary, now).count_records(testing_support::make_record(caller).view().bytes(), 1);
    // Both records count in every total. Only the name exactly equal to sysop_name is kept out of
    // the tables.
    EXPECT_EQ(summary.callers_total, 2);
    EXPECT_EQ(summary.recent_callers, 2);
    EXPECT_EQ(summary.expert_callers, 1);
    EXPECT_EQ(summary.locked_out_callers, 1);
    EXPECT_EQ(summary.files_uploaded_total, 10);
    EXPECT_EQ(summary.kbytes_downloaded_total, -2);  // 32-bit sums wrap
    EXPECT_EQ(places(summary.top_callers)[0], std::make_pair(std::string("sam sysop"), 900));
    EXPECT_EQ(places(summary.top_callers)[1], std::make_pair(std::string(), 0));
}

int within_15(const std::string& date_bytes, std::int64_t now)
{
    testing_support::fixture_user u{"x", "", "", 1};
    common::user_record r = testing_support::make_record(u);
    // Writes the eight date bytes as given, with no checks, so malformed dates reach the counter
    // unchanged.
    std::copy(date_bytes.begin(), date_bytes.end(), r.bytes.begin() + 100);  // last call date at 100
    return boardsum::called_within_days(r.view(), 15, now);
}

TEST(called_within_days, the_window_and_its_edges)
{
    // Late in the UTC day, so the window does not depend on the hour of now.
    const std::int64_t june_15_1994 = 8931LL * 86400 + 23 * 3600 + 59 * 60;  // late in the UTC day
    struct row {
        const char* description;
        std::string date;
        int expected;
    };
    const std::vector<row> rows = {
        {"today", "06-15-94", 1},
        {"15 days back", "05-31-94", 1},
        {"16 days back", "05-30-94", 0},
        {"a future date", "06-20-94", 1},
        {"year 70 is 1970", "06-15-70", 0},
        {"year 00 is 2000", "01-01-00", 1},
        {"year 69 is 2069", "01-01-69", 1},
        {"separators are not looked at", "05x31/94", 1},
        {"blanks and signs as the C library reads them", " 6-+1-94", 1},
        {"all NUL bytes: day 0 adds 65535", std::string(8, '\0'), 1},
        {"a month of 13 counts as December", "13-01-93", 0},
    };
    for (const row& r : rows) EXPECT_EQ(within_15(r.date, june_15_1994), r.expected) << r.description;

    // Day numbers one apart: 29 February and 1 March 1996, 31 December 1995 and 1 January 1996.
    const std::int64_t feb_29_1996_plus_15 = (9555LL + 15) * 86400;  // 9555 = 29 Feb 1996
    // Exactly 15 days after 29 February counts and the day before does not. One day later, 1 March
    // counts and 29 February drops out.
    EXPECT_EQ(within_15("02-29-96", feb_29_1996_plus_15), 1);
    EXPECT_EQ(within_15("02-28-96", feb_29_1996_plus_15), 0);
    EXPECT_EQ(within_15("03-01-96", feb_29_1996_plus_15 + 86400), 1);
    EXPECT_EQ(within_15("02-29-96", feb_29_1996_plus_15 + 86400), 0);
    const std::int64_t dec_31_1995_plus_15 = (9495LL + 15) * 86400;  // 9495 = 31 Dec 1995
    // The same edge across the year boundary.
    EXPECT_EQ(within_15("12-31-95", dec_31_1995_plus_15), 1);
    EXPECT_EQ(within_15("12-30-95", dec_31_1995_plus_15), 0);
    EXPECT_EQ(within_15("01-01-96", dec_31_1995_plus_15 + 86400), 1);
    EXPECT_EQ(within_15("12-31-95", dec_31_1995_plus_15 + 86400), 0);
}

TEST(parse_config, lines_name_the_two_files)
{
    struct row {
        const char* description;
        std::string text;
        std::string sysdat;
        std::string users;
    };
    // SYSDAT1.DAT is matched in upper case and USERS.DAT in upper or lower case. A line starting
    // with an asterisk is skipped, a later match replaces an earlier one, and the whole line,
    // trailing blanks included, becomes the path.
    const std::vector<row> rows = {
        {"upper-case SYSDAT1 line and lower-case users line", "C:\\TRIBBS\\SYSDAT1.DAT\nc:\\tribbs\\users.dat\n",
         "C:\\TRIBBS\\SYSDAT1.DAT", "c:\\tribbs\\users.dat"},
        {"a comment naming SYSDAT1.DAT is skipped", "*C:\\OLD\\SYSDAT1.DAT\nC:\\X\\USERS.DAT", "", "C:\\X\\USERS.DAT"},
        {"mixed case does not match", "C:\\SysDat1.Dat\nC:\\Users.Dat\n", "", ""},
        {"the later line wins", "A\\USERS.DAT\nB\\USERS.DAT\n", "", "B\\USERS.DAT"},
        {"trailing blanks are part of the path", "C:\\SYSDAT1.DAT  \n", "C:\\SYSDAT1.DAT  ", ""},
        {"one line can set both", "SYSDAT1.DAT USERS.DAT\n", "SYSDAT1.DAT USERS.DAT", "SYSDAT1.DAT USERS.DAT"},
        {"a long line is taken whole", std::string(300, 'd') + "/USERS.DAT\n", "",
         std::string(300, 'd') + "/USERS.DAT"},
    };
    for (const row& r : rows) {
        boardsum::board_config config;
        boardsum::parse_config(r.text, config);
        EXPECT_EQ(config.sysdat_path, r.sysdat) << r.description;
        EXPECT_EQ(config.users_path, r.users) << r.description;
    }
}

// Two summaries alike in every count, text and table.
void expect_same_summary(const boardsum::board_summary& a, const boardsum::board_summary& b, const std::string& what)
{
    EXPECT_EQ(a.callers_total, b.callers_total) << what;
    EXPECT_EQ(a.recent_callers, b.recent_callers) << what;
    EXPECT_EQ(a.expert_callers, b.expert_callers) << what;
    EXPECT_EQ(a.super_expert_callers, b.super_expert_callers) << what;
    EXPECT_EQ(a.locked_out_callers, b.locked_out_callers) << what;
    EXPECT_EQ(a.files_uploaded_total, b.files_uploaded_total) << what;
    EXPECT_EQ(a.kbytes_uploaded_total, b.kbytes_uploaded_total) << what;
    EXPECT_EQ(a.files_downloaded_total, b.files_downloaded_total) << what;
    EXPECT_EQ(a.kbytes_downloaded_total, b.kbytes_downloaded_total) << what;
    // Pointers to members let one loop compare all six tables place by place.
    const boardsum::top_five_table boardsum::board_summary::*tables[] = {
        &boardsum::board_summary::top_callers,         &boardsum::board_summary::top_upload_files,
        &boardsum::board_summary::top_upload_kbytes,   &boardsum::board_summary::top_download_files,
        &boardsum::board_summary::top_download_kbytes, &boardsum::board_summary::top_posters};
    for (const auto table : tables) {
        for (std::size_t k = 0; k < boardsum::top_places; ++k) {
            EXPECT_EQ((a.*table)[k].name, (b.*table)[k].name) << what;
            EXPECT_EQ((a.*table)[k].value, (b.*table)[k].value) << what;
        }
    }
}

// The pass's counter, which works out each last-call date once and takes a
// name only when a table may want it, against the straightforward count:
// generated boards (the sysop first, dates spread over half a year) and
// records of random bytes, whose dates and names are anything at all, given
// to the counter in runs of uneven length.
TEST(record_counter, counts_as_the_straightforward_count_does)
{
    mkboard::board_options options;
    options.callers = 3000;
    options.today = {2024, 6, 1};
    // Day 19875 after 1 January 1970 is 1 June 2024, the same day as options.today.
    const std::int64_t now = std::int64_t{19875} * 86400;  // 1 June 2024
    // A fixed seed gives the same random records on every run.
    std::mt19937 random(5);
    for (int board = 0; board < 3; ++board) {
        boardsum::board_summary direct;
        // Board 2 uses a 30-character sysop name.
        direct.sysop_name = board == 2 ? std::string(30, 'S') : std::string(mkboard::sysop_name);
        boardsum::board_summary fast = direct;
        std::vector<unsigned char> file;
        for (std::uint32_t i = 0; i < options.callers; ++i) {
            common::user_record record = mkboard::make_user(options, i);
            // On boards 1 and 2 every third record is random bytes. Every ninth also starts with
            // the sysop's name, so the exclusion is tried on random content.
            if (board > 0 && i % 3 == 0) {
                for (unsigned char& byte : record.bytes) byte = static_cast<unsigned char>(random());
                if (i % 9 == 0) std::copy(direct.sysop_name.begin(), direct.sysop_name.end(), record.bytes.begin());
            }
            boardsum_reference::count_record_directly(direct, record.view(), now);
            file.insert(file.end(), record.bytes.begin(), record.bytes.end());
        }
        boardsum::record_counter counter(fast, now);
        // Run lengths follow run × 3 mod 61 + 1: 1, 4, 13, 40, 60, 59, 56 and so on, so records
        // arrive in uneven runs.
        for (std::size_t done = 0, run = 1; done < options.callers; done += run, run = run * 3 % 61 + 1) {
            // The last run is cut to the records that remain.
            run = std::min<std::size_t>(run, options.callers - done);
            // Each run starts done whole records into the file's bytes.
            counter.count_records(file.data() + done * common::record_size, run);
        }
        expect_same_summary(direct, fast, "board " + std::to_string(board));
    }
}

}  // namespace
