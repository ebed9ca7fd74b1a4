// The clock, the timed wait and where the running program lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// Seconds since 1 January 1970, UTC.
std::int64_t now_seconds();

struct local_time {
    int year = 1970;  ///< full year, e.g. 2024
    int month = 1;    ///< 1..12
    int day = 1;      ///< 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// The local date and time of day of a clock value.
local_time to_local_time(std::int64_t seconds);

/// Sleeps for the given number of milliseconds.
void sleep_milliseconds(unsigned milliseconds);

/// The folder of the running program, with a trailing separator, where
/// files that belong beside it are found. On POSIX hosts: the folder of the
/// executable. On Windows: the program's own path as the system gives it,
/// upper-cased and cut just before own_file_name ("BOARDSUM.EXE"), or
/// whole when the name does not occur, as DOS programs did.
std::string program_dir(std::string_view own_file_name);

}  // namespace platform
