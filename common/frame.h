// The frame every program shares: argument conventions, paths beside the
// program, the about page and the maker's lines of each title block.
#pragma once

#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// Longest value of a value switch (/S:, /T=:, /T+:).
constexpr std::size_t switch_value_max = 15;

/// Exit code for a question mark and for an unrecognized switch.
constexpr int exit_about = 10;

/// The maker's notice that ends every title line, and the support-contact
/// line beneath it. Each title line is "<NAME>.EXE vX.Y" + maker_notice.
constexpr std::string_view maker_notice = "  sysopkit, tools for the TriBBS sysop\n";
constexpr std::string_view support_line = "Support: see README.md in the sysopkit source\n";

/// Letters a to z become A to Z in place; every other byte is kept.
std::string& upcase_argument(std::string& argument);

/// The text after the argument's first colon (empty without one). With cut,
/// at most switch_value_max characters, and the argument itself is cut too.
std::string switch_value(std::string& argument, bool cut);

/// The directory text and the file name with a backslash between, unless
/// the directory is empty (the name alone: the current directory) or
/// already ends in a separator.
std::string join_dir_file(std::string_view directory, std::string_view file_name);

/// The running program's own directory, ending in a separator; own_file_name
/// is the program's file name in upper case ("BOARDSUM.EXE").
std::string program_dir(std::string_view own_file_name);

/// True when the text holds a question mark anywhere.
inline bool has_question_mark(std::string_view argument) { return argument.find('?') != std::string_view::npos; }

/// Clears the screen and shows the maker's page. The caller then ends.
void show_about_page();

/// Writes text to standard output (text mode: LF goes out as CR LF).
void print(std::string_view text);

/// Writes bytes from the board's files or the command line (a name, a city,
/// an argument): on a UTF-8 terminal they show as on a DOS screen, control
/// bytes as their glyphs; elsewhere as print writes them.
void print_data(std::string_view data);

/// Names, for the program a runner starts (FLAGRUN), a file in the current
/// folder into which a run that reached one of its answers writes its exit
/// code. A failure that shares its code with an answer (GATEKEEP's 1 for a
/// missing TRIBBS.SYS) writes nothing, so the runner never takes it for the
/// answer. Only a plain file name is taken.
constexpr const char* answer_note_variable = "SYSOPKIT_ANSWER_NOTE";

/// Marks code as the run's answer for a runner (see answer_note_variable)
/// and returns it; without a runner it only returns it.
int answered(int code);

/// Opens one of the board's files. When the host refused it for a reason
/// the sysop should hear of (another user's emulator holds the board), that
/// reason goes to standard error at once, beside the program's own words.
platform::file open_file(std::string_view path, const platform::open_options& options);

/// Runs a program's body with its arguments as strings (the program's path
/// first) and sends all pending output before the exit code is returned.
int run_program(int argc, char** argv, int (*body)(const std::vector<std::string>& args));

// --- A tool's description and its command line ------------------------------

/// A value switch: its key ("/D:") is looked for anywhere in an argument,
/// and its value is the text after the argument's first colon.
struct switch_rule {
    std::string_view key = {};
    bool cut = false;       ///< the value is cut to switch_value_max
    bool required = false;  ///< the command line is wrong without it
    int group = 0;          ///< switches of one group (not 0) exclude each other
};

/// When the screen is cleared: never, before every title block, or before
/// the help page only.
enum class screen_clear { never, title_block, help_page };

/// What the frame knows of a tool: its title block, help page and command
/// line. Each tool prints its outcomes in its own words.
struct tool_description {
    std::string_view title = {};         ///< "NAME.EXE vX.Y"
    std::string_view release_note = {};  ///< between the maker's notice and the support line
    bool support_line = true;
    screen_clear clears = screen_clear::never;
    /// After the title block, on the help page and wherever the tool shows
    /// its intro.
    std::span<const std::string_view> intro = {};
    std::span<const std::string_view> help = {};
    /// How many arguments (the program's name not counted) the tool takes.
    std::size_t fewest_arguments = 0;
    std::size_t most_arguments = SIZE_MAX;
    /// How many arguments, from the first, may hold the question mark; and
    /// whether the program's name may too.
    std::size_t question_arguments = SIZE_MAX;
    bool question_in_name = false;
    /// Arguments that ask for help as a question mark does (upper case).
    std::span<const std::string_view> help_words = {};
    /// The value switches, in the order an argument is matched against them;
    /// none: the arguments are positional.
    std::span<const switch_rule> switches = {};
    bool unknown_refused = true;  ///< an argument that is no switch is wrong
    bool upcase = true;           ///< arguments are read in upper case
};

/// What a command line came to, in the order it is decided: the count of
/// arguments, then each argument in turn (a question mark, an unknown
/// switch, a second switch of a group), then the required switches.
enum class command_line_outcome { values, wrong_count, question, unknown_switch, conflict, missing };

struct command_line {
    command_line_outcome outcome = command_line_outcome::values;
    /// The arguments as read (upper-cased when the tool says so, a cut
    /// switch value cut), the program's name first.
    std::vector<std::string> arguments;
    /// The value of each switch rule, in the description's order; nothing
    /// for a switch not given.
    std::vector<std::optional<std::string>> values;

    bool has(std::size_t rule) const { return values[rule].has_value(); }
    std::string value(std::size_t rule) const { return values[rule].value_or(std::string()); }
};

/// Reads the command line by the tool's description.
command_line read_command_line(const tool_description& tool, const std::vector<std::string>& args);

/// The title line (title, then the maker's notice), the release note, the
/// support-contact line and a blank line; the screen cleared first when the
/// tool says so.
void show_title_block(const tool_description& tool);

/// The title block and the intro, the screen cleared first for a tool
/// whose help page clears it.
void show_intro(const tool_description& tool);

/// The intro and then the help lines.
void show_help_page(const tool_description& tool);

/// An unrecognized switch as GATEKEEP and UPLIFT answer it: the title
/// block, the help page (which has its own title block) and the message.
void show_unrecognized_switch(const tool_description& tool);

}  // namespace common
