// UPLIFT in this process: the record update, the drop-file rewrite, and the
// proof that no single failed file operation loses or tears a file.
#include "platform/fault.h"
#include "tests/support.h"
#include "uplift/uplift.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testing_support::crlf_join;
using testing_support::fixture_user;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;
using uplift::drop_layout;

constexpr std::size_t caller_index = 17;  // in the last, short block of 4 records
constexpr std::size_t level_at = caller_index * 256 + 133;
constexpr std::size_t time_at = caller_index * 256 + 137;

std::vector<std::string> numbered_lines(int count, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(prefix + " line " + std::to_string(i));
    return lines;
}

// A call in progress: drop files in drop/, USERS.DAT in work/.
struct call {
    temp_dir dir;
    std::vector<std::string> tribbs = numbered_lines(20, "tribbs");
    std::vector<std::string> door = numbered_lines(52, "door");
    std::string users;

    call()
    {
        tribbs[1] = "john q. public";
        tribbs[2] = "secret";
        tribbs[3] = "20";
        tribbs[6] = " 015";
        door[14] = "20";
        door[18] = "15";
        std::vector<fixture_user> records;
        for (int i = 0; i < 20; ++i) {
            fixture_user u{"Caller " + std::to_string(i), "town", "555-01" + std::to_string(10 + i), 10};
            u.password = "PW" + std::to_string(i);
            u.time_remaining = 60;
            records.push_back(u);
        }
        records[3].name = "JOHN Q. PUBLICE";  // a longer name is not the caller
        records[3].password = "SECRET";
        records[caller_index].name = "JOHN Q. PUBLIC";
        records[caller_index].password = "SECRET";
        records[caller_index].time_remaining = 15;
        records[19] = records[caller_index];                                      // a second match is never touched
        users = testing_support::users_file(records) + std::string(100, '\x7f');  // and a part-record
        fs::create_directories(dir / "drop");
        fs::create_directories(dir / "work");
        write_file(dir / "drop" / "TRIBBS.SYS", crlf_join(tribbs));
        write_file(dir / "drop" / "DOOR.SYS", crlf_join(door));
        write_file(dir / "work" / "USERS.DAT", users);
    }

    testing_support::captured_run run(std::vector<std::string> switches)
    {
        std::vector<std::string> args = {"uplift", "/D:" + (dir / "drop").string(), "/U:" + (dir / "work").string()};
        args.insert(args.end(), switches.begin(), switches.end());
        return testing_support::run_in_folder(dir.path(), [&args] { return uplift::run(args); });
    }

    std::string tribbs_now() const { return read_file(dir / "drop" / "TRIBBS.SYS"); }
    std::string door_now() const { return read_file(dir / "drop" / "DOOR.SYS"); }
    std::string users_now() const { return read_file(dir / "work" / "USERS.DAT"); }

    // The drop files as a rewrite with this level and time leaves them.
    std::string tribbs_with(const std::string& level, const std::string& time) const
    {
        auto lines = tribbs;
        lines[3] = level;
        lines[6] = time;
        return crlf_join(lines);
    }
    std::string door_with(const std::string& level, const std::string& time) const
    {
        auto lines = door;
        lines[14] = level;
        lines[18] = time;
        return crlf_join(lines);
    }
    std::string users_with(std::uint16_t level, std::uint16_t time) const
    {
        std::string bytes = users;
        bytes[level_at] = static_cast<char>(level & 0xFF);
        bytes[level_at + 1] = static_cast<char>(level >> 8);
        bytes[time_at] = static_cast<char>(time & 0xFF);
        bytes[time_at + 1] = static_cast<char>(time >> 8);
        return bytes;
    }
    bool temporaries_left() const
    {
        return fs::exists(dir / "drop" / "TRIBBS.$$$") || fs::exists(dir / "drop" / "DOOR.$$$");
    }
};

TEST(uplift_update, sets_level_and_time_as_asked)
{
    struct row {
        const char* description;
        std::vector<std::string> switches;
        std::uint16_t record_level;
        std::uint16_t record_time;
        std::string drop_level;
        std::string drop_time_tribbs;
        std::string drop_time_door;
    };
    const std::vector<row> rows = {
        {"no time switch keeps the time", {"/S:100"}, 100, 15, "100", "15", "15"},
        {"/T+:30 on 15 gives 45", {"/S:100", "/T+:30"}, 100, 45, "100", "45", "45"},
        {"/T=:30 gives 30", {"/T=:30", "/S:100"}, 100, 30, "100", "30", "30"},
        {"/T+:-10", {"/S:100", "/T+:-10"}, 100, 5, "100", "5", "5"},
        {"/S:0100: 100 in the record, 0100 as typed", {"/S:0100"}, 100, 15, "0100", "15", "15"},
        {"/S:-1, a level the field holds", {"/S:-1"}, 0xFFFF, 15, "-1", "15", "15"},
        {"/S:32767, the highest level", {"/S:32767"}, 32767, 15, "32767", "15", "15"},
        {"/T+: up to the highest time", {"/S:1", "/T+:32752"}, 1, 32767, "1", "32767", "32767"},
        {"/T+: down to no time left", {"/S:1", "/T+:-15"}, 1, 0, "1", "0", "0"},
        {"/T=:32767", {"/S:1", "/T=:32767"}, 1, 32767, "1", "32767", "32767"},
        {"/T=:0", {"/S:1", "/T=:0"}, 1, 0, "1", "0", "0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        call c;
        const auto result = c.run(r.switches);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(c.users_now(), c.users_with(r.record_level, r.record_time));
        EXPECT_EQ(c.tribbs_now(), c.tribbs_with(r.drop_level, r.drop_time_tribbs));
        EXPECT_EQ(c.door_now(), c.door_with(r.drop_level, r.drop_time_door));
        EXPECT_FALSE(c.temporaries_left());
        EXPECT_TRUE(result.out.ends_with("Adjusting security level for john q. public\r\n"
                                         "TRIBBS caller database file \"USERS.DAT\" has been updated.\r\n"
                                         "TRIBBS.SYS has been updated.\r\nDOOR.SYS has been updated.\r\n\r\n"))
            << result.out;
    }
}

// /T+: that would take a remaining time past what the record and the drop
// files both read alike is refused before anything is changed: never
// wrapped, never different in the record and the drop files.
TEST(uplift_update, a_time_that_would_not_fit_changes_nothing)
{
    struct row {
        const char* description;
        std::string added;
        std::uint16_t record_time;  ///< what USERS.DAT holds before
        std::string said;
    };
    const row rows[] = {
        {"past the highest, from the drop files", "32753", 15,
         "/T+:32753 would make the remaining time 32768 minutes in TRIBBS.SYS; it holds 0 to 32767."},
        {"below none left, from the drop files", "-16", 15,
         "/T+:-16 would make the remaining time -1 minutes in TRIBBS.SYS; it holds 0 to 32767."},
        {"a record already past the highest", "1", 40000,
         "/T+:1 would make the remaining time 40001 minutes in USERS.DAT; it holds 0 to 32767."},
        {"the caller's 90 minutes and 32700 more", "32700", 90,
         "/T+:32700 would make the remaining time 32790 minutes in USERS.DAT; it holds 0 to 32767."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        call c;
        c.users[time_at] = static_cast<char>(r.record_time & 0xFF);
        c.users[time_at + 1] = static_cast<char>(r.record_time >> 8);
        write_file(c.dir / "work" / "USERS.DAT", c.users);
        const auto result = c.run({"/S:100", "/T+:" + r.added});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(c.users_now(), c.users);
        EXPECT_EQ(c.tribbs_now(), crlf_join(c.tribbs));
        EXPECT_EQ(c.door_now(), crlf_join(c.door));
        EXPECT_TRUE(result.out.ends_with("Adjusting security level for john q. public\r\n\r\n" + r.said +
                                         "\r\nTRIBBS caller database file \"USERS.DAT\" has NOT been updated.\r\n"
                                         "TRIBBS.SYS and DOOR.SYS have NOT been adjusted\r\n\r\n"))
            << result.out;
    }
}

// A temporary drop file holds the caller's password before it takes the
// drop file's place: it is owner-only from the moment it exists. Seen at
// the first moment the platform layer hands back to a test, the lock taken
// right after the file is made.
TEST(uplift_update, temporary_drop_files_are_owner_only_from_the_start)
{
    if (!testing_support::permission_bits()) GTEST_SKIP() << "rights are access lists there";
    call c;
    std::vector<std::pair<std::string, unsigned>> seen;
    const platform::scoped_fault_hook hook([&seen](platform::file_op op, std::string_view host_path) {
        struct stat st {};
        if (op == platform::file_op::lock && host_path.ends_with(".$$$") &&
            ::stat(std::string(host_path).c_str(), &st) == 0)
            seen.emplace_back(std::string(host_path), st.st_mode & 0777);
        return false;
    });
    const auto result = c.run({"/S:100"});
    EXPECT_EQ(result.code, 0);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [path, mode] : seen)
        EXPECT_EQ(mode & 077, 0u) << path << " was made with mode " << std::oct << mode;
}

TEST(uplift_update, no_match_touches_nothing)
{
    call c;
    c.tribbs[2] = "wrong";
    write_file(c.dir / "drop" / "TRIBBS.SYS", crlf_join(c.tribbs));
    const std::string tribbs_before = c.tribbs_now();
    const auto result = c.run({"/S:100"});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.out.ends_with("TRIBBS caller database file \"USERS.DAT\" has NOT been updated.\r\n"
                                     "TRIBBS.SYS and DOOR.SYS have NOT been adjusted\r\n\r\n"));
    EXPECT_EQ(c.users_now(), c.users);
    EXPECT_EQ(c.tribbs_now(), tribbs_before);
    EXPECT_EQ(c.door_now(), crlf_join(c.door));
}

// A command line error stays on the screen three seconds, then the help
// page comes over it; nothing is touched.
TEST(uplift_command_line, an_error_pauses_before_the_help_page)
{
    call c;
    for (const std::vector<std::string>& switches : {std::vector<std::string>{"/S:100", "/T=:5", "/T+:5"},
                                                     std::vector<std::string>{"/S:ABC"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"uplift", "/D:" + (c.dir / "drop").string()};
        if (!switches.empty()) args.push_back("/U:" + (c.dir / "work").string());
        args.insert(args.end(), switches.begin(), switches.end());
        std::vector<unsigned> pauses;
        const auto result = testing_support::run_in_folder(c.dir.path(), [&args, &pauses] {
            return uplift::run_with(args, [&pauses](unsigned ms) { pauses.push_back(ms); });
        });
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(pauses, std::vector<unsigned>{3000});
        EXPECT_NE(result.out.find("SYNTAX:"), std::string::npos);
        EXPECT_EQ(c.users_now(), c.users);
    }
}

TEST(uplift_update, an_empty_users_dat_is_not_updated)
{
    call c;
    write_file(c.dir / "work" / "USERS.DAT", "");
    EXPECT_EQ(c.run({"/S:100"}).code, 1);
    EXPECT_EQ(c.users_now(), "");
}

TEST(uplift_rewrite, keeps_every_other_line_byte_for_byte)
{
    struct row {
        const char* description;
        std::string before;
        std::string after;
    };
    const std::string lines5 = "1\r\njohn q. public\r\nsecret\r\n20\r\nx  y \t\r\n";
    const std::vector<row> rows = {
        {"five lines: no line 7 is added", lines5, "1\r\njohn q. public\r\nsecret\r\n100\r\nx  y \t\r\n"},
        {"a final empty line is dropped", lines5 + "\r\n", "1\r\njohn q. public\r\nsecret\r\n100\r\nx  y \t\r\n"},
        {"inner empty lines stay", "1\r\njohn q. public\r\nsecret\r\n20\r\n\r\n\r\n 045\r\n\r\nend",
         "1\r\njohn q. public\r\nsecret\r\n100\r\n\r\n\r\n45\r\n\r\nend\r\n"},
        {"a Ctrl-Z is not carried over", lines5 + "\x1a" + "junk",
         "1\r\njohn q. public\r\nsecret\r\n100\r\nx  y \t\r\n"},
        {"bare LF line ends lose no line", "1\njohn q. public\nsecret\n20\n5\n6\n45\n8\n9\n",
         "1\r\njohn q. public\r\nsecret\r\n100\r\n5\r\n6\r\n45\r\n8\r\n9\r\n"},
        {"a long line is kept whole",
         "1\r\njohn q. public\r\nsecret\r\n20\r\n" + std::string(200, 'L') + "\r\n6\r\n7\r\n",
         "1\r\njohn q. public\r\nsecret\r\n100\r\n" + std::string(200, 'L') + "\r\n6\r\n7\r\n"},
        {"bytes above 127 stay", "1\r\njohn q. public\r\nsecret\r\n20\r\n\x82\xe9\xff\r\n",
         "1\r\njohn q. public\r\nsecret\r\n100\r\n\x82\xe9\xff\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        call c;
        write_file(c.dir / "drop" / "TRIBBS.SYS", r.before);
        EXPECT_EQ(c.run({"/S:100"}).code, 0);
        EXPECT_EQ(c.tribbs_now(), r.after);
    }
}

TEST(uplift_rewrite, door_sys_seconds_follow_a_changed_time)
{
    // DOOR.SYS as loaded: level 20 on line 15, 45 minutes on line 19, and
    // line 18 in one of its forms; "(none)" stands for a file of 17 lines.
    const auto door = [](const std::string& line18, const std::string& line19) {
        std::string text;
        for (int i = 1; i <= 17; ++i) text += (i == 15 ? "20" : "d" + std::to_string(i)) + "\n";
        if (line18 != "(none)") text += line18 + "\n" + line19 + "\n" + "d20\n";
        return text;
    };
    const struct {
        const char* switches;
        const char* set;
        const char* add;
        const char* minutes;  // line 19 afterwards
        const char* seconds;  // line 18 afterwards, when it held a bare number
    } switches[] = {
        {"none", "", "", "45", "2700"},
        {"/T=:10", "10", "", "10", "600"},
        {"/T+:30", "", "30", "75", "4500"},
        {"/T+:-50: below 0 minutes", "", "-50", "-5", "0"},
        {"/T+:32767: past 16 bits", "", "32767", "-32724", "0"},
        {"/T=:0", "0", "", "0", "0"},
    };
    const struct {
        const char* line18;
        bool follows;
    } forms[] = {
        {"2700", true},       {"0", true},      {"", false},       {" 2700", false},
        {"2700 secs", false}, {"+2700", false}, {"(none)", false},
    };
    const drop_layout layout{15, 19, 18};
    for (const auto& sw : switches) {
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(sw.switches) + ", line 18 \"" + form.line18 + "\"");
            uplift::request r;
            r.level_text = "100";
            r.set_time_text = sw.set;
            r.add_time_text = sw.add;
            ASSERT_EQ(uplift::read_values(r), "");
            const bool changed = *sw.set != '\0' || *sw.add != '\0';
            std::string expected = door(changed && form.follows ? sw.seconds : form.line18, sw.minutes);
            expected.replace(expected.find("\n20\n"), 4, "\n100\n");
            EXPECT_EQ(uplift::rewritten_drop_text(door(form.line18, "45"), layout, r), expected);
        }
    }
}

TEST(uplift_rewrite, a_missing_or_read_only_door_sys)
{
    {
        call c;
        fs::remove(c.dir / "drop" / "DOOR.SYS");
        const auto result = c.run({"/S:100"});
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(result.out.ends_with("TRIBBS.SYS has been updated.\r\nUnable to locate DOOR.SYS\r\n\r\n"));
        EXPECT_EQ(c.tribbs_now(), c.tribbs_with("100", "15"));
        EXPECT_FALSE(c.temporaries_left());
    }
    {
        call c;
        fs::permissions(c.dir / "drop" / "DOOR.SYS", fs::perms::owner_read | fs::perms::group_read);
        const auto result = c.run({"/S:100"});
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(result.out.ends_with("TRIBBS.SYS has been updated.\r\n\r\n")) << result.out;
        EXPECT_EQ(c.door_now(), crlf_join(c.door));
        // The new text is kept beside the read-only file.
        EXPECT_EQ(read_file(c.dir / "drop" / "DOOR.$$$"), c.door_with("100", "15"));
    }
    {
        call c;
        write_file(c.dir / "drop" / "TRIBBS.$$$", "left from before");
        fs::permissions(c.dir / "drop" / "TRIBBS.$$$", fs::perms::owner_read);
        const auto result = c.run({"/S:100"});
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.out.find("Unable to create TRIBBS.$$$\r\nDOOR.SYS has been updated.\r\n"), std::string::npos);
        EXPECT_EQ(c.tribbs_now(), crlf_join(c.tribbs));
    }
}

// What a run that met faults may leave: USERS.DAT as before or differing
// only in the caller's two fields, each drop file as before or wholly
// rewritten (and only after the record was), and no temporary file unless
// even its removal failed. Exit 0 only when all three were updated (a
// failed close of a file only read, or already flushed, changes nothing),
// else 1.
void expect_whole_after_faults(const call& c, const testing_support::captured_run& result, bool removal_may_fail)
{
    const std::string users = c.users_now();
    EXPECT_TRUE(users == c.users || users == c.users_with(100, 45));
    const std::string tribbs = c.tribbs_now();
    EXPECT_TRUE(tribbs == crlf_join(c.tribbs) || tribbs == c.tribbs_with("100", "45")) << tribbs;
    const std::string door = c.door_now();
    EXPECT_TRUE(door == crlf_join(c.door) || door == c.door_with("100", "45")) << door;
    if (users == c.users) {
        EXPECT_EQ(tribbs, crlf_join(c.tribbs));
    }
    const bool all_updated =
        users == c.users_with(100, 45) && tribbs == c.tribbs_with("100", "45") && door == c.door_with("100", "45");
    EXPECT_EQ(result.code, all_updated ? 0 : 1);
    if (!removal_may_fail) {
        EXPECT_FALSE(c.temporaries_left());
    }
}

// Runs UPLIFT under the faults make_fault sets up for n = 1, 2, ... until a
// run meets none (and succeeds); every run that met one must leave the
// files whole. Returns how many runs met a fault.
int run_until_no_fault(const std::string& what,
                       const std::function<std::unique_ptr<platform::fault_countdown>(unsigned)>& make_fault,
                       bool removal_may_fail = false)
{
    int delivered = 0;
    for (unsigned nth = 1;; ++nth) {
        SCOPED_TRACE(what + ", from call " + std::to_string(nth));
        call c;
        testing_support::captured_run result{};
        bool fired = false;
        {
            const auto fault = make_fault(nth);
            result = c.run({"/S:100", "/T+:30"});
            fired = fault->fired();
        }
        if (!fired) {
            EXPECT_EQ(result.code, 0);  // with no failure the run succeeds
            return delivered;
        }
        ++delivered;
        expect_whole_after_faults(c, result, removal_may_fail);
        if (removal_may_fail) {
            // Once the disk is back, the next run clears what is left and succeeds.
            EXPECT_EQ(c.run({"/S:100", "/T+:30"}).code, 0);
            EXPECT_FALSE(c.temporaries_left());
        }
    }
}

const platform::file_op every_op[] = {platform::file_op::open,     platform::file_op::stat,   platform::file_op::read,
                                      platform::file_op::write,    platform::file_op::seek,   platform::file_op::sync,
                                      platform::file_op::truncate, platform::file_op::rename, platform::file_op::remove,
                                      platform::file_op::lock,     platform::file_op::close};

// Every file operation UPLIFT makes, failed one at a time.
TEST(uplift_faults, no_single_failure_loses_or_tears_a_file)
{
    int delivered = 0;
    for (platform::file_op op : every_op) {
        delivered += run_until_no_fault(std::string(platform::file_op_name(op)), [op](unsigned nth) {
            return std::make_unique<platform::fault_countdown>(op, nth);
        });
    }
    EXPECT_GT(delivered, 15);
}

// Operations of one kind that fail for good from the nth on, and then every
// operation of any kind (a disk that went away): the same guarantees.
TEST(uplift_faults, no_lasting_failure_loses_or_tears_a_file)
{
    int delivered = 0;
    for (platform::file_op op : every_op) {
        delivered += run_until_no_fault(std::string(platform::file_op_name(op)) + " for good", [op](unsigned nth) {
            return std::make_unique<platform::fault_countdown>(op, nth, true);
        });
    }
    delivered += run_until_no_fault(
        "every operation for good", [](unsigned nth) { return std::make_unique<platform::fault_countdown>(nth); },
        true);
    EXPECT_GT(delivered, 30);
}

}  // namespace
