// FLAGRUN: the exit code of one of the six programs, as a flag file.
// Usage: FLAGRUN folder program [its arguments]
// Exit 0 when the program ran and its flag was left, 1 when no flag could be
// left, 10 for the help page (no program or an unknown one named, or a
// question mark first).
#include "flagrun/flagrun.h"

#include "common/frame.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/process.h"

#include <algorithm>
#include <array>

namespace flagrun {

namespace {

constexpr std::string_view own_file_name = "FLAGRUN.EXE";
constexpr std::string_view title_line = "FLAGRUN.EXE v1.0";

// The help page after the title block, in the order printed.
constexpr std::string_view help_texts[] = {
    "FLAGRUN runs BOARDSUM, TWINSCAN, UPLIFT, GATEKEEP, DURATION or ROLLCALL\n",
    "for a batch file of a board in an emulator, which cannot see a program's\n",
    "exit code. It leaves the code in the folder named first, as the file\n",
    "EXITn.FLG for exit code n, with OUTPUT.TXT holding what the program printed,\n",
    "and ends with 0. The program runs in that folder.\n\n",
    "SYNTAX:\n",
    "\tFLAGRUN (Folder for the flags) (Program) [(Its arguments)]\n",
    "Examples:\n",
    "\tFLAGRUN C:/TRIBBS/FLAGS GATEKEEP /D:C:/TRIBBS /S:100\n",
    "\tIF EXIST C:\\TRIBBS\\FLAGS\\EXIT2.FLG GOTO HIGHER\n\n",
};

// The six programs, as the batch file may name them.
constexpr std::array<std::string_view, 6> programs = {"BOARDSUM", "TWINSCAN", "UPLIFT",
                                                       "GATEKEEP", "DURATION", "ROLLCALL"};

constexpr std::string_view output_name = "OUTPUT.TXT";
constexpr std::string_view output_temporary = "OUTPUT.$$$";
constexpr std::string_view flag_temporary = "EXIT.$$$";
constexpr std::string_view flag_prefix = "EXIT";
constexpr std::string_view flag_suffix = ".FLG";
constexpr std::size_t flag_digits_max = 3;  // exit codes are 0 to 255

constexpr int exit_flag_left = 0;
constexpr int exit_no_flag = 1;

void show_help_page()
{
    common::print_title_block(title_line);
    for (std::string_view text : help_texts) common::print(text);
}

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

// Where the run has got to, and the one place its own messages are said:
// on the screen, and in the program's output once that file exists.
class outcome {
public:
    explicit outcome(std::string folder) : folder_(std::move(folder)) {}

    const std::string& folder() const { return folder_; }
    std::string path(std::string_view name) const { return common::join_dir_file(folder_, name); }

    void say(const std::string& text)
    {
        common::print(text);
        if (output_) output_.write(text);
    }

    // Takes the flags and the output of an earlier run away, so that none of
    // them can be read as this run's.
    bool clear_old()
    {
        std::vector<std::string> names;
        if (!platform::folder_entries(folder_, names)) {
            say("Unable to read the folder " + folder_ + "\n");
            return false;
        }
        for (const std::string& name : names) {
            if (!is_flag_name(name) && upper(name) != output_name) continue;
            if (!platform::remove_file(path(name))) {
                say("Unable to remove " + path(name) + "\n");
                return false;
            }
        }
        return true;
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

    const platform::file& output() const { return output_; }

    bool finish_output()
    {
        const bool closed = output_.close();
        return closed && platform::rename_file(path(output_temporary), path(output_name));
    }

    // Written whole under a temporary name first, so that a batch file never
    // finds the flag before the output beside it is complete.
    bool leave_flag(int exit_code)
    {
        platform::open_options options;
        options.access = platform::access::write_only;
        options.fresh = true;
        options.text = true;
        platform::file flag = platform::file::open(path(flag_temporary), options);
        const std::string line = std::to_string(exit_code) + "\n";
        const bool written = flag.is_open() && flag.write(line) == static_cast<std::int64_t>(line.size());
        const bool closed = flag.close();
        return written && closed && platform::rename_file(path(flag_temporary), path(flag_name(exit_code)));
    }

private:
    std::string folder_;
    platform::file output_;
};

int run_program_for_flag(outcome& run, const std::string& program_typed, const std::string& host_name,
                         const std::vector<std::string>& program_args)
{
    std::vector<std::string> child_args{host_name};
    child_args.insert(child_args.end(), program_args.begin(), program_args.end());
    const std::string program = platform::program_dir(own_file_name) + host_name;
    const platform::program_end end = platform::run_and_wait(program, child_args, run.folder(), run.output());
    switch (end.ended) {
    case platform::program_end::how::not_started:
        run.say("Unable to run " + program + "\n");
        return -1;
    case platform::program_end::how::killed:
        run.say(upper(program_typed) + " ended without an exit code (signal " + std::to_string(end.code) + ")\n");
        return -1;
    case platform::program_end::how::exited:
        break;
    }
    return end.code;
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

int run(std::vector<std::string>& args)
{
    if (args.size() < 2 || common::has_question_mark(args[1])) {
        show_help_page();
        return common::exit_about;
    }
    // The old flags go whatever follows, so that a batch file never takes
    // an earlier run's flag for this one's.
    outcome run(folder_of(args[1]));
    if (!platform::make_folder(run.folder())) {
        run.say("Unable to use the folder " + args[1] + " for the flags\n");
        return exit_no_flag;
    }
    if (!run.clear_old()) return exit_no_flag;
    const std::string host_name = args.size() < 3 ? std::string() : program_file_name(args[2]);
    if (host_name.empty()) {
        show_help_page();
        if (args.size() >= 3) {
            common::print("Unknown program: ");
            common::print_data(args[2]);
            common::print("\n");
        }
        return common::exit_about;
    }
    platform::removal_on_signal output_guard(run.path(output_temporary));
    if (!run.open_output()) {
        run.say("Unable to create " + run.path(output_temporary) + "\n");
        return exit_no_flag;
    }
    const int code = run_program_for_flag(run, args[2], host_name, {args.begin() + 3, args.end()});
    if (!run.finish_output()) {
        run.say("Unable to write " + run.path(output_name) + "\n");
        return exit_no_flag;
    }
    output_guard.release();
    if (code < 0) return exit_no_flag;
    platform::removal_on_signal flag_guard(run.path(flag_temporary));
    if (!run.leave_flag(code)) {
        run.say("Unable to leave " + run.path(flag_name(code)) + "\n");
        return exit_no_flag;
    }
    flag_guard.release();
    return exit_flag_left;
}

}  // namespace flagrun
