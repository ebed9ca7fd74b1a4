// What both hosts' clocks share. Inside the platform layer only.
#pragma once

#include "platform/clock.h"

#include <ctime>

namespace platform::host {

/// The calendar parts of the C library's broken-down time.
inline local_time local_time_of(const std::tm& parts)
{
    local_time result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

}  // namespace platform::host
