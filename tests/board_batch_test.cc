// The call-back example batch files run as the board runs them: in the real
// DOSBox-X (START, no exit codes back), and in dosemu2 as imitated here
// (UNIX, every exit code but 0 turned into 192). Both go through FLAGRUN
// and must take the same branches.
#include "common/user_record.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "tests/support.h"
#include "tools/mkboard/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

const fs::path examples = fs::path(SYSOPKIT_SOURCE_DIR) / "examples";

std::string upper(std::string text) { return platform::upcase_ascii(text); }

// The lines of a text, without their ends.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

enum class level { below, equal, above };

// How the sysop set the board up: as the README says, or with one of the
// mistakes sysops make.
struct setup {
    bool drive_c_variable = true;  ///< DOS_DRIVE_C names drive C's host folder
    bool programs_on_path = true;  ///< FLAGRUN and the six on the emulator's PATH
    bool nocachedir = true;        ///< drive C mounted with -nocachedir
    bool blank_in_path = false;    ///< the board's host folder has a blank in its path
    bool node_folder = true;       ///< C:\TRIBBS\NODE1 exists (the flags' parent)
    bool tribbs_sys = true;        ///< the node's TRIBBS.SYS is there
    bool users_read_only = false;  ///< USERS.DAT cannot be written
    int verifier_code = 0;         ///< the call-back verifier's answer (0: confirmed)
};

// Drive C of a board whose batch file runs a door after the call-back
// verifier: C:\TRIBBS made by mkboard, node n's drop files in
// C:\TRIBBS\NODEn for a caller below, at or above 100, the verifier, the
// door and the example batch file. Flags of an earlier call are left in
// the node's flag folder, to be distrusted.
struct board {
    temp_dir root;
    fs::path c;
    fs::path tribbs;
    mkboard::board_options options;

    board(const fs::path& example, const setup& s, std::vector<level> nodes)
            : c(root / (s.blank_in_path ? "my board" : "board") / "c"), tribbs(c / "TRIBBS")
    {
        options.callers = 40;
        options.today = {2026, 6, 1};
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            options.online_caller = find_caller(nodes[n], n);
            const temp_dir made;
            EXPECT_EQ(mkboard::write_board(made.str(), options), "");
            if (n == 0) {
                fs::create_directories(tribbs);
                fs::copy(made.path(), tribbs, fs::copy_options::recursive);
            }
            fs::remove(tribbs / "TRIBBS.SYS");
            fs::remove(tribbs / "DOOR.SYS");
            const fs::path node = node_folder(n + 1);
            if (!s.node_folder) continue;
            fs::create_directories(node / "FLAGS");
            if (s.tribbs_sys) fs::copy_file(made / "TRIBBS.SYS", node / "TRIBBS.SYS");
            fs::copy_file(made / "DOOR.SYS", node / "DOOR.SYS");
            for (const char* stale : {"EXIT0.FLG", "EXIT1.FLG", "EXIT2.FLG"})
                write_file(node / "FLAGS" / stale, "0\r\n");
            write_file(node / "FLAGS" / "OUTPUT.TXT", "STALE OUTPUT\r\n");
        }
        fs::create_directories(tribbs / "DOORS" / "RECALL");
        fs::create_directories(tribbs / "DOORS" / "TRADEWAR");
        write_file(tribbs / "DOORS" / "TRADEWAR" / "TW2002.BAT", "@ECHO OFF\r\nECHO The door ran.\r\n");
        fs::copy_file(example, tribbs / "CALLBACK.BAT");
        fs::copy_file(std::string(SYSOPKIT_VERDICT_DIR) + "/VERIFY" + std::to_string(s.verifier_code) + ".COM",
                      tribbs / "DOORS" / "RECALL" / "RECALL.EXE");
        if (s.users_read_only) fs::permissions(tribbs / "USERS.DAT", fs::perms::owner_write, fs::perm_options::remove);
    }

    fs::path node_folder(std::size_t node) const { return tribbs / ("NODE" + std::to_string(node)); }

    // The skip-th caller of the board at the level wanted.
    std::int64_t find_caller(level wanted, std::size_t skip) const
    {
        for (std::uint32_t i = 0; i < options.callers; ++i) {
            const int caller_level = mkboard::make_user(options, i).view().security_level();
            if (((wanted == level::below && caller_level < 100) || (wanted == level::equal && caller_level == 100) ||
                 (wanted == level::above && caller_level > 100)) &&
                skip-- == 0)
                return i;
        }
        ADD_FAILURE() << "no such caller on the board";
        return 0;
    }

    // USERS.DAT as made, with the record of caller raised as UPLIFT
    // /S:100 /T+:30 raises it.
    std::string users_raised(const std::string& made, std::int64_t caller) const
    {
        std::string expected = made;
        common::user_record raised = mkboard::make_user(options, static_cast<std::uint32_t>(caller));
        raised.set_security_level(100);
        raised.set_time_remaining(static_cast<std::uint16_t>(raised.view().time_remaining() + 30));
        expected.replace(static_cast<std::size_t>(caller) * common::record_size, common::record_size,
                         reinterpret_cast<const char*>(raised.bytes.data()), common::record_size);
        return expected;
    }
};

const std::string door = "The door ran.\r\n";
const std::string not_logged = "The door's time could not be confirmed as logged.\r\n";
const std::string trouble = "Your new level could not be confirmed; the sysop will see to it.\r\n";

std::string verdict_line(level caller, int verifier_code)
{
    if (verifier_code != 0) return "Not verified: your level stays as it was.\r\n";
    switch (caller) {
    case level::below: return "Verified: your level is now 100, with 30 more minutes today.\r\n";
    case level::equal: return "Verified before: your level is 100.\r\n";
    case level::above: return "Verified before: your level is above 100.\r\n";
    }
    return {};
}

// What a row lets the caller be told: the true verdict, the trouble branch,
// or (where the set-up leaves it to chance) either; never another verdict.
enum class told { verdict, trouble, either };

// One call of the example on node 1 and all it did, checked against what
// may be true. run_batch runs C:\TRIBBS\CALLBACK.BAT and hands back the screen.
void check_call(const fs::path& example, const setup& s, level caller, told expected, told logged,
                const std::function<std::string(const board&, const setup&)>& run_batch)
{
    board b(example, s, {caller});
    const std::string users_before = read_file(b.tribbs / "USERS.DAT");
    const fs::path node = b.node_folder(1);
    const std::string tribbs_before = s.node_folder && s.tribbs_sys ? read_file(node / "TRIBBS.SYS") : "";
    const std::string door_before = s.node_folder ? read_file(node / "DOOR.SYS") : "";

    const std::string screen = run_batch(b, s);

    const std::string verdict = verdict_line(caller, s.verifier_code);
    const bool told_verdict = screen.starts_with(verdict);
    const bool told_trouble = screen.starts_with(trouble);
    EXPECT_TRUE(told_verdict || told_trouble) << screen;
    if (expected == told::verdict) {
        EXPECT_TRUE(told_verdict) << screen;
    }
    if (expected == told::trouble) {
        EXPECT_TRUE(told_trouble) << screen;
    }
    EXPECT_EQ(screen.find("STALE"), std::string::npos) << "an earlier call's output was shown:\n" << screen;

    // The door ran once, and its time was logged or said not to be.
    const bool said_not_logged = screen.ends_with(door + not_logged);
    EXPECT_TRUE(said_not_logged || screen.ends_with(door)) << screen;
    if (logged == told::verdict) {
        EXPECT_FALSE(said_not_logged) << screen;
    }
    if (logged == told::trouble) {
        EXPECT_TRUE(said_not_logged) << screen;
    }
    if (!said_not_logged) {
        const std::vector<std::string> log = lines_of(read_file(b.tribbs / "DOOR.LOG"));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].starts_with("        * * * * * * Elapsed Time - 00:00:0")) << log[0];
    }

    // USERS.DAT and the drop files: raised exactly when the caller was told
    // so; otherwise as before, or raised exactly (never anything else).
    const std::string users_after = read_file(b.tribbs / "USERS.DAT");
    const std::string raised = b.users_raised(users_before, b.options.online_caller);
    const bool was_raised = users_after == raised;
    EXPECT_TRUE(users_after == users_before || was_raised);
    if (told_verdict && caller == level::below && s.verifier_code == 0) {
        EXPECT_TRUE(was_raised);
    }
    if (told_verdict && (caller != level::below || s.verifier_code != 0)) {
        EXPECT_EQ(users_after, users_before);
    }
    if (s.node_folder && s.tribbs_sys) {
        if (was_raised) {
            EXPECT_EQ(lines_of(read_file(node / "TRIBBS.SYS"))[3], "100");
            EXPECT_EQ(lines_of(read_file(node / "DOOR.SYS"))[14], "100");
        } else {
            EXPECT_EQ(read_file(node / "TRIBBS.SYS"), tribbs_before);
            EXPECT_EQ(read_file(node / "DOOR.SYS"), door_before);
        }
    }
}

// A mistake of the set-up, and what callers below, at and above 100 may
// then be told about their level and about the door's log.
struct mistake_row {
    const char* name;
    setup s;
    std::array<told, 3> level_told;  ///< below, equal, above
    told logged;
};

// The README's set-up with one mistake made.
setup with(bool setup::*mistake, bool value)
{
    setup s;
    s.*mistake = value;
    return s;
}

const std::vector<mistake_row>& mistakes()
{
    static const std::vector<mistake_row> rows = [] {
        const std::array<told, 3> right = {told::verdict, told::verdict, told::verdict};
        const std::array<told, 3> trouble_all = {told::trouble, told::trouble, told::trouble};
        setup refused;
        refused.verifier_code = 1;
        return std::vector<mistake_row>{
            {"as the README says", setup{}, right, told::verdict},
            {"a blank in the board's host path", with(&setup::blank_in_path, true), right, told::verdict},
            {"DOS_DRIVE_C not set", with(&setup::drive_c_variable, false), trouble_all, told::trouble},
            {"the programs not on PATH", with(&setup::programs_on_path, false), trouble_all, told::trouble},
            // DOSBox-X does not see the new flags: every call ends in trouble.
            {"mounted without -nocachedir", with(&setup::nocachedir, false), trouble_all, told::either},
            {"the node's folder missing", with(&setup::node_folder, false), trouble_all, told::trouble},
            {"no TRIBBS.SYS for the node", with(&setup::tribbs_sys, false), trouble_all, told::verdict},
            {"USERS.DAT read-only",
             with(&setup::users_read_only, true),
             {told::trouble, told::verdict, told::verdict},
             told::verdict},
            {"the verifier says no", refused, right, told::verdict},
        };
    }();
    return rows;
}

void check_every_mistake(const fs::path& example,
                         const std::function<std::string(const board&, const setup&)>& run_batch, bool dosbox_x)
{
    for (const mistake_row& row : mistakes()) {
        if (!dosbox_x && !row.s.nocachedir) continue;  // a mount option of DOSBox-X's
        for (const level caller : {level::below, level::equal, level::above}) {
            SCOPED_TRACE(std::string(row.name) + ", caller " +
                         (caller == level::below   ? "below"
                          : caller == level::equal ? "at"
                                                   : "above") +
                         " 100");
            check_call(example, row.s, caller, row.level_told[static_cast<std::size_t>(caller)], row.logged, run_batch);
        }
    }
}

// --- DOSBox-X, the real one ---------------------------------------------------

// The lines of a section of the example configuration, as the sysop copies them.
std::vector<std::string> example_section(const std::string& name)
{
    std::vector<std::string> lines;
    bool in_section = false;
    for (const std::string& line : lines_of(read_file(examples / "dosbox-x" / "dosbox-x.conf"))) {
        if (line.starts_with("[")) in_section = line == "[" + name + "]";
        else if (in_section && !line.empty() && !line.starts_with("#")) lines.push_back(line);
    }
    return lines;
}

// The example configuration for a board whose drive C is drive_c: its
// [dosbox] and [dos] lines, its mount line on that folder (less
// -nocachedir when the sysop left it out), then commands; and what makes
// a test run quick and silent.
std::string example_config(const fs::path& drive_c, bool nocachedir, const std::vector<std::string>& commands)
{
    std::string config = "[dosbox]\nmemsize=16\nfastbioslogo=true\nstartbanner=false\n";
    for (const std::string& line : example_section("dosbox")) config += line + "\n";
    config += "[cpu]\ncore=normal\ncycles=fixed 20000\n[mixer]\nnosound=true\n[dos]\n";
    for (const std::string& line : example_section("dos")) config += line + "\n";
    config += "[autoexec]\n";
    for (const std::string& line : example_section("autoexec")) {
        if (!line.starts_with("mount c ")) continue;
        const std::size_t end_of_path = line.find('"', line.find('"') + 1);
        std::string options = line.substr(end_of_path + 1);
        if (!nocachedir) options.erase(options.find(" -nocachedir"), std::string(" -nocachedir").size());
        config += "mount c \"" + drive_c.string() + "\"" + options + "\nc:\n";
    }
    for (const std::string& command : commands) config += command + "\n";
    return config + "exit\n";
}

testing_support::run_options dosbox_x_run(const board& b, const setup& s, const fs::path& config)
{
    testing_support::run_options o = testing_support::dosbox_x_options(config, b.root.path());
    const fs::path programs = fs::path(testing_support::program("flagrun")).parent_path();
    o.env.emplace_back("DOS_DRIVE_C", s.drive_c_variable ? b.c.string() : "");
    o.env.emplace_back("PATH", (s.programs_on_path ? programs.string() + ":" : "") + std::getenv("PATH"));
    // Hung at a prompt, it is ended and the test fails.
    o.time_limit = std::chrono::seconds(60);
    return o;
}

std::string run_in_dosbox_x(const board& b, const setup& s)
{
    // The screen is the batch file's standard output, caught in a file.
    write_file(b.root / "DOSBOX.CNF",
               example_config(b.c, s.nocachedir, {"COMMAND /C C:\\TRIBBS\\CALLBACK.BAT > C:\\SCREEN.TXT"}));
    const auto result =
        testing_support::run(std::getenv("SYSOPKIT_DOSBOX_X"), dosbox_x_run(b, s, b.root / "DOSBOX.CNF"));
    EXPECT_EQ(result.exit_code, 0) << result.out;
    return read_file(b.c / "SCREEN.TXT");
}

#define SKIP_WITHOUT_DOSBOX_X()                                                                                        \
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())                \
        GTEST_SKIP() << why;                                                                                           \
    if (const std::string missing = testing_support::dosbox_x_missing(); !missing.empty()) GTEST_SKIP() << missing;    \
    if (std::string(SYSOPKIT_VERDICT_DIR).empty()) GTEST_SKIP() << "nasm was missing at build time"

TEST(board_batch, dosbox_x_never_tells_a_caller_a_verdict_that_is_not_true)
{
    SKIP_WITHOUT_DOSBOX_X();
    check_every_mistake(examples / "dosbox-x" / "CALLBACK.BAT", run_in_dosbox_x, true);
}

// Two nodes, each a DOSBox-X of its own with its own copy of the example
// (NODE=1 in C:\TRIBBS, NODE=2 in C:\TRIBBS\NODE2) and flag folder, call UPLIFT on one USERS.DAT at the
// same moment: each waits for the other as DOS waits out a sharing
// conflict, so both callers are raised and told so, every round.
TEST(board_batch, dosbox_x_two_nodes_raise_their_callers_at_the_same_moment)
{
    SKIP_WITHOUT_DOSBOX_X();
    const char* rounds_text = std::getenv("SYSOPKIT_TWO_NODE_ROUNDS");
    const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 10;
    const setup s;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        board b(examples / "dosbox-x" / "CALLBACK.BAT", s, {level::below, level::below});
        const std::int64_t callers[2] = {b.find_caller(level::below, 0), b.find_caller(level::below, 1)};
        const std::string users_before = read_file(b.tribbs / "USERS.DAT");
        std::string node2 = read_file(b.tribbs / "CALLBACK.BAT");
        node2.replace(node2.find("SET NODE=1"), 10, "SET NODE=2");
        write_file(b.node_folder(2) / "CALLBACK.BAT", node2);
        std::vector<std::unique_ptr<testing_support::running_program>> nodes;
        for (int n = 1; n <= 2; ++n) {
            const std::string batch = n == 1 ? "CALLBACK" : "NODE2\\CALLBACK";
            const fs::path config = b.root / ("NODE" + std::to_string(n) + ".CNF");
            write_file(config, example_config(b.c, true,
                                              {"COMMAND /C C:\\TRIBBS\\" + batch + ".BAT > C:\\SCREEN" +
                                               std::to_string(n) + ".TXT"}));
            testing_support::run_options o = dosbox_x_run(b, s, config);
            // The wait a sysop has; SYSOPKIT_TWO_NODE_WAIT_MS=0 shows what
            // refusing at once would do.
            const char* wait = std::getenv("SYSOPKIT_TWO_NODE_WAIT_MS");
            o.env.emplace_back("SYSOPKIT_SHARING_WAIT_MS", wait != nullptr ? wait : "");
            nodes.push_back(std::make_unique<testing_support::running_program>(
                testing_support::running_program::kind::pipe, std::getenv("SYSOPKIT_DOSBOX_X"), o));
        }
        for (auto& node : nodes) EXPECT_EQ(node->finish().exit_code, 0);
        for (int n = 1; n <= 2; ++n) {
            EXPECT_EQ(read_file(b.c / ("SCREEN" + std::to_string(n) + ".TXT")), verdict_line(level::below, 0) + door)
                << "node " << n;
        }
        EXPECT_TRUE(read_file(b.tribbs / "USERS.DAT") ==
                    b.users_raised(b.users_raised(users_before, callers[0]), callers[1]));
        EXPECT_EQ(lines_of(read_file(b.tribbs / "DOOR.LOG")).size(), 2u);
    }
}

// The set-up check, run as the sysop runs it: what it says of each mistake.
struct check_row {
    const char* name;
    setup s;
    std::vector<std::string> said;  ///< lines the report holds
};

void check_the_set_up_check(const fs::path& example,
                            const std::function<std::string(const board&, const setup&)>& run_batch, bool dosbox_x)
{
    const std::string all_right = "Everything FLAGRUN can see from the host is right.";
    const std::string no_flag = "WRONG: FLAGRUN left no flag";
    const std::vector<check_row> rows = {
        {"as the README says",
         setup{},
         {"Right: C:\\TRIBBS\\USERS.DAT is there.", "Right: the node's drop files are in C:\\TRIBBS\\NODE1.",
          "Found C:/TRIBBS/CHECK1.TXT as ", "The six programs are beside FLAGRUN in ", all_right,
          "Right: GATEKEEP read the node's TRIBBS.SYS through FLAGRUN."}},
        {"DOS_DRIVE_C not set", with(&setup::drive_c_variable, false), {no_flag}},
        {"the programs not on PATH", with(&setup::programs_on_path, false), {no_flag}},
        {"mounted without -nocachedir", with(&setup::nocachedir, false), {no_flag}},
        {"the node's folder missing",
         with(&setup::node_folder, false),
         {"WRONG: no TRIBBS.SYS in C:\\TRIBBS\\NODE1", no_flag}},
        {"no TRIBBS.SYS",
         with(&setup::tribbs_sys, false),
         {"WRONG: no TRIBBS.SYS in C:\\TRIBBS\\NODE1", all_right,
          "WRONG: GATEKEEP could not read the node's TRIBBS.SYS"}},
    };
    for (const check_row& row : rows) {
        if (!dosbox_x && !row.s.nocachedir) continue;
        SCOPED_TRACE(row.name);
        board b(example, row.s, {level::equal});
        fs::copy_file(b.c / "TRIBBS" / "CALLBACK.BAT", b.c / "TRIBBS" / "CALLBACK.OLD");
        fs::remove(b.c / "TRIBBS" / "CALLBACK.BAT");
        fs::copy_file(example.parent_path() / "CHECK.BAT", b.c / "TRIBBS" / "CALLBACK.BAT");
        const std::string users_before = read_file(b.tribbs / "USERS.DAT");
        // The report is in CHECK1.TXT (on the screen too, but DOSBox-X's
        // shell drops the test's redirection of the screen after the
        // batch file's own ones).
        (void)run_batch(b, row.s);
        const std::string screen = read_file(b.tribbs / "CHECK1.TXT");
        for (const std::string& line : row.said)
            EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
        if (row.said.size() > 1 && row.said.back().starts_with("Right")) {
            EXPECT_EQ(screen.find("WRONG"), std::string::npos) << screen;
        }
        EXPECT_TRUE(read_file(b.tribbs / "USERS.DAT") == users_before);
    }
}

TEST(board_batch, dosbox_x_set_up_check_says_what_is_wrong)
{
    SKIP_WITHOUT_DOSBOX_X();
    check_the_set_up_check(examples / "dosbox-x" / "CALLBACK.BAT", run_in_dosbox_x, true);
}

// --- dosemu2, imitated --------------------------------------------------------

// COMMAND.COM as far as the example needs it, with dosemu2's UNIX: a host
// command runs only when its full path is listed in $_unix_exec, what it
// prints reaches the screen, and its exit code arrives as 0 or 192.
class dosemu2_imitation {
public:
    dosemu2_imitation(fs::path drive_c, std::vector<std::string> unix_exec, int verifier_code)
            : drive_c_(std::move(drive_c)), unix_exec_(std::move(unix_exec)), verifier_code_(verifier_code)
    {
    }

    std::string run(const std::string& batch)
    {
        call(batch);
        return screen_;
    }

private:
    // Drive C is the emulator's own mount, whatever the host's variables say.
    std::string host(const std::string& dos_path) const
    {
        std::string path = dos_path;
        if (path.size() < 2 || path[1] != ':') path = cwd_ + "\\" + path;
        std::string host_path;
        EXPECT_TRUE(platform::resolve_path(drive_c_.string() + "/" + path.substr(2), host_path)) << path;
        return host_path;
    }

    // The host files a name with a leading * ("C:\X\*.FLG") stands for.
    std::vector<fs::path> matching(const std::string& dos_path) const
    {
        const fs::path named = host(dos_path);
        const std::string pattern = upper(named.filename().string());
        std::vector<fs::path> found;
        if (!pattern.starts_with("*")) {
            if (!named.empty() && fs::exists(named)) found.push_back(named);
            return found;
        }
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(named.parent_path(), ignored))
            if (upper(entry.path().filename().string()).ends_with(pattern.substr(1))) found.push_back(entry.path());
        return found;
    }

    // %NAME% becomes the variable's value, as COMMAND.COM expands a line.
    std::string expand(const std::string& line) const
    {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::size_t close = line[i] == '%' ? line.find('%', i + 1) : std::string::npos;
            if (close == std::string::npos) {
                out += line[i];
                continue;
            }
            const auto value = variables_.find(upper(line.substr(i + 1, close - i - 1)));
            if (value != variables_.end()) out += value->second;
            i = close;
        }
        return out;
    }

    void call(const std::string& batch)
    {
        const std::vector<std::string> lines = lines_of(read_file(host(batch)));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string jump = execute(expand(lines[i]));
            if (jump.empty()) continue;
            const auto label = std::find(lines.begin(), lines.end(), ":" + jump);
            ASSERT_NE(label, lines.end()) << jump;
            i = static_cast<std::size_t>(label - lines.begin());
        }
    }

    // Runs one line; hands back the label of a GOTO. A redirection of its
    // output (> or >>) at the end of a line goes into that file.
    std::string execute(const std::string& line)
    {
        if (!upper(line).starts_with("IF ")) {
            const std::size_t arrow = line.find(" >");
            if (arrow != std::string::npos) {
                const bool append = line.compare(arrow, 3, " >>") == 0;
                std::string target = line.substr(arrow + (append ? 3 : 2));
                target.erase(0, target.find_first_not_of(' '));
                std::string screen;
                screen.swap(screen_);
                const std::string jump = execute(line.substr(0, arrow));
                screen.swap(screen_);
                std::ofstream out(host(target), append ? std::ios::binary | std::ios::app : std::ios::binary);
                out << screen;
                return jump;
            }
        }
        const std::size_t blank = line.find(' ');
        const std::string command = upper(line.substr(0, blank));
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (command == "@ECHO" || command == "REM" || command.starts_with(":")) return {};
        if (command == "GOTO") return upper(rest);
        if (command == "ECHO") screen_ += rest + "\r\n";
        else if (command == "TYPE") screen_ += read_file(host(rest));
        else if (command == "CD") cwd_ = "C:" + rest;
        else if (command == "CALL") call(rest);
        else if (command == "IF") return condition(rest);
        else if (command == "SET") variables_[upper(rest.substr(0, rest.find('=')))] = rest.substr(rest.find('=') + 1);
        else if (command == "DEL")
            for (const fs::path& file : matching(rest)) fs::remove(file);
        else if (command == "UNIX") run_on_host(rest);
        else if (command == "GATEKEEP" || command == "UPLIFT" || command == "DURATION") run_directly(command, rest);
        else if (command == "RECALL.EXE") errorlevel_ = verifier_code_;
        else ADD_FAILURE() << "not imitated: " << line;
        return {};
    }

    std::string condition(const std::string& text)
    {
        std::istringstream words(text);
        std::string word;
        words >> word;
        bool negate = false;
        if (upper(word) == "NOT") {
            negate = true;
            words >> word;
        }
        std::string operand;
        words >> operand;
        bool holds = false;
        if (upper(word) == "EXIST") holds = !matching(operand).empty();
        else if (upper(word) == "ERRORLEVEL") holds = errorlevel_ >= std::stoi(operand);
        else ADD_FAILURE() << "not imitated: IF " << text;
        std::string then;
        std::getline(words >> std::ws, then);
        return holds != negate ? execute(then) : std::string();
    }

    void run_on_host(const std::string& text)
    {
        std::istringstream words(text);
        std::string command;
        words >> command;
        if (std::find(unix_exec_.begin(), unix_exec_.end(), command) == unix_exec_.end()) {
            screen_ +=
                "unix: execution of " + command + " is not allowed. Add " + command + " to $_unix_exec list.\r\n";
            errorlevel_ = 192;
            return;
        }
        testing_support::run_options o;
        for (std::string word; words >> word;) o.args.push_back(word);
        o.input_is_null = true;
        o.error_to_null = true;  // dosemu2's own log
        // The installed program is the one just built.
        const auto result = testing_support::run(testing_support::program(fs::path(command).filename().string()), o);
        screen_ += result.out;
        errorlevel_ = result.exit_code == 0 ? 0 : 192;
    }

    // A board that runs the programs itself (DOS, Windows): the program
    // runs in the current folder, its quotes taken off as its C run-time
    // does, and its exit code is the ERRORLEVEL.
    void run_directly(const std::string& command, const std::string& text)
    {
        std::istringstream words(text);
        testing_support::run_options o;
        for (std::string word; words >> word;) {
            std::erase(word, '"');
            o.args.push_back(word);
        }
        o.input_is_null = true;
        o.cwd = host(cwd_ + "\\.");
        std::string program = command;
        std::transform(program.begin(), program.end(), program.begin(), platform::ascii_lower);
        const auto result = testing_support::run(testing_support::program(program), o);
        errorlevel_ = result.exit_code;
    }

    fs::path drive_c_;
    std::vector<std::string> unix_exec_;
    int verifier_code_;
    std::string cwd_ = "C:\\";
    std::string screen_;
    std::map<std::string, std::string> variables_;
    int errorlevel_ = 0;
};

// The programs that the example configuration lets dosemu2 run.
std::vector<std::string> example_unix_exec()
{
    std::vector<std::string> listed;
    for (const std::string& line : lines_of(read_file(examples / "dosemu2" / "dosemurc"))) {
        if (!line.starts_with("$_unix_exec")) continue;
        std::istringstream words(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
        for (std::string word; words >> word;) listed.push_back(word);
    }
    return listed;
}

std::string run_in_dosemu2_imitation(const board& b, const setup& s)
{
    testing_support::set_environment("DOS_DRIVE_C", s.drive_c_variable ? b.c.string() : "");
    // Programs not where $_unix_exec says: dosemu2 refuses to run them.
    const std::string screen =
        dosemu2_imitation(b.c, s.programs_on_path ? example_unix_exec() : std::vector<std::string>{}, s.verifier_code)
            .run("C:\\TRIBBS\\CALLBACK.BAT");
    // dosemu2's own refusals are its words, not the batch file's.
    std::string said;
    for (const std::string& line : lines_of(screen))
        if (!line.starts_with("unix: ")) said += line + "\r\n";
    return said;
}

TEST(board_batch, dosemu2_imitated_never_tells_a_caller_a_verdict_that_is_not_true)
{
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())
        GTEST_SKIP() << why;
    if (testing_support::windows_programs()) GTEST_SKIP() << "dosemu2 runs on POSIX hosts";
    if (std::string(SYSOPKIT_VERDICT_DIR).empty())
        GTEST_SKIP() << "nasm was missing at build time, so the board's VERIFY programs were not made";
    check_every_mistake(examples / "dosemu2" / "CALLBACK.BAT", run_in_dosemu2_imitation, false);
}

TEST(board_batch, dosemu2_imitated_set_up_check_says_what_is_wrong)
{
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())
        GTEST_SKIP() << why;
    if (testing_support::windows_programs()) GTEST_SKIP() << "dosemu2 runs on POSIX hosts";
    if (std::string(SYSOPKIT_VERDICT_DIR).empty())
        GTEST_SKIP() << "nasm was missing at build time, so the board's VERIFY programs were not made";
    check_the_set_up_check(examples / "dosemu2" / "CALLBACK.BAT", run_in_dosemu2_imitation, false);
}

// --- dosemu2, the real one ------------------------------------------------------

// What keeps the route through the real dosemu2 from being tried, or nothing.
std::string real_dosemu2_route_missing()
{
    if (std::string missing = testing_support::dosemu2_missing(); !missing.empty()) return missing;
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty()) return why;
    if (std::string(SYSOPKIT_VERDICT_DIR).empty()) return "nasm was missing at build time, so ROUTE.COM was not made";
    return {};
}

// The example CALLBACK.BAT's "unix" lines for node 1, with the programs'
// folder in place of /usr/local/bin: the calls the board makes.
std::map<std::string, std::string> example_unix_calls(const std::string& programs)
{
    std::map<std::string, std::string> calls;
    for (std::string line : lines_of(read_file(examples / "dosemu2" / "CALLBACK.BAT"))) {
        if (!line.starts_with("unix ")) continue;
        for (std::size_t at; (at = line.find("%NODE%")) != std::string::npos;) line.replace(at, 6, "1");
        const std::string tail = line.substr(5);
        const std::string flagrun = "/usr/local/bin/flagrun";
        EXPECT_TRUE(tail.starts_with(flagrun)) << line;
        std::istringstream words(tail);
        std::string program, folder, name, first;
        words >> program >> folder >> name >> first;
        calls[name + (name == "duration" ? " " + first : "")] = programs + "/flagrun" + tail.substr(flagrun.size());
    }
    return calls;
}

// The board's calls run inside a real dosemu2, as the example configuration
// sets it up: not as root ($_unix_exec, which lists FLAGRUN), drive C's
// host folder in DOS_DRIVE_C, a /tmp of its own. ROUTE.COM, its shell, runs
// each call with dosemu2's UNIX.COM and writes what DOS then sees of the
// flag folder, a line a call; those lines come back.
std::vector<std::string> run_in_real_dosemu2(const board& b, const std::vector<std::string>& calls,
                                             bool unix_exec_listed)
{
    const fs::path root = b.root.path();
    const fs::path programs = root / "bin";
    fs::create_directories(programs);
    for (const char* name : {"flagrun", "gatekeep", "uplift", "duration"})
        fs::copy_file(testing_support::program(name), programs / name);
    fs::copy_file(std::string(SYSOPKIT_VERDICT_DIR) + "/ROUTE.COM", b.c / "command.com",
                  fs::copy_options::overwrite_existing);
    std::string route;
    for (const std::string& call : calls) route += "C:\\TRIBBS\\NODE1\\FLAGS\t" + call + "\r\n";
    write_file(b.c / "ROUTE.TXT", route);
    const temp_dir lock_tmp;
    testing_support::dosemu2_run run;
    run.home = root / "home";
    run.drive_c = b.c;
    run.lock_tmp = lock_tmp.path();
    run.shared = root;
    if (unix_exec_listed) run.unix_exec = (programs / "flagrun").string();
    run.as_nobody = true;
    testing_support::run_options o = testing_support::dosemu2_options(run);
    o.time_limit = std::chrono::seconds(120);
    // dosemu2's /tmp, and everything it and the programs touch, belong to
    // the user it runs as.
    for (const fs::path& top : {root, lock_tmp.path()}) {
        EXPECT_EQ(::chown(top.c_str(), 65534, 65534), 0) << top;
        for (const auto& entry : fs::recursive_directory_iterator(top))
            EXPECT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    fs::permissions(lock_tmp.path(), fs::perms::all | fs::perms::sticky_bit);
    const auto result = testing_support::run("/usr/bin/unshare", o);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    std::vector<std::string> seen = lines_of(read_file(testing_support::made_in_dosemu2(b.c, "ROUTE.OUT")));
    for (std::string& line : seen)
        while (!line.empty() && line.back() == ' ') line.pop_back();
    return seen;
}

// The example's calls for a caller below, at and above level 100, through
// dosemu2's own UNIX.COM: DOS sees the flag of each true answer (and the
// program's words in OUTPUT.TXT), USERS.DAT is raised exactly when the
// caller is below, and the door's time is logged. Then the mistakes that
// apply to dosemu2: FLAGRUN not in $_unix_exec, and no TRIBBS.SYS; the old
// flags, left as a stale answer, are never what DOS sees.
TEST(board_batch, real_dosemu2_takes_the_examples_route)
{
    if (const std::string missing = real_dosemu2_route_missing(); !missing.empty()) GTEST_SKIP() << missing;
    struct row {
        const char* description;
        level caller;
        bool unix_exec_listed;
        bool tribbs_sys;
        std::vector<std::string> calls;  // keys of example_unix_calls
        std::vector<std::string> seen;   // what DOS sees after each call
    };
    const std::string answer0 = "EXIT0.FLG OUTPUT.TXT";
    const std::vector<row> rows = {
        {"a caller below 100",
         level::below,
         true,
         true,
         {"gatekeep", "uplift", "gatekeep", "duration -START", "duration -END"},
         {answer0, answer0, "EXIT1.FLG OUTPUT.TXT", answer0, answer0}},
        {"a caller at 100", level::equal, true, true, {"gatekeep"}, {"EXIT1.FLG OUTPUT.TXT"}},
        {"a caller above 100", level::above, true, true, {"gatekeep"}, {"EXIT2.FLG OUTPUT.TXT"}},
        {"FLAGRUN not in $_unix_exec", level::above, false, true, {"gatekeep", "duration -START"}, {"", ""}},
        {"no TRIBBS.SYS",
         level::above,
         true,
         false,
         {"gatekeep", "uplift"},
         {"FAIL.FLG OUTPUT.TXT", "FAIL.FLG OUTPUT.TXT"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.description);
        setup s;
        s.tribbs_sys = r.tribbs_sys;
        board b(examples / "dosemu2" / "CALLBACK.BAT", s, {r.caller});
        const std::string users_before = read_file(b.tribbs / "USERS.DAT");
        const std::map<std::string, std::string> example = example_unix_calls((b.root / "bin").string());
        std::vector<std::string> calls;
        for (const std::string& key : r.calls) {
            ASSERT_TRUE(example.count(key)) << key;
            calls.push_back(example.at(key));
        }
        EXPECT_EQ(run_in_real_dosemu2(b, calls, r.unix_exec_listed), r.seen);
        const std::string users_after = read_file(b.tribbs / "USERS.DAT");
        if (r.caller == level::below) {
            EXPECT_EQ(users_after, b.users_raised(users_before, b.options.online_caller));
            EXPECT_NE(read_file(b.node_folder(1) / "TRIBBS.SYS").find("\r\n100\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(users_after, users_before);
        }
        const bool timed = std::find(r.calls.begin(), r.calls.end(), "duration -END") != r.calls.end();
        const fs::path door_log = testing_support::made_in_dosemu2(b.tribbs, "DOOR.LOG");
        EXPECT_EQ(fs::exists(door_log), timed);
        if (timed) {
            const std::vector<std::string> log = lines_of(read_file(door_log));
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with("        * * * * * * Elapsed Time - 00:00:")) << log[0];
        }
    }
}

// The examples for a board that calls the programs itself: a door only for
// callers at level 100 or above, and any doubt (no TRIBBS.SYS) falls to the
// guest door; UPLIFT's failure is never told as a raise.
TEST(board_batch, direct_calls_take_the_lesser_door_when_in_doubt)
{
    if (testing_support::windows_programs()) GTEST_SKIP() << "drive letters are Windows' own there";
    struct row {
        const char* name;
        const char* level;  ///< TRIBBS.SYS line 4, or nullptr for no TRIBBS.SYS
        std::string gate;   ///< what gatekeep.bat shows
    };
    const std::string guest = "The guest door.\r\n";
    const std::string full = "The full door.\r\n";
    const row rows[] = {
        {"below", "20", guest},
        {"at the level", "100", full},
        {"above", "255", full},
        {"no TRIBBS.SYS", nullptr, "Your level could not be checked; the guest door opens instead.\r\n" + guest},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const temp_dir c;
        fs::create_directories(c / "TRIBBS" / "NODE1");
        fs::create_directories(c / "DOORS" / "FULL");
        fs::create_directories(c / "DOORS" / "GUEST");
        write_file(c / "DOORS" / "FULL" / "FULLDOOR.BAT", "ECHO The full door.\r\n");
        write_file(c / "DOORS" / "GUEST" / "GUESTDR.BAT", "ECHO The guest door.\r\n");
        fs::copy_file(examples / "gatekeep.bat", c / "TRIBBS" / "GATEKEEP.BAT");
        if (r.level != nullptr)
            write_file(c / "TRIBBS" / "NODE1" / "TRIBBS.SYS",
                       testing_support::tribbs_sys("John Smith", "Swordfish", r.level, "30"));
        testing_support::set_environment("DOS_DRIVE_C", c.str());
        EXPECT_EQ(dosemu2_imitation(c.path(), {}, 0).run("C:\\TRIBBS\\GATEKEEP.BAT"), r.gate);
    }
    // UPLIFT without USERS.DAT: the caller is told nothing that is not true.
    const temp_dir c;
    fs::create_directories(c / "TRIBBS" / "NODE1");
    fs::create_directories(c / "TRIBBS" / "DOORS" / "RECALL");
    write_file(c / "TRIBBS" / "NODE1" / "TRIBBS.SYS",
               testing_support::tribbs_sys("John Smith", "Swordfish", "20", "30"));
    fs::copy_file(examples / "uplift.bat", c / "TRIBBS" / "UPLIFT.BAT");
    testing_support::set_environment("DOS_DRIVE_C", c.str());
    EXPECT_EQ(dosemu2_imitation(c.path(), {}, 0).run("C:\\TRIBBS\\UPLIFT.BAT"),
              "Your new level could not be confirmed; the sysop will see to it.\r\n");
}

// The lines the README shows a sysop are the examples these tests run.
TEST(board_batch, the_readme_shows_the_examples_as_they_are)
{
    const std::string readme = read_file(fs::path(SYSOPKIT_SOURCE_DIR) / "README.md");
    for (const char* example :
         {"dosbox-x/CALLBACK.BAT", "dosbox-x/dosbox-x.conf", "dosemu2/CALLBACK.BAT", "dosemu2/dosemurc"}) {
        for (const std::string& line : lines_of(read_file(examples / example))) {
            if (line.starts_with("REM") || line.starts_with("#")) continue;
            EXPECT_NE(readme.find(line), std::string::npos) << example << ": " << line;
        }
    }
}

}  // namespace
