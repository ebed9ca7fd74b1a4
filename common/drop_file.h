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

/// The values a security level or a remaining time may take from the
/// command line: those that the record's 16-bit field and a drop file's
/// decimal line read as the same number, whichever way a door kit reads
/// them (a remaining time is never below 0, nor past what a signed 16-bit
/// reader takes).
struct value_range {
    long lowest;
    long highest;
};
constexpr value_range level_range{-32768, 32767};
constexpr value_range minutes_range{0, 32767};
/// /T+: itself may take time away as well as add it.
constexpr value_range added_minutes_range{-32768, 32767};

/// A value switch's text as a whole decimal number: an optional sign, then
/// one or more digits and nothing else, within range. False for anything
/// else ("ABC", "", "1O0", "70000" as a level).
[[nodiscard]] bool whole_number_in(std::string_view text, value_range range, long& value);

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
