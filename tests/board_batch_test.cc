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
#include <map>
#include <set>
#include <sstream>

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

// Drive C of a board whose batch file runs a door after the call-back
// verifier: C:\TRIBBS made by mkboard with the caller on line at a level
// below, at or above 100, the verifier, the door and the example batch file.
struct board {
    temp_dir c;
    mkboard::board_options options;
    fs::path tribbs = c / "TRIBBS";

    board(level wanted, const fs::path& example)
    {
        options.callers = 40;
        options.today = {2026, 6, 1};
        options.online_caller = find_caller(wanted);
        EXPECT_EQ(mkboard::write_board(tribbs.string(), options), "");
        fs::create_directories(tribbs / "DOORS" / "RECALL");
        fs::create_directories(tribbs / "DOORS" / "TRADEWAR");
        write_file(tribbs / "DOORS" / "TRADEWAR" / "TW2002.BAT", "@ECHO OFF\r\nECHO The door ran.\r\n");
        fs::copy_file(example, tribbs / "CALLBACK.BAT");
    }

    std::int64_t find_caller(level wanted) const
    {
        for (std::uint32_t i = 0; i < options.callers; ++i) {
            const int caller_level = mkboard::make_user(options, i).view().security_level();
            if ((wanted == level::below && caller_level < 100) || (wanted == level::equal && caller_level == 100) ||
                (wanted == level::above && caller_level > 100))
                return i;
        }
        ADD_FAILURE() << "no such caller on the board";
        return 0;
    }

    // The verifier as a DOS program that ends with code (0: confirmed).
    void verifier(int code) const
    {
        fs::copy_file(std::string(SYSOPKIT_VERDICT_DIR) + "/VERIFY" + std::to_string(code) + ".COM",
                      tribbs / "DOORS" / "RECALL" / "RECALL.EXE", fs::copy_options::overwrite_existing);
    }
};

// One call of the example: what the caller saw, and the board afterwards.
struct case_row {
    const char* name;
    level caller;
    int verifier_code;
    bool users_read_only;
    std::string screen;  ///< the batch file's own lines; the door's follows
    bool raised;
};

const std::string door = "The door ran.\r\n";

const case_row cases[] = {
    {"below, verified", level::below, 0, false, "Verified: your level is now 100, with 30 more minutes today.\r\n", true},
    {"equal, verified", level::equal, 0, false, "Verified before: your level is 100.\r\n", false},
    {"above, verified", level::above, 0, false, "Verified before: your level is above 100.\r\n", false},
    {"below, not verified", level::below, 1, false, "Not verified: your level stays as it was.\r\n", false},
    {"below, USERS.DAT read-only", level::below, 0, true,
     "Your level could not be raised; the sysop will see to it.\r\n", false},
};

// Runs the example for one case and checks all it did. run_batch runs
// C:\TRIBBS\CALLBACK.BAT on drive C and hands back the screen.
void check_case(const case_row& row, const fs::path& example,
                const std::function<std::string(const board&, int verifier_code)>& run_batch)
{
    SCOPED_TRACE(row.name);
    board b(row.caller, example);
    b.verifier(row.verifier_code);
    const std::string users_before = read_file(b.tribbs / "USERS.DAT");
    const std::string tribbs_before = read_file(b.tribbs / "TRIBBS.SYS");
    const std::string door_before = read_file(b.tribbs / "DOOR.SYS");
    if (row.users_read_only) fs::permissions(b.tribbs / "USERS.DAT", fs::perms::owner_write, fs::perm_options::remove);

    const std::string screen = run_batch(b, row.verifier_code);

    const std::uint32_t online = static_cast<std::uint32_t>(b.options.online_caller);
    const common::user_record caller = mkboard::make_user(b.options, online);
    const std::string users_after = read_file(b.tribbs / "USERS.DAT");
    if (row.raised) {
        EXPECT_EQ(screen, row.screen + door);
        std::string expected = users_before;
        common::user_record raised = caller;
        raised.set_security_level(100);
        raised.set_time_remaining(static_cast<std::uint16_t>(caller.view().time_remaining() + 30));
        expected.replace(online * common::record_size, common::record_size,
                         reinterpret_cast<const char*>(raised.bytes.data()), common::record_size);
        EXPECT_EQ(users_after, expected);
        EXPECT_EQ(lines_of(read_file(b.tribbs / "TRIBBS.SYS"))[3], "100");
        EXPECT_EQ(lines_of(read_file(b.tribbs / "DOOR.SYS"))[14], "100");
    } else {
        if (row.users_read_only) {
            // What UPLIFT printed, shown from OUTPUT.TXT.
            ASSERT_TRUE(screen.starts_with(row.screen)) << screen;
            EXPECT_TRUE(screen.ends_with("\r\nUnable to open USERS.DAT\r\n" + door)) << screen;
        } else {
            EXPECT_EQ(screen, row.screen + door);
        }
        EXPECT_EQ(users_after, users_before);
        EXPECT_EQ(read_file(b.tribbs / "TRIBBS.SYS"), tribbs_before);
        EXPECT_EQ(read_file(b.tribbs / "DOOR.SYS"), door_before);
    }
    // The door was timed, and the flags of the last step are all that is left.
    const std::vector<std::string> log = lines_of(read_file(b.tribbs / "DOOR.LOG"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("        * * * * * * Elapsed Time - 00:00:0")) << log[0];
    std::set<std::string> flags;
    for (const auto& entry : fs::directory_iterator(b.tribbs / "FLAGS")) flags.insert(entry.path().filename().string());
    EXPECT_EQ(flags, (std::set<std::string>{"EXIT0.FLG", "OUTPUT.TXT"}));
}

// --- DOSBox-X, the real one ---------------------------------------------------

// The [dos] lines of the example configuration, as the sysop copies them.
std::string example_dos_section()
{
    std::string lines;
    bool in_dos = false;
    for (const std::string& line : lines_of(read_file(examples / "dosbox-x" / "dosbox-x.conf"))) {
        if (line.starts_with("[")) in_dos = line == "[dos]";
        else if (in_dos && !line.empty() && !line.starts_with("#")) lines += line + "\n";
    }
    return lines;
}

std::string run_in_dosbox_x(const board& b, int)
{
    // The screen is the batch file's standard output, caught in a file.
    write_file(b.c / "DOSBOX.CNF", testing_support::dosbox_x_config(b.c.path(), example_dos_section(),
                                                                     {"COMMAND /C C:\\TRIBBS\\CALLBACK.BAT > C:\\SCREEN.TXT"}));
    testing_support::run_options o = testing_support::dosbox_x_options(b.c / "DOSBOX.CNF", b.c.path());
    const fs::path programs = fs::path(testing_support::program("flagrun")).parent_path();
    o.env.emplace_back("DOS_DRIVE_C", b.c.str());
    o.env.emplace_back("PATH", programs.string() + ":" + std::getenv("PATH"));
    const auto result = testing_support::run(std::getenv("SYSOPKIT_DOSBOX_X"), o);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    return read_file(b.c / "SCREEN.TXT");
}

TEST(board_batch, dosbox_x_takes_each_branch_of_the_example)
{
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string missing = testing_support::dosbox_x_missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (std::string(SYSOPKIT_VERDICT_DIR).empty()) GTEST_SKIP() << "nasm was missing at build time";
    for (const case_row& row : cases) check_case(row, examples / "dosbox-x" / "CALLBACK.BAT", run_in_dosbox_x);
}

// --- dosemu2, imitated --------------------------------------------------------

// COMMAND.COM as far as the example needs it, with dosemu2's UNIX: a host
// command runs only when its full path is listed in $_unix_exec, what it
// prints reaches the screen, and its exit code arrives as 0 or 192.
class dosemu2_imitation {
public:
    dosemu2_imitation(std::vector<std::string> unix_exec, int verifier_code)
        : unix_exec_(std::move(unix_exec)), verifier_code_(verifier_code)
    {
    }

    std::string run(const std::string& batch)
    {
        call(batch);
        return screen_;
    }

private:
    std::string host(const std::string& dos_path) const
    {
        std::string path = dos_path;
        if (path.size() < 2 || path[1] != ':') path = cwd_ + "\\" + path;
        std::string host_path;
        EXPECT_TRUE(platform::resolve_path(path, host_path)) << path;
        return host_path;
    }

    void call(const std::string& batch)
    {
        const std::vector<std::string> lines = lines_of(read_file(host(batch)));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string jump = execute(lines[i]);
            if (jump.empty()) continue;
            const auto label = std::find(lines.begin(), lines.end(), ":" + jump);
            ASSERT_NE(label, lines.end()) << jump;
            i = static_cast<std::size_t>(label - lines.begin());
        }
    }

    // Runs one line; hands back the label of a GOTO.
    std::string execute(const std::string& line)
    {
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
        else if (command == "UNIX") run_on_host(rest);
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
        if (upper(word) == "EXIST") holds = std::filesystem::exists(host(operand));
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
            ADD_FAILURE() << command << " is not in $_unix_exec";
            return;
        }
        testing_support::run_options o;
        for (std::string word; words >> word;) o.args.push_back(word);
        o.input_is_null = true;
        // The installed program is the one just built.
        const auto result = testing_support::run(testing_support::program(fs::path(command).filename().string()), o);
        screen_ += result.out;
        errorlevel_ = result.exit_code == 0 ? 0 : 192;
    }

    std::vector<std::string> unix_exec_;
    int verifier_code_;
    std::string cwd_ = "C:\\";
    std::string screen_;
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

TEST(board_batch, dosemu2_imitated_takes_each_branch_of_the_example)
{
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())
        GTEST_SKIP() << why;
    if (testing_support::windows_programs()) GTEST_SKIP() << "dosemu2 runs on POSIX hosts";
    for (const case_row& row : cases) {
        check_case(row, examples / "dosemu2" / "CALLBACK.BAT", [](const board& b, int verifier_code) {
            testing_support::set_environment("DOS_DRIVE_C", b.c.str());
            return dosemu2_imitation(example_unix_exec(), verifier_code).run("C:\\TRIBBS\\CALLBACK.BAT");
        });
    }
}

// The lines the README shows a sysop are the examples these tests run.
TEST(board_batch, the_readme_shows_the_examples_as_they_are)
{
    const std::string readme = read_file(fs::path(SYSOPKIT_SOURCE_DIR) / "README.md");
    for (const char* example : {"dosbox-x/CALLBACK.BAT", "dosbox-x/dosbox-x.conf", "dosemu2/CALLBACK.BAT",
                                "dosemu2/dosemurc"}) {
        for (const std::string& line : lines_of(read_file(examples / example))) {
            if (line.starts_with("REM") || line.starts_with("#")) continue;
            EXPECT_NE(readme.find(line), std::string::npos) << example << ": " << line;
        }
    }
}

}  // namespace
