/*
 * The Windows clock: 64-bit time and the secure local-time conversion feed the shared converter;
 * Sleep already takes milliseconds, so the wait needs no splitting.
 */
#include "platform/clock.h"
#include "platform/clock_host.h"

#include <ctime>
#include <windows.h>

namespace platform {

std::int64_t now_seconds() { return static_cast<std::int64_t>(_time64(nullptr)); }

local_time to_local_time(std::int64_t seconds)
{
    const __time64_t t = static_cast<__time64_t>(seconds);
    std::tm parts{};
    _localtime64_s(&parts, &t);
    return host::local_time_of(parts);
}

void sleep_milliseconds(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace platform
