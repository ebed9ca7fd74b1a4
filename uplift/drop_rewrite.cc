// TRIBBS.SYS and DOOR.SYS rewritten with the caller's new level and time.
// Each file is written whole into a temporary file beside it, flushed to
// disk, and renamed over the old one, so that the drop file is always
// either the old one or the new one, never missing or torn.
#include "uplift/uplift.h"

#include "common/drop_file.h"
#include "common/frame.h"
#include "common/text.h"
#include "platform/file.h"
#include "platform/signals.h"

#include <vector>

namespace uplift {

namespace {

struct drop_file {
    std::string_view name;       // "TRIBBS.SYS"
    std::string_view temporary;  // "TRIBBS.$$$"
    drop_layout layout;
};

constexpr drop_file tribbs_sys{
    common::tribbs_sys_name, "TRIBBS.$$$", {common::tribbs_level_line, common::tribbs_time_line, 0}};
constexpr drop_file door_sys{
    common::door_sys_name, "DOOR.$$$", {common::door_level_line, common::door_time_line, common::door_seconds_line}};

enum class step_result { done, failed };

// Writes, syncs and closes the temporary file.
step_result write_temporary(platform::file& temporary, const std::string& text)
{
    const bool written = temporary.write(text) >= 0 && temporary.sync();
    return temporary.close() && written ? step_result::done : step_result::failed;
}

// The path of name in the folder of path (the current folder when path
// names no folder).
std::string beside(const std::string& path, std::string_view name)
{
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string(name) : path.substr(0, separator + 1) + std::string(name);
}

// Rewrites one drop file.
step_result rewrite_one(const request& r, const drop_file& f)
{
    // A drop file that is a link (a node's folder pointing at the real file)
    // has the real file replaced, in its own folder, so that the board reads
    // what was reported.
    const std::string target = drop_file_target(r.drop_directory, f.name);
    const std::string temporary_path = beside(target, f.temporary);

    // From the read to the replacement no other run rewrites the file, so
    // two runs at once cannot both start from the old text.
    const platform::folder_lock lock = lock_drop_file(target);
    if (!lock.held()) {
        common::print(busy_message(f.name));
        return step_result::failed;
    }
    common::loaded_text loaded;
    if (common::load_text_file(target, loaded) != common::load_result::ok) {
        common::print("Unable to locate " + std::string(f.name) + "\n");
        return step_result::failed;
    }
    platform::open_options options;
    options.access = platform::access::write_only;
    options.fresh = true;
    options.text = true;
    options.sharing = platform::sharing::deny_read_write;
    // Line 3 of TRIBBS.SYS is the caller's password: the file is made
    // owner-only, and takes the drop file's own mode only below, so no
    // other user can open it in between.
    options.create_mode = 0600;
    // Named for removal before it exists, so that no moment is left in
    // which a stop would leave it behind.
    platform::removal_on_signal removal(temporary_path);
    platform::file temporary = common::open_file(temporary_path, options);
    if (!temporary) {
        common::print("Unable to create " + std::string(f.temporary) + "\n");
        return step_result::failed;
    }
    // The new file takes the old one's owner and permissions: line 3 of
    // TRIBBS.SYS is the caller's password, and the board must still write it.
    const bool same_owner = temporary.take_owner_and_mode_of(target);
    const step_result written =
        same_owner ? write_temporary(temporary, rewritten_drop_text(loaded.text(), f.layout, r)) : step_result::failed;
    // A read-only drop file stays as it is, and the new text stays beside it.
    if (written == step_result::done && platform::is_read_only(target)) {
        removal.release();
        return step_result::failed;
    }
    if (written == step_result::failed || !platform::rename_file(temporary_path, target)) {
        // Already a failure: the half-made copy goes as far as it can.
        (void)temporary.close();
        common::print("Unable to replace " + std::string(f.name) + "\n");
        (void)platform::remove_file(temporary_path);
        return step_result::failed;
    }
    removal.release();
    common::print(std::string(f.name) + " has been updated.\n");
    return step_result::done;
}

// A line that holds nothing but decimal digits.
bool bare_unsigned_number(std::string_view line)
{
    if (line.empty()) return false;
    for (char c : line)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string drop_file_target(const std::string& drop_directory, std::string_view name)
{
    const std::string drop_path = common::join_dir_file(drop_directory, name);
    std::string real;
    return platform::real_path(drop_path, real) ? real : drop_path;
}

platform::folder_lock lock_drop_file(const std::string& target)
{
    return platform::folder_lock::take(target, drop_lock_wait_ms);
}

std::string busy_message(std::string_view name)
{
    return "Another run is updating " + std::string(name) + "; try again.\n";
}

added_time added_time_in_drop_files(const request& r)
{
    added_time result;
    if (!r.add_minutes) return result;
    for (const drop_file& f : {tribbs_sys, door_sys}) {
        const std::string target = drop_file_target(r.drop_directory, f.name);
        const platform::folder_lock lock = lock_drop_file(target);
        if (!lock.held()) return {false, true, 0, std::string(f.name)};
        common::loaded_text loaded;
        // A drop file that cannot be read now fails its rewrite later, with its message.
        if (common::load_text_file(target, loaded) != common::load_result::ok) continue;
        const std::string_view text = loaded.text();
        const int line_max = common::whole_lines(text);
        common::text_reader reader;
        std::string line;
        for (int number = 1;; ++number) {
            const int end = common::get_text_line(reader, text, line, line_max, number == 1);
            if (number == f.layout.time_line) {
                const long minutes = added_minutes(r, common::numeric_line_value(line));
                if (minutes < common::minutes_range.lowest || minutes > common::minutes_range.highest)
                    return {false, false, minutes, std::string(f.name)};
                break;
            }
            if (end == -1) break;
        }
    }
    return result;
}

bool changes_time(const request& r) { return r.add_minutes || r.set_minutes; }

std::string rewritten_drop_text(std::string_view text, const drop_layout& layout, const request& r)
{
    // Whole lines, so that a long line is copied as it is; a final empty
    // line is not written.
    const int line_max = common::whole_lines(text);
    common::text_reader reader;
    std::vector<std::string> lines;
    for (bool first = true;; first = false) {
        std::string line;
        const int result = common::get_text_line(reader, text, line, line_max, first);
        if (result == -1 && line.empty()) break;
        lines.push_back(std::move(line));
        if (result == -1) break;
    }
    const auto line_index = [&lines](int number) {
        return number >= 1 && static_cast<std::size_t>(number) <= lines.size() ? static_cast<std::size_t>(number - 1)
                                                                               : lines.size();
    };
    const std::size_t level = line_index(layout.level_line);
    const std::size_t time = line_index(layout.time_line);
    const std::size_t seconds = line_index(layout.seconds_line);
    if (time < lines.size()) {
        const std::int16_t minutes = new_time(common::numeric_line_value(lines[time]), r);
        lines[time] = std::to_string(minutes);  // decimal, "-" when negative, as the board writes it
        if (seconds < lines.size() && changes_time(r) && bare_unsigned_number(lines[seconds]))
            lines[seconds] = std::to_string(minutes < 0 ? 0 : static_cast<long>(minutes) * 60);
    }
    if (level < lines.size()) lines[level] = r.level_text;

    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

drop_files_result rewrite_drop_files(const request& r)
{
    const step_result tribbs = rewrite_one(r, tribbs_sys);
    const step_result door = rewrite_one(r, door_sys);
    return tribbs == step_result::done && door == step_result::done ? drop_files_result::both_replaced
                                                                    : drop_files_result::some_not_replaced;
}

}  // namespace uplift
