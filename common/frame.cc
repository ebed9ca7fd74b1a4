/*
 * Frames each tool. run_program prepares the standard streams, calls the tool's body and flushes
 * the console afterwards. read_command_line checks the arguments against the tool_description's
 * counts, help words and switch rules, and it stops at the first outcome that is not a success.
 * The page printers build on one another: the title block, then the intro, then the help. answered
 * writes the exit code to a note file named by an environment variable, and open_file reports any
 * refusal on the error stream.
 */
#include "common/frame.h"

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"

namespace common {

std::string& upcase_argument(std::string& argument) { return platform::upcase_ascii(argument); }

std::string switch_value(std::string& argument, bool cut)
{
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos) return {};
    // The value is trimmed to switch_value_max characters inside the argument itself, so the
    // caller's copy is shortened as well.
    if (cut && argument.size() - (colon + 1) > switch_value_max) argument.resize(colon + 1 + switch_value_max);
    return argument.substr(colon + 1);
}

std::string join_dir_file(std::string_view directory, std::string_view file_name)
{
    std::string path(directory);
    // A backslash is added only between a non-empty directory and the name: "C:\BBS" gives
    // "C:\BBS\TRIBBS.SYS", and an empty directory gives just "TRIBBS.SYS".
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += file_name;
    return path;
}

std::string program_dir(std::string_view own_file_name) { return platform::program_dir(own_file_name); }

void show_about_page()
{
    platform::clear_screen();
    print("sysopkit: six tools for the sysop of a TriBBS bulletin board\n"
          "\n"
          "  BOARDSUM  statistics bulletins        TWINSCAN  callers who joined twice\n"
          "  ROLLCALL  the user list, a page       GATEKEEP  the caller's level, checked\n"
          "  UPLIFT    the caller's level, raised  DURATION  how long a program ran\n"
          "\n"
          "Free software. How to build, use and test the tools, and where to\n"
          "report a fault, is told in README.md in the sysopkit source.\n");
}

void print(std::string_view text) { platform::console_write(text); }

void print_data(std::string_view data) { platform::console_write_data(data); }

void show_title_block(const tool_description& tool)
{
    if (tool.clears == screen_clear::title_block) platform::clear_screen();
    print(tool.title);
    print(maker_notice);
    print(tool.release_note);
    if (tool.support_line) print(support_line);
    print("\n");
}

void show_intro(const tool_description& tool)
{
    if (tool.clears == screen_clear::help_page) platform::clear_screen();
    show_title_block(tool);
    for (std::string_view text : tool.intro) print(text);
}

void show_help_page(const tool_description& tool)
{
    show_intro(tool);
    for (std::string_view text : tool.help) print(text);
}

void show_unrecognized_switch(const tool_description& tool)
{
    show_title_block(tool);
    show_help_page(tool);
    print("Unrecognized command line switch\n");
}

namespace {

bool asks_question(const tool_description& tool, std::string_view argument)
{
    if (has_question_mark(argument)) return true;
    std::string upper(argument);
    platform::upcase_ascii(upper);
    for (std::string_view word : tool.help_words)
        if (upper == word) return true;
    return false;
}

}  // namespace

command_line read_command_line(const tool_description& tool, const std::vector<std::string>& args)
{
    command_line line;
    line.arguments = args;
    line.values.resize(tool.switches.size());
    // Sets the outcome and returns a copy of the line as it stands; a line that passes every check
    // keeps its default outcome.
    const auto outcome = [&line](command_line_outcome o) {
        line.outcome = o;
        return line;
    };
    // args[0] is the program's name and is never counted among the arguments.
    const std::size_t given = args.empty() ? 0 : args.size() - 1;
    if (given < tool.fewest_arguments || given > tool.most_arguments) return outcome(command_line_outcome::wrong_count);
    std::vector<bool> group_seen;
    // Argument 0 is looked at only when the tool allows a question in its name, and then only for
    // a question, because the check below skips switch matching for it.
    for (std::size_t i = tool.question_in_name ? 0 : 1; i < line.arguments.size(); ++i) {
        std::string& argument = line.arguments[i];
        if (tool.upcase) upcase_argument(argument);
        if ((i == 0 || i <= tool.question_arguments) && asks_question(tool, argument))
            return outcome(command_line_outcome::question);
        if (i == 0 || tool.switches.empty()) continue;
        std::size_t rule = 0;
        while (rule < tool.switches.size() && argument.find(tool.switches[rule].key) == std::string::npos) ++rule;
        if (rule == tool.switches.size()) {
            if (tool.unknown_refused) return outcome(command_line_outcome::unknown_switch);
            continue;
        }
        const switch_rule& r = tool.switches[rule];
        // Within a non-zero group, a second switch is a conflict; group_seen grows to fit the
        // highest group number met so far.
        if (r.group != 0) {
            if (group_seen.size() <= static_cast<std::size_t>(r.group)) group_seen.resize(r.group + 1);
            if (group_seen[r.group]) return outcome(command_line_outcome::conflict);
            group_seen[r.group] = true;
        }
        // A later argument that matches the same rule overwrites the earlier one's value.
        line.values[rule] = switch_value(argument, r.cut);
    }
    for (std::size_t rule = 0; rule < tool.switches.size(); ++rule)
        if (tool.switches[rule].required && !line.values[rule]) return outcome(command_line_outcome::missing);
    return line;
}

int answered(int code)
{
    const std::string note = platform::environment_value(answer_note_variable);
    // A plain name in the folder the runner started us in; nothing else is
    // ever written on the variable's word.
    if (note.empty() || note.find_first_of("/\\:") != std::string::npos || note == "." || note == "..") return code;
    platform::open_options options;
    options.access = platform::access::write_only;
    options.fresh = true;
    options.text = true;
    platform::file written = platform::file::open(note, options);
    const std::string line = std::to_string(code) + "\n";
    // A note that is not whole is no answer: the runner then reports a failure.
    if (written.is_open() && written.write(line) == static_cast<std::int64_t>(line.size())) (void)written.close();
    return code;
}

platform::file open_file(std::string_view path, const platform::open_options& options)
{
    platform::file f = platform::file::open(path, options);
    // Flushing first keeps the refusal after the earlier output when both streams reach one
    // screen.
    if (!f && !f.refusal_note().empty()) {
        // After what the program said so far, on a screen where both meet.
        platform::console_flush();
        platform::console_write_error(f.refusal_note() + "\n");
    }
    return f;
}

int run_program(int argc, char** argv, int (*body)(const std::vector<std::string>& args))
{
    // Before any file is opened: a closed standard stream must not be taken
    // by a data file.
    platform::prepare_standard_streams();
    std::vector<std::string> args(argv, argv + argc);
    // If argc is 0, an empty name is supplied so that args[0] always exists for the body.
    if (args.empty()) args.emplace_back();
    const int code = body(args);
    platform::console_flush();
    return code;
}

}  // namespace common
