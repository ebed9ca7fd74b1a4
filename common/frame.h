// The frame every program shares: argument conventions, paths beside the
// program, the about page and the maker's lines of each title block.
#pragma once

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

/// The usual title block: the title line (title, then the maker's notice),
/// the support-contact line and a blank line.
void print_title_block(std::string_view title);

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

/// Runs a program's body with its arguments as strings (the program's path
/// first) and sends all pending output before the exit code is returned.
int run_program(int argc, char** argv, int (*body)(std::vector<std::string>& args));

}  // namespace common
