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

enum exit_code : int {
    exit_lower = 0,
    exit_equal = 1,
    exit_higher = 2,
    exit_failed = 1,  // shared with equal, as batch files have always read it
    exit_wrong_line = common::exit_about,
};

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

enum switch_index { directory_switch, target_switch };
constexpr common::switch_rule switches[] = {
    {.key = "/D:", .cut = false, .required = true},
    {.key = "/S:", .cut = true, .required = true},
};

// Printed without clearing the screen.
constexpr common::tool_description tool = {
    .title = "GATEKEEP.EXE v0.1",
    .release_note = "Beta test release.  ",
    .help = help_texts,
    .fewest_arguments = 1,
    .switches = switches,
};

}  // namespace

int run(const std::vector<std::string>& args)
{
    const common::command_line line = common::read_command_line(tool, args);
    switch (line.outcome) {
    case common::command_line_outcome::values: break;
    case common::command_line_outcome::wrong_count: common::show_help_page(tool); return exit_wrong_line;
    case common::command_line_outcome::question: common::show_about_page(); return exit_wrong_line;
    case common::command_line_outcome::unknown_switch:
    case common::command_line_outcome::conflict: common::show_unrecognized_switch(tool); return exit_wrong_line;
    case common::command_line_outcome::missing:
        common::show_help_page(tool);
        common::print("/D: and /S: command line switches are all required.\n");
        return exit_failed;
    }
    const std::string directory = line.value(directory_switch);
    const std::string target_text = line.value(target_switch);
    // A level it cannot read is a wrong command line, never level 0 (which
    // would open the gate to everybody); its code is the one no verdict has.
    long target = 0;
    if (!common::whole_number_in(target_text, common::level_range, target)) {
        common::show_title_block(tool);
        common::show_help_page(tool);
        common::print("/S:" + target_text + " is not a security level (a whole number from -32768 to 32767)\n");
        return exit_wrong_line;
    }

    common::show_title_block(tool);
    std::string name;
    std::string level_text;
    if (const common::tribbs_read read =
            common::read_tribbs_sys(directory, name, common::tribbs_level_line, level_text);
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
