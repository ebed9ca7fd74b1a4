// GATEKEEP: the level check for batch files.
// Usage: GATEKEEP /D:directory of TRIBBS.SYS /S:target level.
// Exit 0 lower, 1 equal (or a switch missing, or no TRIBBS.SYS), 2 higher,
// 10 no arguments, a question mark, an unrecognized switch or a level that
// is not a whole number from -32768 to 32767.
#include "gatekeep/gatekeep.h"

#include "common/drop_file.h"
#include "common/frame.h"

namespace gatekeep {

namespace {

constexpr int exit_lower = 0;
constexpr int exit_equal = 1;
constexpr int exit_higher = 2;
constexpr int exit_failed = 1;

void show_title_block()
{
    common::print("GATEKEEP.EXE v0.1");
    common::print(common::maker_notice);
    common::print("Beta test release.  ");
    common::print(common::support_line);
    common::print("\n");
}

// The help page after the title block, in the order printed.
constexpr std::string_view help_texts[] = {
    "GATEKEEP.EXE will read the file TRIBBS.SYS and compare the current\n",
    "caller's security level with the number placed on the command line.\n",
    "This can be useful for your TriBBS BBS in a drop batch file, such\n",
    "as a DOOR, where a different action should take place depending on\n",
    "the caller's security level.\n\n",
    "SYNTAX:\n",
    "\tGATEKEEP [/D:(Dir Location of TRIBBS.SYS)]\n",
    "\t          [/S:(Target Security Level)]\n",
    "Examples:\n",
    "\tGATEKEEP /D:C:\\TRIBBS /S:100\n",
    "\tGATEKEEP ?\n\n",
};

// Printed without clearing the screen.
void show_help_page()
{
    show_title_block();
    for (std::string_view text : help_texts) common::print(text);
}

}  // namespace

int run(std::vector<std::string>& args)
{
    if (args.size() <= 1) {
        show_help_page();
        return common::exit_about;
    }
    std::string directory;
    std::string target_text;
    bool have_directory = false;
    bool have_target = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string& argument = common::upcase_argument(args[i]);
        if (common::has_question_mark(argument)) {
            common::show_about_page();
            return common::exit_about;
        }
        if (argument.find("/D:") != std::string::npos) {
            directory = common::switch_value(argument, false);
            have_directory = true;
        } else if (argument.find("/S:") != std::string::npos) {
            target_text = common::switch_value(argument, true);
            have_target = true;
        } else {
            show_title_block();
            show_help_page();
            common::print("Unrecognized command line switch\n");
            return common::exit_about;
        }
    }
    if (!have_directory || !have_target) {
        show_help_page();
        common::print("/D: and /S: command line switches are all required.\n");
        return exit_failed;
    }
    // A level it cannot read is a wrong command line, never level 0 (which
    // would open the gate to everybody); its code is the one no verdict has.
    long target = 0;
    if (!common::whole_number_in(target_text, common::level_range, target)) {
        show_title_block();
        show_help_page();
        common::print("/S:" + target_text + " is not a security level (a whole number from -32768 to 32767)\n");
        return common::exit_about;
    }

    show_title_block();
    std::string name;
    std::string level_text;
    if (const common::tribbs_read read = common::read_tribbs_sys(directory, name, common::tribbs_level_line, level_text);
        read != common::tribbs_read::ok) {
        common::print(common::why_not_read(read));
        return exit_failed;
    }
    const std::int16_t level = common::numeric_line_value(level_text);
    common::print("Security level for ");
    common::print_data(name);
    common::print(":  " + std::to_string(level) + "\n\n");
    common::print_data(name);
    if (level < target) {
        common::print("'s security level is LOWER than the requested security level\n");
        common::print("Returning ERRORLEVEL 0\n\n");
        return common::answered(exit_lower);
    }
    if (level == target) {
        common::print("'s security level MATCHES the requested security level\n");
        common::print("Returning ERRORLEVEL 1\n\n");
        return common::answered(exit_equal);
    }
    common::print("'s security level is HIGHER than the requested security level\n");
    common::print("Returning ERRORLEVEL 2\n\n");
    return common::answered(exit_higher);
}

}  // namespace gatekeep
