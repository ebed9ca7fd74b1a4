// DURATION: the elapsed-time log.
// Usage: DURATION -START | DURATION -END log-file
// Exit 0 done, 3 unknown mode, 10 a question mark, 20 not one or two
// arguments (or -END without a log), 30 a file could not be used.
#include "duration/duration.h"

#include "common/bytes.h"
#include "common/frame.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"

#include <array>
#include <cstdio>

namespace duration {

namespace {

constexpr std::string_view stamp_file_name = "duration.tim";
constexpr std::size_t stamp_size = 4;

enum class mode { start, end, unknown };

enum exit_code : int { exit_done = 0, exit_unknown_mode = 3, exit_arguments = 20, exit_file = 30 };

// The help page after the title line, in the order printed.
constexpr std::string_view help_texts[] = {
    "SYNTAX:   DURATION [-(mode)] [drive:\\directory\\filename.ext]\n\n",
    "EXAMPLE:  DURATION -START\n",
    "EXAMPLE:  DURATION -END C:\\BBS\\DATA\\BBS.LOG\n\n",
    "DURATION keeps track of the amount of time a program is run.  The time is\n",
    "written to the text file defined on the command line.  DURATION must be\n",
    "called twice for it to work properly, before and after the program is run.\n",
    "DURATION works best from a batch file.  See the document file for details.\n\n\n",
};

// A mode and perhaps a log, positional; a question mark anywhere, even in
// the program's own name, asks for the maker's page. No support line.
constexpr common::tool_description tool = {
    .title = "DURATION.EXE v T1.2",
    .support_line = false,
    .clears = common::screen_clear::help_page,
    .help = help_texts,
    .fewest_arguments = 1,
    .most_arguments = 2,
    .question_in_name = true,
};

// The mode argument; an unknown one is answered here.
mode get_mode(const std::string& argument)
{
    if (argument == "-START") return mode::start;
    if (argument == "-END") return mode::end;
    common::show_help_page(tool);
    common::print("Unrecognized command line parameter: ");
    common::print_data(argument);
    common::print("\n");
    common::print("DURATION TERMINATED\n");
    return mode::unknown;
}

// The clock as the stamp keeps it: its low 32 bits.
std::uint32_t stamp_of(std::int64_t now_seconds) { return static_cast<std::uint32_t>(now_seconds); }

int write_start_stamp(std::int64_t now_seconds)
{
    // The stamp is the program's own file: made anew, never through a link.
    platform::open_options options;
    options.access = platform::access::read_write;
    options.fresh = true;
    platform::file stamp = common::open_file(stamp_file_name, options);
    if (!stamp) return exit_file;
    std::array<unsigned char, stamp_size> bytes{};
    common::put_u32le(bytes.data(), stamp_of(now_seconds));
    if (stamp.write(bytes.data(), bytes.size()) < 0) return exit_file;
    return stamp.close() ? common::answered(exit_done) : exit_file;
}

int log_elapsed_time(const std::string& log_path, std::int64_t now_seconds)
{
    platform::file stamp = common::open_file(stamp_file_name, platform::open_options{});
    std::array<unsigned char, stamp_size> bytes{};
    // A stamp of fewer than 4 bytes holds no time: it counts as missing.
    if (!stamp || stamp.read(bytes.data(), bytes.size()) != static_cast<std::int64_t>(stamp_size)) {
        common::show_help_page(tool);
        common::print("Cannot find DURATION.TIM\n");
        common::print("DURATION TERMINATED\n");
        return exit_file;
    }
    // The stamp was read whole; a close or removal that fails changes
    // nothing logged, and the next -START makes the stamp anew.
    (void)stamp.close();
    (void)platform::remove_file(stamp_file_name);

    const std::uint32_t elapsed = stamp_of(now_seconds) - common::get_u32le(bytes.data());
    const platform::local_time today = platform::to_local_time(now_seconds);

    platform::open_options options;
    options.access = platform::access::read_write;
    options.create = true;
    options.append = true;
    options.text = true;
    platform::file log = common::open_file(log_path, options);
    if (!log) return exit_file;
    if (log.write(elapsed_line(elapsed, today.year, today.month, today.day)) < 0) return exit_file;
    return log.close() ? common::answered(exit_done) : exit_file;
}

}  // namespace

std::string elapsed_line(std::uint32_t elapsed_seconds, int year, int month, int day)
{
    char line[96];
    std::snprintf(
        line, sizeof line, "        * * * * * * Elapsed Time - %.2lu:%.2lu:%.2lu on %.2d/%.2d/%.2d * * * * * *\n",
        static_cast<unsigned long>(elapsed_seconds / 3600), static_cast<unsigned long>(elapsed_seconds / 60 % 60),
        static_cast<unsigned long>(elapsed_seconds % 60), month, day,
        static_cast<int>(static_cast<std::int16_t>(year - 1900)));
    return line;
}

int run_with(const std::vector<std::string>& command_line, std::int64_t now_seconds)
{
    const common::command_line line = common::read_command_line(tool, command_line);
    if (line.outcome == common::command_line_outcome::wrong_count) {
        common::show_help_page(tool);
        return exit_arguments;
    }
    if (line.outcome == common::command_line_outcome::question) {
        common::show_about_page();
        return common::exit_about;
    }
    const std::vector<std::string>& args = line.arguments;
    switch (get_mode(args[1])) {
    case mode::start: return write_start_stamp(now_seconds);
    case mode::end:
        if (args.size() < 3) {
            // Without a log there is nowhere to put the time: the stamp stays.
            common::show_help_page(tool);
            common::print("No log file given\n");
            common::print("DURATION TERMINATED\n");
            return exit_arguments;
        }
        return log_elapsed_time(args[2], now_seconds);
    case mode::unknown: break;
    }
    return exit_unknown_mode;
}

int run(const std::vector<std::string>& args) { return run_with(args, platform::now_seconds()); }

}  // namespace duration
