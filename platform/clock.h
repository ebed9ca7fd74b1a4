// The clock and the timed wait.
#pragma once

#include <cstdint>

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

}  // namespace platform
