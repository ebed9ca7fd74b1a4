// FLAGRUN as a board's batch file runs it: the exit code of one of the six
// programs left as EXITn.FLG, what it printed as OUTPUT.TXT.
#include "common/frame.h"
#include "platform/ascii.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::crlf;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

// The names in a folder, in byte order.
std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// What a run of FLAGRUN said: its screen, and its standard error apart.
struct flagrun_result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A board's drive C: TRIBBS.SYS of a caller at level 100 in its root.
struct drive_c {
    temp_dir dir;
    temp_dir errors;
    drive_c() { write_file(dir / "TRIBBS.SYS", testing_support::tribbs_sys("John Q. Public", "SECRET", "100", "45")); }

    flagrun_result flagrun(std::vector<std::string> args, const std::string& runner = "",
                           std::vector<std::pair<std::string, std::string>> env = {}) const
    {
        testing_support::run_options o;
        o.args = std::move(args);
        o.cwd = dir.str();
        o.input_is_null = true;
        o.env = std::move(env);
        if (std::none_of(o.env.begin(), o.env.end(), [](const auto& e) { return e.first == "DOS_DRIVE_C"; }))
            o.env.emplace_back("DOS_DRIVE_C", dir.str());
        o.error_file = (errors / "stderr").string();
        const auto result = testing_support::run(runner.empty() ? testing_support::program("flagrun") : runner, o);
        return {result.exit_code, result.out, read_file(errors / "stderr")};
    }
};

// FLAGRUN starts the program it runs, which an emulated build cannot.
#define SKIP_WHEN_EMULATED()                                                                                           \
    if (const std::string why = testing_support::emulated_programs_cannot_start_others(); !why.empty())                \
    GTEST_SKIP() << why

// GATEKEEP's answer for John Q. Public at level 100, as its page gives it.
std::string gatekeep_verdict(const char* word, int code)
{
    return crlf("GATEKEEP.EXE v0.1" + std::string(common::maker_notice) + "Beta test release.  " +
                std::string(common::support_line) + "\nSecurity level for John Q. Public:  100\n\n" +
                "John Q. Public's security level " + word + " the requested security level\nReturning ERRORLEVEL " +
                std::to_string(code) + "\n\n");
}

TEST(flagrun_program, leaves_the_flag_of_each_verdict_and_only_that_one)
{
    SKIP_WHEN_EMULATED();
    struct row {
        const char* target;
        const char* word;
        int code;
    };
    const drive_c c;
    const fs::path flags = c.dir / "FLAGS";
    fs::create_directories(flags);
    for (const row& r : {row{"101", "is LOWER than", 0}, row{"100", "MATCHES", 1}, row{"99", "is HIGHER than", 2}}) {
        // Flags of earlier runs, in any case, and what else lives there.
        for (const char* old : {"EXIT0.FLG", "exit2.flg", "Exit17.Flg", "output.txt", "FAIL.FLG", "answer.$$$"})
            write_file(flags / old, "old");
        write_file(flags / "EXIT.TXT", "kept");
        write_file(flags / "EXIT1234.FLG", "kept");
        const auto result =
            c.flagrun({c.dir.str() + "/FLAGS", "gatekeep", "/D:" + c.dir.str(), std::string("/S:") + r.target});
        EXPECT_EQ(result.exit_code, 0) << r.target;
        EXPECT_EQ(result.out, "") << r.target;
        EXPECT_EQ(result.err, "") << r.target;
        const std::string flag = "EXIT" + std::to_string(r.code) + ".FLG";
        EXPECT_EQ(names_in(flags), (std::set<std::string>{flag, "EXIT.TXT", "EXIT1234.FLG", "OUTPUT.TXT"})) << r.target;
        EXPECT_EQ(read_file(flags / "OUTPUT.TXT"), gatekeep_verdict(r.word, r.code)) << r.target;
        EXPECT_EQ(read_file(flags / flag), std::to_string(r.code) + "\r\n") << r.target;
    }
}

TEST(flagrun_program, takes_the_folder_as_the_programs_take_a_dos_path)
{
    SKIP_WHEN_EMULATED();
    if (testing_support::windows_programs()) GTEST_SKIP() << "drive letters are Windows' own there";
    struct row {
        const char* typed;
        const char* made;  // the folder the flags land in
    };
    for (const row& r : {row{"C:\\FLAGS", "FLAGS"}, row{"C:/flags/", "flags"}, row{"c:\\Node1\\Flags\\", "node1/Flags"},
                         row{"C:\\", "."}, row{"C:", "."}}) {
        const drive_c c;
        fs::create_directories(c.dir / "node1");
        const auto result = c.flagrun({r.typed, "GATEKEEP.EXE", "/D:C:\\", "/S:100"});
        EXPECT_EQ(result.exit_code, 0) << r.typed;
        EXPECT_TRUE(fs::exists(c.dir / r.made / "EXIT1.FLG")) << r.typed;
        EXPECT_EQ(read_file(c.dir / r.made / "OUTPUT.TXT"), gatekeep_verdict("MATCHES", 1)) << r.typed;
    }
}

TEST(flagrun_program, hands_the_arguments_over_unchanged_and_runs_the_program_in_the_folder)
{
    SKIP_WHEN_EMULATED();
    if (testing_support::windows_programs()) GTEST_SKIP() << "drive letters are Windows' own there";
    const drive_c c;
    fs::create_directories(c.dir / "my logs");
    EXPECT_EQ(c.flagrun({"C:/RUN", "duration", "-START"}).exit_code, 0);
    // The stamp lies in the flag folder, where the program ran.
    EXPECT_TRUE(fs::exists(c.dir / "RUN" / "duration.tim"));
    EXPECT_TRUE(fs::exists(c.dir / "RUN" / "EXIT0.FLG"));
    EXPECT_EQ(c.flagrun({"C:/RUN", "duration", "-END", "C:\\my logs\\door.log"}).exit_code, 0);
    EXPECT_TRUE(fs::exists(c.dir / "RUN" / "EXIT0.FLG"));
    EXPECT_FALSE(fs::exists(c.dir / "RUN" / "duration.tim"));
    // DURATION takes its arguments in upper case, as ever.
    const std::string log = read_file(c.dir / "my logs" / "DOOR.LOG");
    EXPECT_TRUE(log.starts_with("        * * * * * * Elapsed Time - 00:00:0")) << log;
    // A failure is no answer: FAIL.FLG, and no EXIT30.FLG.
    const auto failed = c.flagrun({"C:/RUN", "duration", "-END", "C:\\my logs\\door.log"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(read_file(c.dir / "my logs" / "DOOR.LOG"), log);
    EXPECT_EQ(names_in(c.dir / "RUN"), (std::set<std::string>{"FAIL.FLG", "OUTPUT.TXT"}));
    EXPECT_EQ(read_file(c.dir / "RUN" / "FAIL.FLG"), "exit code 30\r\n");
}

TEST(flagrun_program, names_only_the_six_and_clears_the_old_flags_even_so)
{
    const drive_c c;
    const fs::path flags = c.dir / "FLAGS";
    fs::create_directories(flags);
    struct row {
        const char* program;
        const char* said;  ///< as FLAGRUN repeats it: a control byte as "?"
    };
    for (const row& r : {row{"sh", "sh"}, row{"flagrun", "flagrun"}, row{"../bin/gatekeep", "../bin/gatekeep"},
                         row{"/bin/true", "/bin/true"}, row{"gatekeep.com", "gatekeep.com"}, row{"", ""},
                         row{"\x1b]0;owned\x07\x1b[2J", "?]0;owned??[2J"}}) {
        const char* program = r.program;
        write_file(flags / "EXIT0.FLG", "old");
        const auto result = c.flagrun({flags.string(), program, "/S:1"});
        EXPECT_EQ(result.exit_code, 10) << program;
        EXPECT_TRUE(result.out.starts_with("FLAGRUN.EXE v1.1")) << result.out;
        EXPECT_EQ(result.err, "Unknown program: " + std::string(r.said) + "\n") << program;
        EXPECT_EQ(names_in(flags), std::set<std::string>{"FAIL.FLG"}) << program;
    }
    // A line split at a blank in a host path: no stray folder is made.
    const auto result = c.flagrun({(c.dir / "my").string(), "board/c/TRIBBS/NODE1/FLAGS", "gatekeep"});
    EXPECT_EQ(result.exit_code, 10);
    EXPECT_FALSE(fs::exists(c.dir / "my"));
}

TEST(flagrun_program, help_touches_nothing)
{
    const drive_c c;
    const fs::path flags = c.dir / "FLAGS";
    fs::create_directories(flags);
    write_file(flags / "EXIT0.FLG", "old");
    const std::string folder = flags.string();
    const std::vector<std::vector<std::string>> asks = {{},
                                                        {"?"},
                                                        {"/?"},
                                                        {"-h"},
                                                        {"--help"},
                                                        {"/H"},
                                                        {"--HELP", "gatekeep"},
                                                        {"/?", "gatekeep"},
                                                        {folder},
                                                        {folder, "?"},
                                                        {folder, "/?"},
                                                        {folder, "--help"},
                                                        {folder, "-h"},
                                                        {"X?", "gatekeep", "/S:1"}};
    for (const std::vector<std::string>& args : asks) {
        const auto result = c.flagrun(args);
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args.front() + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_EQ(result.exit_code, 10);
        EXPECT_TRUE(result.out.starts_with("FLAGRUN.EXE v1.1")) << result.out;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(names_in(flags), std::set<std::string>{"EXIT0.FLG"});
    EXPECT_EQ(names_in(c.dir.path()), (std::set<std::string>{"FLAGS", "TRIBBS.SYS"}));
    // The sample-board maker likewise: its usage, and no board in a folder "?".
    for (const char* ask : {"?", "/?", "-h", "--help", "/H"}) {
        const auto result = testing_support::run_in(testing_support::program("mkboard"), c.dir.path(), {ask});
        EXPECT_EQ(result.exit_code, 0) << ask;
        EXPECT_TRUE(result.out.starts_with("usage: mkboard DIR")) << ask;
    }
    EXPECT_EQ(names_in(c.dir.path()), (std::set<std::string>{"FLAGS", "TRIBBS.SYS"}));
}

// A failure of the program run is never left as the flag of an answer it
// shares a code with: GATEKEEP's 1 ("equal") above all.
TEST(flagrun_program, a_failure_leaves_fail_flg_and_never_an_answers_flag)
{
    SKIP_WHEN_EMULATED();
    if (testing_support::windows_programs()) GTEST_SKIP() << "drive letters are Windows' own there";
    struct row {
        const char* name;
        std::vector<std::string> args;
        const char* fail;  // FAIL.FLG's line, or nullptr for an answer
        const char* flag;  // the answer's flag
    };
    const row rows[] = {
        {"gatekeep at the level", {"gatekeep", "/D:C:", "/S:100"}, nullptr, "EXIT1.FLG"},
        {"gatekeep, no TRIBBS.SYS", {"gatekeep", "/D:C:\\NOWHERE", "/S:100"}, "exit code 1", nullptr},
        {"gatekeep, no /S:", {"gatekeep", "/D:C:"}, "exit code 1", nullptr},
        {"gatekeep, no /D:", {"gatekeep", "/S:100"}, "exit code 1", nullptr},
        {"gatekeep, a typo", {"gatekeep", "/D:C:", "/X:100"}, "exit code 10", nullptr},
        {"gatekeep, a question mark", {"gatekeep", "?"}, "exit code 10", nullptr},
        {"gatekeep, a level it cannot read", {"gatekeep", "/D:C:", "/S:ABC"}, "exit code 10", nullptr},
        {"uplift, a level the record cannot hold", {"uplift", "/D:C:", "/U:C:", "/S:70000"}, "exit code 1", nullptr},
        {"uplift, no USERS.DAT", {"uplift", "/D:C:", "/U:C:\\NOWHERE", "/S:100"}, "exit code 1", nullptr},
        {"duration, no stamp", {"duration", "-END", "C:\\DOOR.LOG"}, "exit code 30", nullptr},
        {"duration, start", {"duration", "-START"}, nullptr, "EXIT0.FLG"},
        {"rollcall, no USERS.DAT", {"rollcall", "/D:C:\\NOWHERE"}, "exit code 1", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const drive_c c;
        const fs::path flags = c.dir / "FLAGS";
        fs::create_directories(flags);
        // An answer note an earlier run left cannot pass for this run's.
        write_file(flags / "ANSWER.$$$", "1\r\n");
        std::vector<std::string> args = {"C:\\FLAGS"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const auto result = c.flagrun(args);
        if (r.fail != nullptr) {
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(names_in(flags), (std::set<std::string>{"FAIL.FLG", "OUTPUT.TXT"}));
            EXPECT_EQ(read_file(flags / "FAIL.FLG"), std::string(r.fail) + "\r\n");
            std::string program = r.args[0];
            const std::string said = platform::upcase_ascii(program) + " failed (" + r.fail + "); no answer was given";
            EXPECT_EQ(result.err, said + "\n");
            EXPECT_TRUE(read_file(flags / "OUTPUT.TXT").ends_with(said + "\r\n"));
        } else {
            EXPECT_EQ(result.exit_code, 0);
            std::set<std::string> left = names_in(flags);
            left.erase("duration.tim");  // DURATION's stamp, in the folder it ran in
            EXPECT_EQ(left, (std::set<std::string>{r.flag, "OUTPUT.TXT"}));
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST(flagrun_program, says_what_is_wrong_when_it_cannot_clear_the_old_flags_or_run_the_program)
{
    SKIP_WHEN_EMULATED();
    if (!testing_support::permission_bits()) GTEST_SKIP() << "read-only is an attribute there";
    const drive_c c;
    const fs::path flags = c.dir / "FLAGS";
    fs::create_directories(flags);
    // A read-only old flag cannot be taken away: the program does not run,
    // and FAIL.FLG tells the batch file not to trust what is left.
    write_file(flags / "EXIT2.FLG", "old");
    fs::permissions(flags / "EXIT2.FLG", fs::perms::owner_write, fs::perm_options::remove);
    auto result = c.flagrun({flags.string(), "duration", "-START"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("Unable to remove " + flags.string())) << result.err;
    EXPECT_EQ(names_in(flags), (std::set<std::string>{"EXIT2.FLG", "FAIL.FLG"}));
    EXPECT_FALSE(fs::exists(flags / "DURATION.TIM"));
    fs::permissions(flags / "EXIT2.FLG", fs::perms::owner_write, fs::perm_options::add);
    fs::remove(flags / "EXIT2.FLG");

    // Folders that cannot be had, each with its reason; nothing is made.
    write_file(c.dir / "PLAIN", "a file");
    struct row {
        std::string folder;
        std::vector<std::pair<std::string, std::string>> env;
        std::string said;
    };
    const row rows[] = {
        {(c.dir / "PLAIN").string(),
         {},
         "Unable to use the folder " + (c.dir / "PLAIN").string() + " for the flags: Not a directory\n"},
        {(c.dir / "NO" / "FLAGS").string(),
         {},
         "Unable to use the folder " + (c.dir / "NO" / "FLAGS").string() +
             " for the flags: No such file or directory\n"},
        {"C:/NODE1/FLAGS",
         {{"DOS_DRIVE_C", ""}},
         "Unable to use the folder C:/NODE1/FLAGS for the flags: drive C: has no host folder; set DOS_DRIVE_C to it "
         "before the emulator starts\n"},
        {"e:\\FLAGS",
         {},
         "Unable to use the folder e:\\FLAGS for the flags: drive e: has no host folder; set DOS_DRIVE_E to it before "
         "the emulator starts\n"},
    };
    if (!testing_support::windows_programs()) {
        for (const row& r : rows) {
            result = c.flagrun({r.folder, "gatekeep", "/D:.", "/S:1"}, "", r.env);
            EXPECT_EQ(result.exit_code, 1) << r.folder;
            EXPECT_EQ(result.err, r.said);
            EXPECT_EQ(result.out, "") << r.folder;
        }
        EXPECT_EQ(names_in(c.dir.path()), (std::set<std::string>{"FLAGS", "PLAIN", "TRIBBS.SYS"}));
    }

    // A runner without the programs beside it.
    const temp_dir alone;
    const fs::path runner = testing_support::program("flagrun");
    fs::copy_file(runner, alone / runner.filename());
    result = c.flagrun({flags.string(), "gatekeep", "/D:.", "/S:1"}, (alone / runner.filename()).string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("Unable to run ")) << result.err;
    EXPECT_NE(result.err.find("gatekeep" + runner.extension().string() + ": "), std::string::npos) << result.err;
    EXPECT_EQ(names_in(flags), (std::set<std::string>{"FAIL.FLG", "OUTPUT.TXT"}));
    EXPECT_EQ(read_file(flags / "OUTPUT.TXT"), testing_support::crlf(result.err));
    EXPECT_EQ(read_file(flags / "FAIL.FLG"), "not started\r\n");
}

// The children of a process, as /proc tells.
std::vector<int> children_of(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> children;
    for (int child = 0; in >> child;) children.push_back(child);
    return children;
}

// FLAGRUN running ROLLCALL, which waits at its prompt for a key on the input
// it shares with the runner; child is ROLLCALL's process (-1 when none came).
struct rollcall_under_runner {
    testing_support::temp_dir dir;
    testing_support::temp_dir error_dir;
    std::unique_ptr<testing_support::running_program> runner;
    int child = -1;

    rollcall_under_runner()
    {
        std::vector<testing_support::fixture_user> users(30, testing_support::fixture_user{"Someone", "Town", "1", 10});
        write_file(dir / "USERS.DAT", testing_support::users_file(users));
        testing_support::run_options options;
        options.args = {(dir / "FLAGS").string(), "rollcall", "/D:" + dir.str()};
        options.cwd = dir.str();
        options.error_file = (error_dir / "stderr").string();
        runner = std::make_unique<testing_support::running_program>(testing_support::running_program::kind::pipe,
                                                                    testing_support::program("flagrun"), options);
        std::vector<int> children;
        for (int i = 0; i < 500 && (children = children_of(runner->pid())).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (children.size() != 1) return;
        child = children[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
};

TEST(flagrun_program, leaves_no_flag_for_a_program_that_was_killed)
{
    SKIP_WHEN_EMULATED();
    if (testing_support::windows_programs()) GTEST_SKIP() << "signals are POSIX";
    rollcall_under_runner run;
    ASSERT_GT(run.child, 0);
    ::kill(run.child, SIGTERM);
    const auto result = run.runner->finish();
    const fs::path& dir = run.dir.path();
    const fs::path& error_dir = run.error_dir.path();
    EXPECT_EQ(result.exit_code, 1);
    const std::string said = "ROLLCALL ended without an exit code (signal " + std::to_string(SIGTERM) + ")\r\n";
    EXPECT_EQ(testing_support::crlf(read_file(error_dir / "stderr")), said);
    EXPECT_EQ(names_in(dir / "FLAGS"), (std::set<std::string>{"FAIL.FLG", "OUTPUT.TXT"}));
    EXPECT_EQ(read_file(dir / "FLAGS" / "FAIL.FLG"), "signal " + std::to_string(SIGTERM) + "\r\n");
    const std::string output = read_file(dir / "FLAGS" / "OUTPUT.TXT");
    EXPECT_TRUE(output.ends_with(said)) << output;
    EXPECT_NE(output.find("Someone"), std::string::npos) << output;
}

// On Windows a program the system stopped (an access violation) ends with
// the system's status instead of an exit code: no flag, and FLAGRUN says
// so in the system's words.
TEST(flagrun_program, leaves_no_flag_for_a_program_windows_stopped)
{
    if (!testing_support::windows_programs()) GTEST_SKIP() << "a status of the system is Windows' own";
    temp_dir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(testing_support::program("flagrun"), bin / "flagrun.exe");
    fs::copy_file(fs::path(testing_support::windows_file_holder()).parent_path() / "exit_status.exe",
                  bin / "gatekeep.exe");
    testing_support::run_options o;
    o.cwd = dir.str();
    o.args = {"FLAGS", "GATEKEEP", "/D:.", "/S:10"};
    o.input_is_null = true;
    const auto result = testing_support::run((bin / "flagrun.exe").string(), o);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(names_in(dir / "FLAGS"), (std::set<std::string>{"FAIL.FLG", "OUTPUT.TXT"}));
    const std::string output = read_file(dir / "FLAGS" / "OUTPUT.TXT");
    EXPECT_TRUE(output.ends_with("GATEKEEP ended without an exit code (status 0xC0000005)\r\n")) << output;
    EXPECT_EQ(read_file(dir / "FLAGS" / "FAIL.FLG"), "status 0xC0000005\r\n");
}

// Whether a process is gone (or dead and only waiting to be reaped).
bool gone(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A runner that is ended (by a signal it can catch, or outright) takes the
// program it runs with it: ROLLCALL at its prompt would otherwise live on,
// holding USERS.DAT and reading the sysop's keys.
TEST(flagrun_program, the_program_ends_with_its_runner)
{
    SKIP_WHEN_EMULATED();
    if (testing_support::windows_programs()) GTEST_SKIP() << "signals are POSIX";
    for (const int signal_number : {SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal_number);
        rollcall_under_runner run;
        ASSERT_GT(run.child, 0);
        ::kill(run.runner->pid(), signal_number);
        // The input stays open meanwhile: ROLLCALL is not ended by its end.
        for (int i = 0; i < 300 && !gone(run.runner->pid()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bool ended = false;
        for (int i = 0; i < 300 && !(ended = gone(run.child)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ended) << "ROLLCALL outlived its runner";
        if (!ended) ::kill(run.child, SIGKILL);
        run.runner->finish();
    }
}

}  // namespace
