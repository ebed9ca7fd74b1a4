// BOARDSUM: the statistics bulletins of a TriBBS board.
// Usage: BOARDSUM (BOARDSUM.FIL beside the program names the data files);
// BOARDSUM ? shows help. Exit 0, 1 (help), 10 (a file), 20 (memory).
#include "boardsum/boardsum.h"

#include "common/frame.h"
#include "common/read_buffer.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"

#include <filesystem>
#include <new>
#include <string>

namespace boardsum {

namespace {

enum exit_code : int { exit_done = 0, exit_help = 1, exit_file = 10, exit_memory = 20 };

constexpr std::string_view memory_message = "Memory allocation error.  Aborting.\n\n";
constexpr std::string_view check_config = "Check the definitions in BOARDSUM.FIL.\n";

/// Blocks of USERS.DAT as the pass counts them, one dot each. The file is
/// read a megabyte at a time: a call per 4 KB costs more than all the
/// counting, and the kernel copies large reads fastest.
constexpr std::size_t pass_block_bytes = common::scan_block_records * common::record_size;
constexpr std::size_t blocks_per_read = 256;

// The help page after the title block, in the order printed.
constexpr std::string_view help_texts[] = {
    "BOARDSUM.EXE keeps track of statistical data about your TRIBBS BBS through\n",
    "the information in SYSDAT1.DAT and USERS.DAT.  The location of these files\n",
    "is defined in BOARDSUM.FIL.\n\n",
    "Syntax:\n",
    "\tBOARDSUM\n\n",
    "Examples:\n",
    "\tBOARDSUM\n",
    "\tBOARDSUM ?\n",
};

// No arguments to read but a question mark in the first; every title
// block clears the screen.
constexpr common::tool_description tool = {
    .title = "BOARDSUM.EXE v1.2",
    .clears = common::screen_clear::title_block,
    .help = help_texts,
    .question_arguments = 1,
};

// What a step of the run says: go on, or end the run with an exit code.
class step_result {
public:
    static step_result go_on() { return step_result(false, exit_done); }
    static step_result end_run(int exit_code) { return step_result(true, exit_code); }
    bool ends_run() const { return ends_run_; }
    int exit_code() const { return exit_code_; }

private:
    step_result(bool ends_run, int exit_code) : ends_run_(ends_run), exit_code_(exit_code) {}
    bool ends_run_;
    int exit_code_;
};

// Where BOARDSUM.FIL is read from: beside the program, as on the board; an
// installed program whose folder holds none takes the sysop's configuration
// from the host's configuration folder instead. A file that is there but
// unreadable is reported, never passed over for another.
struct config_place {
    std::string path;
    std::string installed_dir;  // empty where there is none to look in
    bool exists = false;
};

config_place find_config_file(const std::string& program_directory)
{
    config_place place;
    place.installed_dir = installed_config_dir(program_directory);
    place.path = program_directory + std::string(config_file_name);
    std::string found;
    place.exists = platform::real_path(place.path, found);
    if (!place.exists && !place.installed_dir.empty()) {
        place.path = place.installed_dir + std::string(config_file_name);
        place.exists = platform::real_path(place.path, found);
    }
    return place;
}

// Standard output keeps its own words; the sysop learns where to put the file.
void say_where_config_was_sought(const std::string& program_directory, const config_place& place)
{
    std::string note = "boardsum: ";
    if (place.exists) note += place.path + " could not be read";
    else if (place.installed_dir.empty()) note += "no BOARDSUM.FIL beside the program, in " + program_directory;
    else note += "no BOARDSUM.FIL beside the program, in " + program_directory + ", nor in " + place.installed_dir;
    platform::console_write_error(note + "\n");
}

step_result read_config_file(const std::string& program_directory, board_config& config)
{
    common::loaded_text loaded;
    const config_place place = find_config_file(program_directory);
    switch (common::load_text_file(place.path, loaded)) {
    case common::load_result::ok: break;
    case common::load_result::no_memory: common::print(memory_message); return step_result::end_run(exit_memory);
    case common::load_result::cannot_open:
    case common::load_result::cannot_size:
    case common::load_result::cannot_read:
        say_where_config_was_sought(program_directory, place);
        common::show_title_block(tool);
        common::print("Unable to read BOARDSUM.FIL for access to system files.\n");
        common::print("Program terminated\n\n");
        return step_result::end_run(exit_file);
    }
    // A buffer of length 0 cannot be had: an empty file is a memory error.
    if (loaded.disk_length == 0) {
        common::print(memory_message);
        return step_result::end_run(exit_memory);
    }
    parse_config(loaded.text(), config);
    return step_result::go_on();
}

platform::file open_shared(const std::string& path)
{
    platform::open_options options;
    options.access = platform::access::read_only;  // never written: a read-only copy is summarised too
    options.sharing = platform::sharing::deny_none;
    return common::open_file(path, options);
}

// Opens one of the two data files and takes its length, or says why not:
// cannot_open is the file's own message.
step_result open_and_size(const std::string& path, std::string_view name, std::string_view cannot_open,
                          platform::file& file, std::int64_t& length)
{
    file = open_shared(path);
    if (!file) {
        common::print(cannot_open);
        common::print(check_config);
        return step_result::end_run(exit_file);
    }
    length = file.length();
    if (length < 0) {
        common::print("\nUnable to determine the size of " + std::string(name) + " for reading.\n");
        return step_result::end_run(exit_file);
    }
    return step_result::go_on();
}

step_result read_sysdat(const board_config& config, board_summary& summary, sysdat_image& image)
{
    common::print("Reading SYSDAT1.DAT\n");
    platform::file file;
    std::int64_t length = 0;
    if (const step_result step = open_and_size(config.sysdat_path, "SYSDAT1.DAT",
                                               "Unable to open SYSDAT1.DAT for reading.\n\n", file, length);
        step.ends_run())
        return step;
    std::vector<unsigned char> bytes;
    try {
        if (length == 0) throw std::bad_alloc();
        // Fields past the end of a short file read as zeros.
        bytes.assign(std::max<std::size_t>(static_cast<std::size_t>(length), sysdat_min_size), 0);
    } catch (const std::bad_alloc&) {
        common::print(memory_message);
        return step_result::end_run(exit_memory);
    }
    if (file.read(bytes.data(), static_cast<std::size_t>(length)) > 0) {
        image.bytes = std::move(bytes);
        take_board_texts(summary, image);
    } else {
        common::print("Unable to read data from SYSDAT1.DAT\n");
    }
    return step_result::go_on();
}

step_result pass_over_users(const board_config& config, board_summary& summary, std::int64_t now_seconds)
{
    common::print("Reading USERS.DAT");
    platform::file users;
    std::int64_t length = 0;
    if (const step_result step =
            open_and_size(config.users_path, "USERS.DAT", "\nUnable to open USERS.DAT.\n\n", users, length);
        step.ends_run())
        return step;
    common::read_buffer chunk;
    try {
        chunk = common::read_buffer(pass_block_bytes * blocks_per_read);
    } catch (const std::bad_alloc&) {
        common::print(memory_message);
        return step_result::end_run(exit_memory);
    }
    record_counter counter(summary, now_seconds);
    std::string dots;
    std::int64_t read_so_far = 0;
    while (read_so_far < length) {
        // As many whole blocks as the length still calls for, in one read.
        const std::int64_t blocks_left = (length - read_so_far + pass_block_bytes - 1) / pass_block_bytes;
        const std::size_t want =
            pass_block_bytes * static_cast<std::size_t>(std::min<std::int64_t>(blocks_left, blocks_per_read));
        const std::int64_t got = users.read(chunk.data(), want);
        if (got <= 0) break;  // what was counted stands
        std::size_t blocks = 0;
        for (std::size_t offset = 0; offset < static_cast<std::size_t>(got); offset += pass_block_bytes) {
            const std::size_t block_bytes = std::min(pass_block_bytes, static_cast<std::size_t>(got) - offset);
            read_so_far += static_cast<std::int64_t>(block_bytes);
            // A part-record at the end of a block is not handled.
            const std::size_t records = block_bytes / common::record_size;
            counter.count_records(chunk.data() + offset, records);
            ++blocks;
        }
        // The read's dots in one write: the same dots, and no call per block.
        dots.assign(blocks, '.');
        common::print(dots);
    }
    common::print("\n\r");
    return step_result::go_on();
}

}  // namespace

std::string_view installed_config_from_program_dir() { return SYSOPKIT_CONFIG_FROM_PROGRAM_DIR; }

std::string installed_config_dir(const std::string& program_directory)
{
    const std::string_view relative = installed_config_from_program_dir();
    if (relative.empty() || program_directory.empty()) return {};
    // By the words alone (the program's folder holds no links): the sysop
    // is told "/etc/sysopkit/", not "/usr/bin/../../etc/sysopkit/".
    const std::string dir = (std::filesystem::path(program_directory) / relative).lexically_normal().string();
    return dir.ends_with('/') ? dir : dir + "/";
}

int run_in(const std::string& program_directory, const std::vector<std::string>& args, std::int64_t now_seconds)
{
    if (common::read_command_line(tool, args).outcome == common::command_line_outcome::question) {
        common::show_help_page(tool);
        common::print("\nPress a key to continue...");
        platform::read_key();
        common::show_about_page();
        return exit_help;
    }
    board_config config;
    if (const step_result step = read_config_file(program_directory, config); step.ends_run()) return step.exit_code();

    board_summary summary;
    sysdat_image image;
    common::show_title_block(tool);
    if (const step_result step = read_sysdat(config, summary, image); step.ends_run()) return step.exit_code();
    if (const step_result step = pass_over_users(config, summary, now_seconds); step.ends_run())
        return step.exit_code();

    // A writer without its text buffer has said so on the screen; its 40 is
    // not looked at, and the next writer runs all the same.
    (void)make_system_bulletins(summary, image);
    (void)make_uploads_bulletins(summary);
    (void)make_downloads_bulletins(summary);
    (void)make_cal_msgs_bulletins(summary);
    common::print("Done!\n\n");
    return common::answered(exit_done);
}

int run(const std::vector<std::string>& args)
{
    return run_in(common::program_dir("BOARDSUM.EXE"), args, platform::now_seconds());
}

}  // namespace boardsum
