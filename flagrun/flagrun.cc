// FLAGRUN: the outcome of one of the six programs, as a flag file.
// Usage: FLAGRUN folder program [its arguments], or FLAGRUN folder CHECK
// [files the board needs]. Exit 0 when the program gave an answer and its
// flag was left, 1 when it failed (FAIL.FLG) or no flag could be left,
// 10 for the help page (no program or an unknown one named, or a help
// request first).
#include "flagrun/flagrun.h"

#include "common/frame.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/signals.h"

#include <algorithm>
#include <array>

namespace flagrun {

namespace {

constexpr std::string_view own_file_name = "FLAGRUN.EXE";
constexpr std::string_view title_line = "FLAGRUN.EXE v1.1";

// The help page after the title block, in the order printed.
constexpr std::string_view help_texts[] = {
    "FLAGRUN runs BOARDSUM, TWINSCAN, UPLIFT, GATEKEEP, DURATION or ROLLCALL\n",
    "for a batch file of a board in an emulator, which cannot see a program's\n",
    "exit code. When the program gives one of its answers, FLAGRUN leaves the\n",
    "file EXITn.FLG for exit code n in the folder named first; when it fails\n",
    "(GATEKEEP without TRIBBS.SYS, UPLIFT without USERS.DAT, ...), FAIL.FLG\n",
    "and no EXITn.FLG. OUTPUT.TXT holds what the program printed. The old\n",
    "flags go before the program runs, in that folder. CHECK instead of a\n",
    "program tells what the host sees of the set-up, and of each file named.\n\n",
    "SYNTAX:\n",
    "\tFLAGRUN (Folder for the flags) (Program) [(Its arguments)]\n",
    "\tFLAGRUN (Folder for the flags) CHECK [(Files the board needs)]\n",
    "Examples:\n",
    "\tFLAGRUN C:/TRIBBS/NODE1/FLAGS GATEKEEP /D:C:/TRIBBS/NODE1 /S:100\n",
    "\tIF EXIST C:\\TRIBBS\\NODE1\\FLAGS\\FAIL.FLG GOTO TROUBLE\n",
    "\tIF EXIST C:\\TRIBBS\\NODE1\\FLAGS\\EXIT2.FLG GOTO HIGHER\n\n",
};

// The six programs, as the batch file may name them.
constexpr std::array<std::string_view, 6> programs = {"BOARDSUM", "TWINSCAN", "UPLIFT",
                                                      "GATEKEEP", "DURATION", "ROLLCALL"};
constexpr std::string_view check_word = "CHECK";

constexpr std::string_view output_name = "OUTPUT.TXT";
constexpr std::string_view output_temporary = "OUTPUT.$$$";
constexpr std::string_view flag_temporary = "EXIT.$$$";
constexpr std::string_view answer_note = "ANSWER.$$$";
constexpr std::string_view flag_prefix = "EXIT";
constexpr std::string_view flag_suffix = ".FLG";
constexpr std::size_t flag_digits_max = 3;  // exit codes are 0 to 255

enum exit_code : int { exit_flag_left = 0, exit_no_answer = 1, exit_help = common::exit_about };

// The folder and the program, then the program's own arguments, passed on
// as typed; a question mark or a help word in either of the first two asks
// for the help page.
constexpr std::string_view help_words[] = {"-H", "--HELP", "/H"};
constexpr common::tool_description tool = {
    .title = title_line,
    .help = help_texts,
    .fewest_arguments = 2,
    .question_arguments = 2,
    .help_words = help_words,
    .upcase = false,
};

void show_help_page() { common::show_help_page(tool); }

std::string upper(std::string_view text)
{
    std::string result(text);
    return common::upcase_argument(result);
}

// The folder as the programs take a directory switch, with no separator at
// its end; a drive's or the host's root stays itself.
std::string folder_of(std::string_view typed)
{
    std::string folder(typed);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.empty() || folder.back() == ':') folder += "/.";
    return folder;
}

// Text from the command line as FLAGRUN repeats it: on the sysop's screen
// and, through OUTPUT.TXT, on the caller's, where a control byte would be
// obeyed, each shows as "?".
std::string shown(std::string_view typed)
{
    std::string text(typed);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// The variable that maps the drive a DOS path starts with, or empty for a
// path without a drive letter (or on a host whose drives are its own).
std::string drive_variable(std::string_view path)
{
    if (platform::executable_suffix == ".exe") return {};
    if (path.size() < 2 || path[1] != ':') return {};
    const char letter = platform::ascii_upper(path[0]);
    if (letter < 'A' || letter > 'Z') return {};
    return std::string("DOS_DRIVE_") + letter;
}

// Where the run has got to, and the one place its own messages are said:
// on standard error, where the emulator's log shows them, and in the
// program's output once that file exists, where the batch file shows them.
class outcome {
public:
    explicit outcome(std::string folder) : folder_(std::move(folder)) {}

    const std::string& folder() const { return folder_; }
    std::string path(std::string_view name) const { return common::join_dir_file(folder_, name); }

    void say(const std::string& text)
    {
        platform::console_write_error(text);
        if (output_) (void)output_.write(text);
    }

    // Takes the flags, the output and the answer note of an earlier run
    // away, so that none of them can be read as this run's.
    bool clear_old()
    {
        std::vector<std::string> names;
        if (!platform::folder_entries(folder_, names)) {
            say("Unable to read the folder " + folder_ + ": " + platform::last_failure_reason() + "\n");
            return false;
        }
        bool cleared = true;
        for (const std::string& name : names) {
            const std::string typed = upper(name);
            if (!is_flag_name(typed) && typed != failure_flag_name && typed != output_name && typed != answer_note)
                continue;
            if (!platform::remove_file(path(name))) {
                say("Unable to remove " + path(name) + ": " + platform::last_failure_reason() + "\n");
                cleared = false;
            }
        }
        return cleared;
    }

    bool open_output()
    {
        platform::open_options options;
        options.access = platform::access::write_only;
        options.fresh = true;
        options.text = true;
        output_ = platform::file::open(path(output_temporary), options);
        return output_.is_open();
    }

    platform::file& output() { return output_; }

    bool finish_output()
    {
        const bool closed = output_.close();
        return closed && platform::rename_file(path(output_temporary), path(output_name));
    }

    // Written whole under a temporary name first, so that a batch file never
    // finds the flag before the output beside it is complete.
    bool leave_flag(const std::string& name, const std::string& line)
    {
        platform::removal_on_signal guard(path(flag_temporary));
        platform::open_options options;
        options.access = platform::access::write_only;
        options.fresh = true;
        options.text = true;
        platform::file flag = platform::file::open(path(flag_temporary), options);
        const bool written = flag.is_open() && flag.write(line) == static_cast<std::int64_t>(line.size());
        const bool closed = flag.close();
        if (!written || !closed || !platform::rename_file(path(flag_temporary), path(name))) {
            (void)platform::remove_file(path(flag_temporary));
            say("Unable to leave " + path(name) + "\n");
            return false;
        }
        guard.release();
        return true;
    }

    // FAIL.FLG with the reason's short form; the long one is in the output.
    int fail(const std::string& why)
    {
        (void)leave_flag(std::string(failure_flag_name), why + "\n");
        return exit_no_answer;
    }

    // The exit code the program wrote as its answer, or -1 when it wrote
    // none (it failed, or is not one of ours). The note goes either way.
    int take_answer()
    {
        const std::string note = path(answer_note);
        platform::open_options options;
        options.text = true;
        platform::file file = platform::file::open(note, options);
        char bytes[8] = {};
        const std::int64_t got = file ? file.read(bytes, sizeof bytes) : -1;
        (void)file.close();
        (void)platform::remove_file(note);
        int code = -1;
        if (got >= 2 && got <= 4 && bytes[got - 1] == '\n') {
            code = 0;
            for (std::int64_t i = 0; i + 1 < got; ++i) {
                if (bytes[i] < '0' || bytes[i] > '9') return -1;
                code = code * 10 + (bytes[i] - '0');
            }
        }
        return code;
    }

private:
    std::string folder_;
    platform::file output_;
};

// The folder made and cleared for this run; false (and said why) when it
// cannot be had. Nothing is made on an unmapped drive.
bool prepare_folder(outcome& run, const std::string& typed)
{
    if (const std::string variable = drive_variable(typed);
        !variable.empty() && platform::environment_value(variable).empty()) {
        run.say("Unable to use the folder " + shown(typed) + " for the flags: drive " + std::string(1, typed[0]) +
                ": has no host folder; set " + variable + " to it before the emulator starts\n");
        return false;
    }
    if (!platform::make_folder(run.folder())) {
        run.say("Unable to use the folder " + shown(typed) + " for the flags: " + platform::last_failure_reason() +
                "\n");
        return false;
    }
    return true;
}

int run_program_for_flag(outcome& run, const std::string& program_typed, const std::string& host_name,
                         const std::vector<std::string>& program_args)
{
    std::vector<std::string> child_args{host_name};
    child_args.insert(child_args.end(), program_args.begin(), program_args.end());
    const std::string program = platform::program_dir(own_file_name) + host_name;
    const std::string name = shown(upper(program_typed));
    if (!platform::set_environment_value(common::answer_note_variable, std::string(answer_note))) {
        run.say("Unable to hand " + name + " the name of its answer note\n");
        return run.fail("not started");
    }
    const platform::program_end end = platform::run_and_wait(program, child_args, run.folder(), run.output());
    const std::string start_failure =
        end.ended == platform::program_end::how::not_started ? platform::last_failure_reason() : std::string();
    const int answer = run.take_answer();  // the note goes, however the program ended
    std::string why;
    switch (end.ended) {
    case platform::program_end::how::not_started:
        run.say("Unable to run " + program + ": " + start_failure + "\n");
        why = "not started";
        break;
    case platform::program_end::how::killed:
        run.say(name + " ended without an exit code (" + end.killed_by + ")\n");
        why = end.killed_by;
        break;
    case platform::program_end::how::exited:
        if (answer != end.code) {
            run.say(name + " failed (exit code " + std::to_string(end.code) + "); no answer was given\n");
            why = "exit code " + std::to_string(end.code);
        }
        break;
    }
    if (!run.finish_output()) {
        run.say("Unable to write " + run.path(output_name) + "\n");
        return run.fail("no output");
    }
    if (!why.empty()) return run.fail(why);
    if (!run.leave_flag(flag_name(end.code), std::to_string(end.code) + "\n")) return exit_no_answer;
    return exit_flag_left;
}

// --- CHECK: what only the host can see of the set-up --------------------

class check_report {
public:
    explicit check_report(outcome& run) : run_(run) {}

    void line(const std::string& text)
    {
        common::print(text + "\n");
        (void)run_.output().write(text + "\n");
    }
    void fault(const std::string& text)
    {
        line("WRONG: " + text);
        faults_ = true;
    }
    bool any_fault() const { return faults_; }

private:
    outcome& run_;
    bool faults_ = false;
};

void check_drives(check_report& report)
{
    bool any = false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string variable = std::string("DOS_DRIVE_") + letter;
        const std::string folder = platform::environment_value(variable);
        if (folder.empty()) continue;
        any = true;
        std::vector<std::string> names;
        if (platform::folder_entries(folder, names))
            report.line("Drive " + std::string(1, letter) + ": is the host folder " + folder + " (" + variable + ")");
        else
            report.fault("drive " + std::string(1, letter) + ": names the host folder " + folder + " (" + variable +
                         "), which cannot be read: " + platform::last_failure_reason());
    }
    if (!any && platform::executable_suffix != ".exe")
        report.fault("no drive is mapped: set DOS_DRIVE_C to the host folder the emulator mounts as drive C");
}

void check_programs(check_report& report)
{
    const std::string folder = platform::program_dir(own_file_name);
    std::string missing;
    for (std::string_view program : programs) {
        std::string host_name = program_file_name(program);
        std::string found;
        if (platform::real_path(folder + host_name, found)) continue;
        missing += ' ';
        missing += program;
    }
    if (missing.empty()) report.line("The six programs are beside FLAGRUN in " + folder);
    else report.fault("missing beside FLAGRUN in " + folder + ":" + missing);
}

void check_dosemu2(check_report& report)
{
    const platform::dosemu2_lock_base base = platform::dosemu2_lock_base_state();
    if (!base.looked_for) {
        report.line("dosemu2's lock folders are not looked at (" + std::string(platform::dosemu2_variable) + "=no)");
    } else if (base.present) {
        report.line("dosemu2's lock base " + base.folder + " is there: every open takes dosemu2's lock folders");
        report.line("  (right for a board in dosemu2; for a board that never runs in dosemu2, set " +
                    std::string(platform::dosemu2_variable) + "=no, which makes each open several times faster)");
    } else if (!base.folder.empty()) {
        report.line("dosemu2's lock base " + base.folder + " is not there: no dosemu2 of this user has run");
    }
}

void check_files(check_report& report, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string host;
        if (platform::real_path(path, host)) {
            report.line("Found " + path + " as " + host);
            continue;
        }
        if (const std::string variable = drive_variable(path);
            !variable.empty() && platform::environment_value(variable).empty())
            report.fault(path + " cannot be found: " + variable + " is not set");
        else if (platform::resolve_path(path, host))
            report.fault(path + " cannot be found on the host (looked for " + host +
                         "): is the emulator's drive the folder the variable names?");
        else report.fault(path + " cannot be found on the host");
    }
}

int run_check(outcome& run, const std::vector<std::string>& paths)
{
    check_report report(run);
    report.line("FLAGRUN " + std::string(title_line.substr(title_line.find('v'))) + " ran on the host.");
    std::string flags_host;
    (void)platform::real_path(run.folder(), flags_host);
    report.line("The flag folder is " + flags_host + ", and FLAGRUN can write there");
    check_drives(report);
    check_programs(report);
    check_dosemu2(report);
    check_files(report, paths);
    report.line(std::string("Sharing conflicts are tried again for ") + std::to_string(platform::sharing_wait_ms()) +
                " ms (" + platform::sharing_wait_variable + ")");
    report.line(report.any_fault() ? "Fix each line marked WRONG, then run the check again."
                                   : "Everything FLAGRUN can see from the host is right.");
    const bool faults = report.any_fault();
    if (!run.finish_output()) {
        run.say("Unable to write " + run.path(output_name) + "\n");
        return run.fail("no output");
    }
    if (faults) return run.fail("check found faults");
    return run.leave_flag(flag_name(0), "0\n") ? exit_flag_left : exit_no_answer;
}

}  // namespace

std::string flag_name(int exit_code)
{
    return std::string(flag_prefix) + std::to_string(exit_code) + std::string(flag_suffix);
}

bool is_flag_name(std::string_view name)
{
    const std::string typed = upper(name);
    if (typed.size() <= flag_prefix.size() + flag_suffix.size() || !typed.starts_with(flag_prefix) ||
        !typed.ends_with(flag_suffix))
        return false;
    const std::string_view digits =
        std::string_view(typed).substr(flag_prefix.size(), typed.size() - flag_prefix.size() - flag_suffix.size());
    return digits.size() <= flag_digits_max &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string program_file_name(std::string_view typed)
{
    std::string name = upper(typed);
    if (name.ends_with(".EXE")) name.resize(name.size() - 4);
    if (std::find(programs.begin(), programs.end(), name) == programs.end()) return {};
    std::transform(name.begin(), name.end(), name.begin(), platform::ascii_lower);
    return name + std::string(platform::executable_suffix);
}

int run(const std::vector<std::string>& args)
{
    // Help touches nothing: no folder is made, no flag removed.
    if (common::read_command_line(tool, args).outcome != common::command_line_outcome::values) {
        show_help_page();
        return exit_help;
    }
    const bool check = upper(args[2]) == check_word;
    const std::string host_name = check ? std::string() : program_file_name(args[2]);

    outcome this_run(folder_of(args[1]));
    if (!check && host_name.empty()) {
        show_help_page();
        this_run.say("Unknown program: " + shown(args[2]) + "\n");
        // No folder is made for a mistyped line (a path split at a blank
        // would leave stray ones); a flag folder already there loses its old
        // flags, so that no earlier answer passes for this call.
        if (std::vector<std::string> names; platform::folder_entries(this_run.folder(), names) && this_run.clear_old())
            (void)this_run.fail("unknown program");
        return exit_help;
    }
    // The old flags go whatever follows, so that a batch file never takes
    // an earlier run's flag for this one's.
    if (!prepare_folder(this_run, args[1])) return exit_no_answer;
    if (!this_run.clear_old()) return this_run.fail("old flags stay");
    platform::removal_on_signal output_guard(this_run.path(output_temporary));
    if (!this_run.open_output()) {
        this_run.say("Unable to create " + this_run.path(output_temporary) + ": " + platform::last_failure_reason() +
                     "\n");
        return this_run.fail("no output");
    }
    const std::vector<std::string> rest(args.begin() + 3, args.end());
    const int code = check ? run_check(this_run, rest) : run_program_for_flag(this_run, args[2], host_name, rest);
    output_guard.release();
    (void)platform::remove_file(this_run.path(output_temporary));  // left only when OUTPUT.TXT could not be had
    return code;
}

}  // namespace flagrun
