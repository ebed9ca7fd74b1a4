// UPLIFT: the security level adjuster, run during a call.
// Usage: UPLIFT /D:drop file directory /U:USERS.DAT directory /S:level
//               [/T=:minutes | /T+:minutes]
// Exit 0 updated, 1 anything failed, 10 a question mark or an unknown switch.
#include "uplift/uplift.h"

#include "common/drop_file.h"
#include "common/frame.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"

namespace uplift {

namespace {

enum exit_code : int { exit_done = 0, exit_failed = 1, exit_wrong_line = common::exit_about };

/// How long an error stays on the screen before the help page clears it.
constexpr unsigned error_pause_ms = 3000;

// The help page after the title block, in the order printed.
constexpr std::string_view help_texts[] = {
    "UPLIFT.EXE will read the file TRIBBS.SYS and search TriBBS's User Database\n",
    "file USERS.DAT and adjust the security level to the number placed on the\n",
    "command line.  Used with RECALL!.EXE (a BBS Call Back Verification program),\n",
    "UPLIFT.EXE will make the security level adjustment for the newly verified\n",
    "caller.  Adjustments are also made to TRIBBS.SYS and DOOR.SYS which make\n",
    "the security level change effective while the caller is on-line.\n\n",
    "SYNTAX:\n",
    "\tUPLIFT [/D:(Dir Location of TRIBBS.SYS)]\n",
    "\t       [/U:(Dir Location of USERS.DAT)]\n",
    "\t       [/S:(New Security Level)]\n",
    "\t       [/T=:[(New Remaining Time in Minutes)]    Optional\n",
    "\t       [/T+:[(Minutes to Add to Remaining Time]  Optional\n\n",
    "Examples:\n",
    "\tUPLIFT /D:C:\\TRIBBS /U:C:\\TRIBBS\\MWORK /S:100\n",
    "\tUPLIFT /D:C:\\TRIBBS /U:C:\\TRIBBS\\MWORK /S:100 /T+:30\n",
    "\tUPLIFT ?\n",
};

enum switch_index { drop_switch, users_switch, level_switch, set_time_switch, add_time_switch };
constexpr int time_group = 1;
constexpr common::switch_rule switches[] = {
    {.key = "/D:", .cut = false, .required = true},
    {.key = "/U:", .cut = false, .required = true},
    {.key = "/S:", .cut = true, .required = true},
    {.key = "/T=:", .cut = true, .required = false, .group = time_group},
    {.key = "/T+:", .cut = true, .required = false, .group = time_group},
};

// The help page clears the screen; the title block alone does not.
constexpr common::tool_description tool = {
    .title = "UPLIFT.EXE v1.7",
    .clears = common::screen_clear::help_page,
    .help = help_texts,
    .fewest_arguments = 1,
    .switches = switches,
};

// Shows an error long enough to be read, then the help page over it.
int command_line_error(std::string_view message, const pause_function& pause)
{
    common::show_title_block(tool);
    common::print(message);
    platform::console_flush();
    pause(error_pause_ms);
    common::show_help_page(tool);
    return exit_failed;
}

// The request of a command line whose switches were all there.
request request_of(const common::command_line& line)
{
    request r;
    r.drop_directory = line.value(drop_switch);
    r.users_path = common::join_dir_file(line.value(users_switch), common::users_file_name);
    r.level_text = line.value(level_switch);
    r.set_time_text = line.value(set_time_switch);
    r.add_time_text = line.value(add_time_switch);
    return r;
}

// Says that /T+: would take the remaining time out of what it may hold.
void print_time_out_of_range(const request& r, long minutes, std::string_view where)
{
    common::print("\n/T+:" + r.add_time_text + " would make the remaining time " + std::to_string(minutes) +
                  " minutes in " + std::string(where) + "; it holds 0 to 32767.\n");
}

void print_nothing_changed()
{
    common::print("TRIBBS caller database file \"USERS.DAT\" has NOT been updated.\n");
    common::print("TRIBBS.SYS and DOOR.SYS have NOT been adjusted\n");
}

// The caller on line, from TRIBBS.SYS read under its folder lock; false
// (and said why) when it cannot be had.
bool read_caller(const request& r, std::string& name, std::string& password)
{
    const platform::folder_lock lock = lock_drop_file(drop_file_target(r.drop_directory, common::tribbs_sys_name));
    if (!lock.held()) {
        common::print(busy_message(common::tribbs_sys_name));
        return false;
    }
    const common::tribbs_read read =
        common::read_tribbs_sys(r.drop_directory, name, common::tribbs_password_line, password);
    if (read != common::tribbs_read::ok) common::print(common::why_not_read(read));
    return read == common::tribbs_read::ok;
}

// The record, then the drop files; the outcome said on the screen.
int update(const request& r)
{
    std::string name;
    std::string password;
    if (!read_caller(r, name, password)) return exit_failed;
    common::print("Adjusting security level for ");
    common::print_data(name);
    common::print("\n");
    // The drop files' time lines are checked before the record is touched,
    // so that the record never takes a time they could not.
    if (const added_time check = added_time_in_drop_files(r); !check.fits) {
        if (check.busy) common::print(busy_message(check.where));
        else print_time_out_of_range(r, check.minutes, check.where);
        print_nothing_changed();
        common::print("\n");
        return exit_failed;
    }

    bool failed = true;
    std::uint16_t time_found = 0;
    switch (update_user_record(r, name, password, time_found)) {
    case update_result::cannot_open: common::print("\nUnable to open USERS.DAT\n"); return exit_failed;
    case update_result::cannot_size:
        common::print("\nUnable to determine the size of USERS.DAT for reading.\n");
        return exit_failed;
    case update_result::updated:
        common::print("TRIBBS caller database file \"USERS.DAT\" has been updated.\n");
        failed = rewrite_drop_files(r) != drop_files_result::both_replaced;
        break;
    case update_result::time_out_of_range:
        print_time_out_of_range(r, added_minutes(r, time_found), "USERS.DAT");
        [[fallthrough]];
    case update_result::not_updated: print_nothing_changed(); break;
    }
    common::print("\n");
    return failed ? exit_failed : common::answered(exit_done);
}

}  // namespace

int run_with(const std::vector<std::string>& args, const pause_function& pause)
{
    const common::command_line line = common::read_command_line(tool, args);
    switch (line.outcome) {
    case common::command_line_outcome::values: break;
    case common::command_line_outcome::wrong_count:
        common::show_title_block(tool);
        common::show_help_page(tool);
        return exit_failed;
    case common::command_line_outcome::question: common::show_about_page(); return exit_wrong_line;
    case common::command_line_outcome::unknown_switch: common::show_unrecognized_switch(tool); return exit_wrong_line;
    case common::command_line_outcome::conflict:
        return command_line_error("Command line error:  Use /T= or /T+, not both\n\n", pause);
    case common::command_line_outcome::missing:
        return command_line_error("/D: /U: and /S: command line switches are all required.\n"
                                  "/T+: or /T+: command line switches are optional.\n\n",
                                  pause);
    }
    request r = request_of(line);
    if (const std::string problem = read_values(r); !problem.empty()) return command_line_error(problem, pause);
    common::show_title_block(tool);
    return update(r);
}

int run(const std::vector<std::string>& args) { return run_with(args, platform::sleep_milliseconds); }

}  // namespace uplift
