// UPLIFT: raises the on-line caller's security level (and on request the
// remaining time) in USERS.DAT, then in TRIBBS.SYS and DOOR.SYS, so that the
// change holds while the caller is still on line.
#pragma once

#include "common/user_record.h"
#include "platform/file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uplift {

/// What the command line asks for. The texts are as typed (upper-cased, at
/// most 15 characters): the drop files' level lines and the messages use
/// them; the numbers are read from them once, by read_values.
struct request {
    std::string drop_directory;  ///< /D:
    std::string users_path;      ///< /U: joined with USERS.DAT
    std::string level_text;      ///< /S:
    std::string set_time_text;   ///< /T=: (empty: not given)
    std::string add_time_text;   ///< /T+: (empty: not given)
    std::int16_t level = 0;
    std::optional<std::int16_t> set_minutes;
    std::optional<std::int16_t> add_minutes;
};

/// Reads the numbers of the request's texts; what is wrong with them, as a
/// command line error's text, or empty when each is a whole number that
/// fits its field (a value the record cannot hold as typed would be
/// wrapped or read as 0 there, while the drop files took it as typed).
std::string read_values(request& r);

/// How long a run waits for another run that is rewriting the drop files.
constexpr unsigned drop_lock_wait_ms = 5000;

/// The file a drop file of the folder stands for: the file itself, or the
/// one it points to where it is a link. Its folder lock is taken on this.
std::string drop_file_target(const std::string& drop_directory, std::string_view name);

/// The folder lock of a drop file (its drop_file_target), without which the file is neither read
/// nor rewritten: another run may be replacing it this very moment (where
/// the host's replace is not one step, as on Windows, a read then finds no
/// file). Not held when that run kept it past drop_lock_wait_ms.
platform::folder_lock lock_drop_file(const std::string& target);

/// What is said when a drop file's folder lock could not be had.
std::string busy_message(std::string_view name);

/// The record's new level and time, as the request says.
void apply_request(common::user_record& record, const request& r);

/// The remaining time a drop file's time line gets.
std::int16_t new_time(std::int16_t old_time, const request& r);

/// The remaining time old_minutes becomes with /T+: added, not wrapped.
long added_minutes(const request& r, long old_minutes);

/// Whether the drop files' remaining times stay within
/// common::minutes_range with /T+: added; where not, the first that does
/// not, and the time it would get, or that it could not be looked at
/// (busy: its folder lock could not be had).
struct added_time {
    bool fits = true;
    bool busy = false;
    long minutes = 0;
    std::string where;
};
added_time added_time_in_drop_files(const request& r);

/// Outcome of the search in USERS.DAT.
enum class update_result { updated, not_updated, time_out_of_range, cannot_open, cannot_size };

/// Finds the first record with the caller's name and password, applies the
/// request to it in place and syncs it to disk. Nothing else is written.
/// A record whose remaining time /T+: would take out of
/// common::minutes_range is left as it is (time_out_of_range); its time is
/// handed back in time_found.
update_result update_user_record(const request& r, std::string_view name, std::string_view password,
                                 std::uint16_t& time_found);

/// The lines of a drop file that UPLIFT replaces (numbered from 1; 0 for
/// a line the file does not have).
struct drop_layout {
    int level_line;
    int time_line;
    int seconds_line;  ///< the time left in seconds, following the time line
};

/// True when the request changes the remaining time (/T=: or /T+: with a value).
bool changes_time(const request& r);

/// The new text of a drop file as loaded (CRs dropped): the same lines,
/// with the level line holding the level text and the time line the new
/// time, each ending in "\n"; a final empty line is dropped. When the time
/// changes and the seconds line holds a bare unsigned number, it becomes the
/// time line's new minutes times 60 (0 below 0 minutes); otherwise it is kept.
std::string rewritten_drop_text(std::string_view text, const drop_layout& layout, const request& r);

/// How the drop files came out.
enum class drop_files_result { both_replaced, some_not_replaced };

/// Rewrites TRIBBS.SYS and DOOR.SYS in the drop directory with the new
/// level and time, each through a temporary file that replaces it at once.
drop_files_result rewrite_drop_files(const request& r);

/// Waits that many milliseconds (an error's pause over the help page).
using pause_function = std::function<void(unsigned milliseconds)>;

/// The whole program; args[0] is its own path. Returns the exit code.
int run_with(const std::vector<std::string>& args, const pause_function& pause);
int run(const std::vector<std::string>& args);

}  // namespace uplift
