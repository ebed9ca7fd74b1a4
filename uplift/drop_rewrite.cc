// TRIBBS.SYS and DOOR.SYS rewritten with the caller's new level and time.
// Each file is written whole into a temporary file beside it, flushed to
// disk, and renamed over the old one, so that the drop file is always
// either the old one or the new one, never missing or torn.
#include "uplift/uplift.h"

#include "common/drop_file.h"
#include "common/frame.h"
#include "common/text.h"
#include "platform/file.h"

#include <algorithm>

namespace uplift {

namespace {

struct drop_file {
    std::string_view name;       // "TRIBBS.SYS"
    std::string_view temporary;  // "TRIBBS.$$$"
    int level_line;
    int time_line;
};

constexpr drop_file tribbs_sys{common::tribbs_sys_name, "TRIBBS.$$$", common::tribbs_level_line,
                               common::tribbs_time_line};
constexpr drop_file door_sys{common::door_sys_name, "DOOR.$$$", common::door_level_line, common::door_time_line};

// Writes, syncs and closes the temporary file. False when any of it failed.
bool write_temporary(platform::file& temporary, const std::string& text)
{
    const bool written = temporary.write(text) >= 0 && temporary.sync();
    return temporary.close() && written;
}

// Rewrites one drop file. Returns true when it failed.
bool rewrite_one(const request& r, const drop_file& f)
{
    const std::string drop_path = common::join_dir_file(r.drop_directory, f.name);
    const std::string temporary_path = common::join_dir_file(r.drop_directory, f.temporary);

    common::loaded_text loaded;
    if (common::load_text_file(drop_path, loaded) != common::load_result::ok) {
        common::print("Unable to locate " + std::string(f.name) + "\n");
        return true;
    }
    platform::open_options options;
    options.access = platform::access::write_only;
    options.create = true;
    options.truncate = true;
    options.text = true;
    options.sharing = platform::sharing::deny_read_write;
    platform::file temporary = platform::file::open(temporary_path, options);
    if (!temporary) {
        common::print("Unable to create " + std::string(f.temporary) + "\n");
        return true;
    }
    const bool written = write_temporary(temporary, rewritten_drop_text(loaded.text(), f.level_line, f.time_line, r));
    // A read-only drop file stays as it is, and the new text stays beside it.
    if (written && platform::is_read_only(drop_path)) return true;
    if (!written || !platform::rename_file(temporary_path, drop_path)) {
        common::print("Unable to replace " + std::string(f.name) + "\n");
        platform::remove_file(temporary_path);
        return true;
    }
    common::print(std::string(f.name) + " has been updated.\n");
    return false;
}

}  // namespace

std::string rewritten_drop_text(std::string_view text, int level_line, int time_line, const request& r)
{
    // Whole lines, so that a long line is copied as it is.
    const int line_max = common::whole_lines(text);
    common::text_reader reader;
    std::string line;
    std::string out;
    for (int number = 1;; ++number) {
        const int result = common::get_text_line(reader, text, line, line_max, number == 1);
        if (result == -1 && line.empty()) break;
        if (number == level_line) out += r.level_text;
        else if (number == time_line) out += common::computed_number_text(new_time(common::numeric_line_value(line), r));
        else out += line;
        out += '\n';
        if (result == -1) break;
    }
    return out;
}

bool rewrite_drop_files(const request& r)
{
    const bool tribbs_failed = rewrite_one(r, tribbs_sys);
    const bool door_failed = rewrite_one(r, door_sys);
    return tribbs_failed || door_failed;
}

}  // namespace uplift
