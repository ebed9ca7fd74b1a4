/*
 * The POSIX clock: seconds come from time(), local time from the reentrant localtime_r through the
 * shared converter, and a sleep that a signal cuts short resumes for the time left.
 */
#include "platform/clock.h"
#include "platform/clock_host.h"

#include <cerrno>
#include <ctime>

namespace platform {

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

local_time to_local_time(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    return host::local_time_of(parts);
}

void sleep_milliseconds(unsigned milliseconds)
{
    // A wait of 1500 ms splits as 1 s and 500000000 ns.
    timespec wanted{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec left{};
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

}  // namespace platform
