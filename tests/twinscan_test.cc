// TWINSCAN in this process: the pair rule, the report's layout, and the
// indexed scan against the pairwise reference on many boards.
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support.h"
#include "reference/twinscan_pairwise.h"
#include "tools/mkboard/board.h"
#include "twinscan/twinscan.h"

#include <gtest/gtest.h>

#include <random>

namespace {

namespace fs = std::filesystem;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::crlf;
using testing_support::temp_dir;
using testing_support::write_file;

fixture_user caller(const std::string& phone, const std::string& password, const std::string& birth)
{
    fixture_user u{"someone", "town", phone, 10};
    u.password = password;
    u.birth_date = birth;
    return u;
}

TEST(pair_matches, the_first_equal_field_decides)
{
    struct row {
        const char* description;
        fixture_user a;
        fixture_user b;
        bool matches;
    };
    const std::vector<row> rows = {
        {"equal phone", caller("555-0100", "A", "01-01-70"), caller("555-0100", "B", "02-02-70"), true},
        {"equal empty phone, equal passwords", caller("", "PW", "01-01-70"), caller("", "PW", "01-01-70"), false},
        {"different phones, equal passwords", caller("555-0100", "PW", "01-01-70"), caller("555-0199", "PW", "x"),
         true},
        {"equal empty passwords, equal birth dates", caller("1", "", "01-01-70"), caller("2", "", "01-01-70"), false},
        {"birth date alone", caller("1", "A", "01-01-70"), caller("2", "B", "01-01-70"), true},
        {"empty birth dates", caller("1", "A", ""), caller("2", "B", ""), false},
        {"passwords differing in case", caller("1", "secret", ""), caller("2", "SECRET", ""), false},
        {"a dash in one phone", caller("5550100", "A", ""), caller("555-0100", "B", ""), false},
        {"nothing shared", caller("1", "A", "x"), caller("2", "B", "y"), false},
    };
    for (const row& r : rows) {
        const common::user_record a = testing_support::make_record(r.a);
        const common::user_record b = testing_support::make_record(r.b);
        EXPECT_EQ(twinscan::pair_matches(a.view(), b.view()), r.matches) << r.description;
    }
}

// The head of a report made at 09:07:03 on 5 March 1994.
const std::string head_at_0907 = crlf(
    "===================  TWINSCAN REPORT OF MATCHING DATA FIELDS  ===================\n\n"
    "          Created: 03/05/1994 at 09:07:03 \n" +
    std::string(81, '-') + "\n" +
    "         Fields compared:  Phone Number, Birth Date, and Password.\n\n"
    "USER NAME                      CITY, ST                       PHONE        BIRTHDAY PASSWORD        SEC LEVEL\n"
    "------------------------------ ------------------------------ ------------ -------- --------------- ---------\n");
const std::string end_line = "< < End of Report > >\r\n";
const std::string spacer = std::string(109, ' ') + "\r\n";

platform::local_time at_0907() { return {1994, 3, 5, 9, 7, 3}; }

using testing_support::report_line;

TEST(twinscan_report, two_pairs_sharing_a_record)
{
    temp_dir dir;
    fixture_user first{"Abcdefghijklmnopqrstuvwxyz0123", "springfield, il", "555-555-0100", -1};
    first.password = "sEcReT";
    first.birth_date = "07-04-76";
    fixture_user second{"jane doe", "Boise, ID", "555-555-0100", 20};
    second.password = "other";
    second.birth_date = "";
    fixture_user third{"Max Mustermann", "\x81lm", "208-555-0111", 32767};
    third.password = "sEcReT";
    third.birth_date = "12-31-99";
    write_file(dir / "USERS.DAT", testing_support::users_file({first, second, third}));

    const auto run = testing_support::run_in_folder(dir.path(), [&dir] {
        platform::file file = platform::file::open((dir / "USERS.DAT").string(), {});
        twinscan::users_file users(file);
        twinscan::report_log report;
        EXPECT_EQ(twinscan::start_report_file(at_0907()), 0);
        const int code = twinscan::indexed_scan(users, report, 3);
        EXPECT_EQ(twinscan::end_report_file(), 0);
        return code;
    });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "...");
    const std::string a =
        report_line("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "SPRINGFIELD, IL", "555-555-0100", "07-04-76", "SECRET", "-1");
    const std::string b = report_line("JANE DOE", "BOISE, ID", "555-555-0100", "", "OTHER", "20");
    const std::string c = report_line("MAX MUSTERMANN", "\x81LM", "208-555-0111", "12-31-99", "SECRET", "32767");
    EXPECT_EQ(read_file(dir / "TWINSCAN.RPT"), head_at_0907 + a + b + spacer + a + c + spacer + end_line);
}

TEST(twinscan_report, a_scan_without_pairs_gives_head_and_end_line)
{
    temp_dir dir;
    const auto run = testing_support::run_in_folder(dir.path(), [] {
        EXPECT_EQ(twinscan::start_report_file(at_0907()), 0);
        return twinscan::end_report_file();
    });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(read_file(dir / "TWINSCAN.RPT"), head_at_0907 + end_line);
    if (testing_support::permission_bits()) {
        EXPECT_EQ(fs::status(dir / "TWINSCAN.RPT").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// The report lists passwords: an entry goes only into the report this run
// made. A file another user put in its place between entries (a folder
// others may write) gets nothing; the entry fails with its message.
TEST(twinscan_report, entries_go_only_into_the_report_this_run_made)
{
    temp_dir dir;
    const common::user_record r = testing_support::make_record(caller("1", "A", ""));
    const auto run = testing_support::run_in_folder(dir.path(), [&dir, &r] {
        EXPECT_EQ(twinscan::start_report_file(at_0907()), 0);
        EXPECT_EQ(twinscan::log_caller(r.view(), r.view()), 0);
        write_file(dir / "SWAPPED", "someone else's file\n");
        fs::rename(dir / "SWAPPED", dir / "TWINSCAN.RPT");
        EXPECT_EQ(twinscan::log_caller(r.view(), r.view()), 20);
        EXPECT_EQ(twinscan::end_report_file(), 20);
        return 0;
    });
    EXPECT_EQ(run.out, "Unable to open TWINSCAN.RPT to append in log_caller()\r\n"
                       "Cannot open TWINSCAN.RPT in end_report_file()\r\n");
    EXPECT_EQ(read_file(dir / "TWINSCAN.RPT"), "someone else's file\n");
}

TEST(twinscan_report, failures_are_reported_with_their_codes)
{
    temp_dir dir;
    const fixture_user u = caller("1", "A", "");
    const common::user_record r = testing_support::make_record(u);
    const auto run = testing_support::run_in_folder(dir.path(), [&r] {
        EXPECT_EQ(twinscan::log_caller(r.view(), r.view()), 20);  // no report yet
        EXPECT_EQ(twinscan::end_report_file(), 20);
        {
            platform::fault_countdown fault(platform::file_op::write, 3);
            EXPECT_EQ(twinscan::start_report_file(at_0907()), 40);
        }
        {
            platform::fault_countdown fault(platform::file_op::write, 2);
            EXPECT_EQ(twinscan::log_caller(r.view(), r.view()), 40);
        }
        {
            platform::fault_countdown fault(platform::file_op::write, 1);
            EXPECT_EQ(twinscan::end_report_file(), 40);
        }
        return 0;
    });
    EXPECT_EQ(run.out, "Unable to open TWINSCAN.RPT to append in log_caller()\r\n"
                       "Cannot open TWINSCAN.RPT in end_report_file()\r\n"
                       "Unable to write to TWINSCAN.RPT\r\n"
                       "Unable to write to TWINSCAN.RPT in log_caller()\r\n"
                       "Unable to write to TWINSCAN.RPT\r\n");
    // Two head lines, then the entry's first line, as far as they went.
    const std::string report = read_file(dir / "TWINSCAN.RPT");
    EXPECT_EQ(report, head_at_0907.substr(0, head_at_0907.find("-----")) + crlf(twinscan::entry_line(r.view())));
}

TEST(twinscan_report, a_close_that_fails_is_a_failed_write)
{
    // Where a network share tells of data it could not keep.
    temp_dir dir;
    const common::user_record r = testing_support::make_record(caller("1", "A", ""));
    const auto run = testing_support::run_in_folder(dir.path(), [&r] {
        for (int step = 0; step < 3; ++step) {
            platform::fault_countdown fault(platform::file_op::close, 1);
            const int code = step == 0   ? twinscan::start_report_file(at_0907())
                             : step == 1 ? twinscan::log_caller(r.view(), r.view())
                                         : twinscan::end_report_file();
            EXPECT_EQ(code, 40) << step;
        }
        return 0;
    });
    EXPECT_EQ(run.out, "Unable to write to TWINSCAN.RPT\r\n"
                       "Unable to write to TWINSCAN.RPT in log_caller()\r\n"
                       "Unable to write to TWINSCAN.RPT\r\n");
}

// Both scans on one USERS.DAT image: screen output and report side by side.
struct scan_outputs {
    testing_support::captured_run screen;
    std::string report;
};

scan_outputs scan_with(twinscan::scan_function scan, const std::string& users)
{
    temp_dir dir;
    write_file(dir / "USERS.DAT", users);
    scan_outputs result;
    result.screen = testing_support::run_in_folder(dir.path(), [&dir, scan] {
        std::vector<std::string> args = {"twinscan", "/d:" + dir.str()};
        return twinscan::run_with(args, scan, 762858423);  // a fixed clock for the Created line
    });
    result.report = read_file(dir / "TWINSCAN.RPT");
    return result;
}

void expect_same_as_pairwise(const std::string& users, const std::string& description)
{
    const scan_outputs indexed = scan_with(twinscan::indexed_scan, users);
    const scan_outputs pairwise = scan_with(twinscan_reference::pairwise_scan, users);
    EXPECT_EQ(indexed.screen.code, pairwise.screen.code) << description;
    EXPECT_EQ(indexed.screen.out, pairwise.screen.out) << description;
    EXPECT_EQ(indexed.report, pairwise.report) << description;
}

std::string generated_users(std::uint32_t callers, std::uint64_t seed, unsigned twins, unsigned birth_percent)
{
    mkboard::board_options o;
    o.callers = callers;
    o.seed = seed;
    o.twins_per_mille = twins;
    o.birth_date_percent = birth_percent;
    std::string bytes;
    for (std::uint32_t i = 0; i < callers; ++i) {
        const common::user_record r = mkboard::make_user(o, i);
        bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    }
    return bytes;
}

TEST(twinscan_equivalence, generated_boards_of_several_sizes_and_densities)
{
    expect_same_as_pairwise("", "an empty file");
    expect_same_as_pairwise(generated_users(1, 1, 0, 100), "one record");
    expect_same_as_pairwise(generated_users(120, 2, 100, 100) + std::string(77, 'x'), "120 records and a part");
    expect_same_as_pairwise(generated_users(700, 3, 20, 100), "700, few twins, birth dates by chance");
    expect_same_as_pairwise(generated_users(1500, 4, 300, 50), "1500, many twins");
    expect_same_as_pairwise(generated_users(2000, 5, 5, 0), "2000, rare twins, no birth dates");
}

TEST(twinscan_equivalence, thousands_share_one_password_and_have_no_phone)
{
    std::vector<fixture_user> users;
    for (int i = 0; i < 3000; ++i) {
        fixture_user u = caller("", "LETMEIN", i % 500 == 0 ? "01-01-70" : "");
        if (i % 700 == 3) u.phone = "555-" + std::to_string(i);  // a few do give a phone
        users.push_back(u);
    }
    expect_same_as_pairwise(testing_support::users_file(users), "one password, empty phones");
}

TEST(twinscan_equivalence, small_alphabets_make_every_rule_meet)
{
    // Values drawn from tiny sets, empty among them, so that every order of
    // equal and empty fields occurs many times over.
    const std::vector<std::string> phones = {"", "1", "2", "1-"};
    const std::vector<std::string> passwords = {"", "a", "A", "b"};
    const std::vector<std::string> births = {"", "x", "y"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        std::vector<fixture_user> users;
        const int count = 20 + static_cast<int>(random() % 80);
        for (int i = 0; i < count; ++i)
            users.push_back(caller(phones[random() % phones.size()], passwords[random() % passwords.size()],
                                   births[random() % births.size()]));
        expect_same_as_pairwise(testing_support::users_file(users), "seed " + std::to_string(seed));
    }
}

// A value is its bytes up to the NUL: what lies after it, and the last
// byte of a field full to its width, count for nothing, whichever eight
// bytes of the field hold them.
TEST(twinscan_equivalence, bytes_after_the_nul_count_for_nothing)
{
    std::mt19937 random(3);
    const std::vector<std::string> phones = {"", "5", "555-0100", "555-555-0100", "555-555-01"};
    const std::vector<std::string> passwords = {"", "A", "PASSWORD", "LONGPASSWORD123", "LONGPASSWORD12"};
    const std::vector<std::string> births = {"", "01", "01-02-70"};
    std::string users;
    for (int i = 0; i < 300; ++i) {
        common::user_record r = testing_support::make_record(caller(phones[random() % phones.size()],
                                                                    passwords[random() % passwords.size()],
                                                                    births[random() % births.size()]));
        for (const common::text_field f : {common::field::phone, common::field::password, common::field::birth_date}) {
            // From the byte after the NUL, or the field's last byte when no NUL ends the text.
            const std::size_t length = common::field_text(r.bytes.data(), f).size();
            for (std::size_t k = length == f.width - 1 ? length : length + 1; k < f.width; ++k)
                r.bytes[f.offset + k] = static_cast<unsigned char>(random() % 255 + 1);
        }
        users.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    }
    expect_same_as_pairwise(users, "random bytes after each NUL");
}

// Only 32 bits of each value's hash are kept: among 200,000 callers whose
// every field differs, a few values of each field share theirs. None of
// them may pair.
TEST(twinscan_scan, values_whose_hashes_agree_are_told_apart)
{
    std::vector<fixture_user> users;
    for (int i = 0; i < 200000; ++i) {
        char phone[16], password[16], birth[16];
        std::snprintf(phone, sizeof phone, "P%07d", i);
        std::snprintf(password, sizeof password, "W%d", 7 * i + 3);
        std::snprintf(birth, sizeof birth, "%08d", 3 * i);
        users.push_back(caller(phone, password, birth));
    }
    const scan_outputs indexed = scan_with(twinscan::indexed_scan, testing_support::users_file(users));
    EXPECT_EQ(indexed.screen.code, 0);
    const std::string report = indexed.report;
    ASSERT_GE(report.size(), end_line.size());
    // The head, then at once the end line: no entry.
    EXPECT_EQ(report.substr(report.size() - end_line.size()), end_line);
    EXPECT_EQ(report.find("SOMEONE"), std::string::npos);
}

TEST(twinscan_scan, a_read_error_ends_with_code_30)
{
    temp_dir dir;
    write_file(dir / "USERS.DAT", testing_support::users_file({caller("1", "A", ""), caller("1", "B", "")}));
    for (twinscan::scan_function scan : {twinscan::indexed_scan, twinscan_reference::pairwise_scan}) {
        const platform::scoped_fault_hook hook([](platform::file_op op, std::string_view path) {
            return op == platform::file_op::read && path.ends_with("USERS.DAT");
        });
        const auto run = testing_support::run_in_folder(dir.path(), [&dir, scan] {
            std::vector<std::string> args = {"twinscan", "/D:" + dir.str()};
            return twinscan::run_with(args, scan, 0);
        });
        EXPECT_EQ(run.code, 30);
        EXPECT_TRUE(run.out.ends_with(".Unable to read 1 USERS.DAT\r\n")) << run.out;
        EXPECT_EQ(read_file(dir / "TWINSCAN.RPT").find("End of Report"), std::string::npos);
    }
}

// A board of 300 callers on which only callers 0, 10 and 290 share a
// field (the phone).
std::string three_sharing_a_phone()
{
    std::vector<fixture_user> users;
    for (int i = 0; i < 300; ++i) users.push_back(caller("P" + std::to_string(i), "W" + std::to_string(i), ""));
    users[10].phone = users[290].phone = users[0].phone;
    return testing_support::users_file(users);
}

// A scan whose reads of USERS.DAT fail from the nth (only that one, or all
// from it on).
scan_outputs scan_with_failing_read(twinscan::scan_function scan, const std::string& users, unsigned nth, bool for_good)
{
    unsigned reads = 0;
    const platform::scoped_fault_hook hook([&reads, nth, for_good](platform::file_op op, std::string_view path) {
        if (op != platform::file_op::read || !path.ends_with("USERS.DAT")) return false;
        ++reads;
        return for_good ? reads >= nth : reads == nth;
    });
    scan_outputs result = scan_with(scan, users);
    return result;
}

TEST(twinscan_scan, a_read_error_after_records_were_read_keeps_the_entries_found_before_it)
{
    // The file fails at record 256. The pairwise scan meets that as the read
    // of the block of records 225 to 256 on its first pass (its 9th read),
    // after logging record 0's pairs in the blocks before; the indexed scan
    // meets it at its second read, and must leave the same.
    const std::string users = three_sharing_a_phone();
    const scan_outputs indexed = scan_with_failing_read(twinscan::indexed_scan, users, 2, false);
    const scan_outputs pairwise = scan_with_failing_read(twinscan_reference::pairwise_scan, users, 9, false);
    EXPECT_EQ(pairwise.screen.code, 30);
    EXPECT_TRUE(pairwise.screen.out.ends_with(".Unable to read 32 USERS.DAT\r\n")) << pairwise.screen.out;
    EXPECT_EQ(indexed.screen.code, pairwise.screen.code);
    EXPECT_EQ(indexed.screen.out, pairwise.screen.out);
    EXPECT_EQ(indexed.report, pairwise.report);
    const std::string entry = testing_support::report_line("SOMEONE", "TOWN", "P0", "", "W0", "10") +
                              testing_support::report_line("SOMEONE", "TOWN", "P0", "", "W10", "10") + spacer;
    EXPECT_TRUE(indexed.report.ends_with(entry)) << indexed.report;  // 0 with 10, and nothing after
    EXPECT_EQ(indexed.report.find("W290"), std::string::npos);
    EXPECT_EQ(indexed.report.find("End of Report"), std::string::npos);
}

TEST(twinscan_scan, a_record_that_cannot_be_read_back_ends_with_code_30)
{
    // Both reads of the pass succeed; every later read (the records of the
    // pairs, read back) fails.
    const scan_outputs indexed = scan_with_failing_read(twinscan::indexed_scan, three_sharing_a_phone(), 3, true);
    EXPECT_EQ(indexed.screen.code, 30);
    EXPECT_NE(indexed.screen.out.find("Unable to read "), std::string::npos) << indexed.screen.out;
    EXPECT_TRUE(indexed.screen.out.ends_with(" USERS.DAT\r\n")) << indexed.screen.out;
    // The head stays, no entry is made up, and there is no end line.
    EXPECT_TRUE(indexed.report.ends_with(head_at_0907.substr(head_at_0907.rfind("USER NAME")))) << indexed.report;
    EXPECT_EQ(indexed.report.find("SOMEONE"), std::string::npos);
}

}  // namespace
