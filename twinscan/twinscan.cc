// TWINSCAN: the duplicate-caller report.
// Usage: TWINSCAN /D:directory of USERS.DAT; TWINSCAN ? shows the maker's page.
// Exit 0 (report written), 10 (arguments), 20 (a file), 30 (read), 40 (head).
#include "twinscan/twinscan.h"

#include "common/frame.h"
#include "platform/console.h"
#include "platform/file.h"

#include <new>

namespace twinscan {

namespace {

enum exit_code : int { exit_done = 0, exit_arguments = 10, exit_cannot_find = 20 };

// The lines under the title block at every start, in the order printed.
constexpr std::string_view start_texts[] = {
    "TWINSCAN.EXE produces a list of callers from the TriBBS database.  The\n",
    "users are compared to the other callers for duplication of phone number,\n",
    "password, and birth date. The output file TWINSCAN.RPT is created. The\n",
    "report file is a list of names that may be the same caller under a\n",
    "duplicate name.\n",
    "-------------------------------------------------------------------------\n",
};

// The help page after the start block, in the order printed.
constexpr std::string_view help_texts[] = {
    "Syntax:\n",        "\tTWINSCAN [/D:(Location of USERS.DAT)]\n", "Example:\n", "\tTWINSCAN /D:C:\\TRIBBS\\MWORK\n",
    "\tTWINSCAN ?\n\n",
};

constexpr common::switch_rule switches[] = {{.key = "/D:"}};

// One argument, the /D: switch; the start block clears the screen.
constexpr common::tool_description tool = {
    .title = "TWINSCAN.EXE v0.4",
    .clears = common::screen_clear::help_page,
    .intro = start_texts,
    .help = help_texts,
    .fewest_arguments = 1,
    .most_arguments = 1,
    .switches = switches,
};

}  // namespace

int run_with(const std::vector<std::string>& args, scan_function scan, std::int64_t now_seconds)
{
    const common::command_line line = common::read_command_line(tool, args);
    switch (line.outcome) {
    case common::command_line_outcome::values: break;
    case common::command_line_outcome::question: common::show_about_page(); return common::exit_about;
    case common::command_line_outcome::unknown_switch:
        common::show_help_page(tool);
        common::print("Unrecognized command line switch\n");
        return exit_arguments;
    case common::command_line_outcome::wrong_count:
    case common::command_line_outcome::conflict:
    case common::command_line_outcome::missing: common::show_help_page(tool); return exit_arguments;
    }
    const std::string directory = line.value(0);

    common::show_intro(tool);
    platform::open_options options;
    options.sharing = platform::sharing::compatibility;
    platform::file users = common::open_file(common::join_dir_file(directory, common::users_file_name), options);
    const std::int64_t length = users ? users.length() : -1;
    if (length < 0) {
        common::print("Cannot find USERS.DAT\n");
        return exit_cannot_find;
    }
    const std::uint32_t record_count =
        static_cast<std::uint32_t>(length / static_cast<std::int64_t>(common::record_size));

    if (const int code = start_report_file(platform::to_local_time(now_seconds)); code > 0) return code;
    int code = scan_read_error;
    try {
        users_file image(users);
        report_log report;
        code = scan(image, report, record_count);
    } catch (const std::bad_alloc&) {
        common::print("Not enough memory to compare the callers\n");
    }
    if (code != scan_ok) return code;
    common::print("\n");
    // It says on the screen when the end line could not be written; its
    // code does not change the run's.
    (void)end_report_file();
    (void)users.close();  // only read: nothing is lost if its close fails
    common::print("\n");
    return common::answered(exit_done);
}

int run(const std::vector<std::string>& args) { return run_with(args, indexed_scan, platform::now_seconds()); }

}  // namespace twinscan
