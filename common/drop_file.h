// The drop files of the call in progress, TRIBBS.SYS and DOOR.SYS: text
// files of one value a line, CR LF line ends, written by the board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

constexpr std::string_view tribbs_sys_name = "TRIBBS.SYS";
constexpr std::string_view door_sys_name = "DOOR.SYS";

/// TRIBBS.SYS lines the programs use (numbered from 1).
constexpr int tribbs_name_line = 2;
constexpr int tribbs_password_line = 3;
constexpr int tribbs_level_line = 4;
constexpr int tribbs_time_line = 7;
/// DOOR.SYS lines UPLIFT replaces.
constexpr int door_level_line = 15;
constexpr int door_seconds_line = 18;  ///< the time left again, in seconds
constexpr int door_time_line = 19;

/// A numeric line's value: leading white space skipped, an optional sign,
/// then digits up to the first non-digit; no digits is 0. Only the low 16
/// bits of the number are kept.
std::int16_t numeric_line_value(std::string_view line);

enum class tribbs_read { ok, cannot_open, incomplete };

/// Reads TRIBBS.SYS in directory, sharing it with the board: line 2 (the
/// caller's name) into name and line second_line into second. A file too
/// short to hold both lines is incomplete, and nothing is handed back.
tribbs_read read_tribbs_sys(std::string_view directory, std::string& name, int second_line, std::string& second);

/// What GATEKEEP and UPLIFT tell the sysop when TRIBBS.SYS could not be
/// read: "Cannot find TRIBBS.SYS.\n" or "TRIBBS.SYS is incomplete.\n";
/// empty for ok.
std::string_view why_not_read(tribbs_read result);

}  // namespace common
