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

constexpr int exit_done = 0;
constexpr int exit_failed = 1;
/// How long an error stays on the screen before the help page clears it.
constexpr unsigned error_pause_ms = 3000;

void show_title_block() { common::print_title_block("UPLIFT.EXE v1.7"); }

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

void show_help_page()
{
    platform::clear_screen();
    show_title_block();
    for (std::string_view text : help_texts) common::print(text);
}

// Shows an error long enough to be read, then the help page over it.
int command_line_error(std::string_view message)
{
    show_title_block();
    common::print(message);
    platform::console_flush();
    platform::sleep_milliseconds(error_pause_ms);
    show_help_page();
    return exit_failed;
}

// What is wrong with the values of the value switches, as a command line
// error's text; empty when each is a whole number that fits its field.
std::string value_problem(const request& r)
{
    long ignored = 0;
    if (!common::whole_number_in(r.level_text, common::level_range, ignored))
        return "Command line error:  /S:" + r.level_text + " is not a security level\n"
               "(a whole number from -32768 to 32767)\n\n";
    if (!r.set_time_text.empty() && !common::whole_number_in(r.set_time_text, common::minutes_range, ignored))
        return "Command line error:  /T=:" + r.set_time_text + " is not a remaining time\n"
               "(a whole number of minutes from 0 to 32767)\n\n";
    if (!r.add_time_text.empty() && !common::whole_number_in(r.add_time_text, common::added_minutes_range, ignored))
        return "Command line error:  /T+:" + r.add_time_text + " is not a number of minutes to add\n"
               "(a whole number from -32768 to 32767)\n\n";
    return {};
}

// Says that /T+: would take the remaining time out of what it may hold.
void print_time_out_of_range(const request& r, long minutes, std::string_view where)
{
    common::print("\n/T+:" + r.add_time_text + " would make the remaining time " + std::to_string(minutes) +
                  " minutes in " + std::string(where) + "; it holds 0 to 32767.\n");
}

}  // namespace

int run(std::vector<std::string>& args)
{
    if (args.size() <= 1) {
        show_title_block();
        show_help_page();
        return exit_failed;
    }
    request r;
    bool have_drop = false, have_users = false, have_level = false, have_time = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string& argument = common::upcase_argument(args[i]);
        const auto holds = [&argument](std::string_view s) { return argument.find(s) != std::string::npos; };
        if (holds("?")) {
            common::show_about_page();
            return common::exit_about;
        }
        if (holds("/D:")) {
            r.drop_directory = common::switch_value(argument, false);
            have_drop = true;
        } else if (holds("/U:")) {
            r.users_path = common::join_dir_file(common::switch_value(argument, false), common::users_file_name);
            have_users = true;
        } else if (holds("/S:")) {
            r.level_text = common::switch_value(argument, true);
            have_level = true;
        } else if (holds("/T=:") || holds("/T+:")) {
            if (have_time) return command_line_error("Command line error:  Use /T= or /T+, not both\n\n");
            (holds("/T=:") ? r.set_time_text : r.add_time_text) = common::switch_value(argument, true);
            have_time = true;
        } else {
            show_title_block();
            show_help_page();
            common::print("Unrecognized command line switch\n");
            return common::exit_about;
        }
    }
    if (!have_drop || !have_users || !have_level)
        return command_line_error("/D: /U: and /S: command line switches are all required.\n"
                                  "/T+: or /T+: command line switches are optional.\n\n");
    // A value the record cannot hold as typed would be wrapped or read as 0
    // there, while the drop files took it as typed.
    if (const std::string problem = value_problem(r); !problem.empty()) return command_line_error(problem);

    show_title_block();
    std::string name;
    std::string password;
    common::tribbs_read read = common::tribbs_read::cannot_open;
    {
        // Another run may be replacing TRIBBS.SYS this very moment; where the
        // host's replace is not one step (Windows), a read then finds no
        // file. The read waits for that run, as a rewrite does.
        const platform::folder_lock lock = platform::folder_lock::take(
            drop_file_target(r.drop_directory, common::tribbs_sys_name), drop_lock_wait_ms);
        read = common::read_tribbs_sys(r.drop_directory, name, common::tribbs_password_line, password);
    }
    if (read != common::tribbs_read::ok) {
        common::print(common::why_not_read(read));
        return exit_failed;
    }
    common::print("Adjusting security level for ");
    common::print_data(name);
    common::print("\n");
    // The drop files' time lines are checked before the record is touched,
    // so that the record never takes a time they could not.
    if (const added_time check = added_time_in_drop_files(r); !check.fits) {
        print_time_out_of_range(r, check.minutes, check.where);
        common::print("TRIBBS caller database file \"USERS.DAT\" has NOT been updated.\n");
        common::print("TRIBBS.SYS and DOOR.SYS have NOT been adjusted\n\n");
        return exit_failed;
    }

    bool failed = true;
    std::uint16_t time_found = 0;
    switch (update_user_record(r, name, password, time_found)) {
    case update_result::cannot_open:
        common::print("\nUnable to open USERS.DAT\n");
        return exit_failed;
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
    case update_result::not_updated:
        common::print("TRIBBS caller database file \"USERS.DAT\" has NOT been updated.\n");
        common::print("TRIBBS.SYS and DOOR.SYS have NOT been adjusted\n");
        break;
    }
    common::print("\n");
    return failed ? exit_failed : common::answered(exit_done);
}

}  // namespace uplift
