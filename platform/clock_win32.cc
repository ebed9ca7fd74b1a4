#include "platform/clock.h"

#include <ctime>
#include <windows.h>

namespace platform {

std::int64_t now_seconds() { return static_cast<std::int64_t>(_time64(nullptr)); }

local_time to_local_time(std::int64_t seconds)
{
    const __time64_t t = static_cast<__time64_t>(seconds);
    std::tm parts {};
    _localtime64_s(&parts, &t);
    local_time result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

void sleep_milliseconds(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace platform
