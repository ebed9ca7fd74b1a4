#include "platform/clock.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <unistd.h>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <stdlib.h>
#endif

namespace platform {

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

local_time to_local_time(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts {};
    localtime_r(&t, &parts);
    local_time result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

void sleep_milliseconds(unsigned milliseconds)
{
    timespec wanted{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec left{};
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

std::string program_dir(std::string_view)
{
    std::string path;
#if defined(__APPLE__)
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> raw(size + 1);
    if (_NSGetExecutablePath(raw.data(), &size) != 0) return {};
    std::vector<char> real(PATH_MAX + 1);
    if (realpath(raw.data(), real.data()) == nullptr) return {};
    path = real.data();
#else
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    path.assign(buffer.data(), static_cast<std::size_t>(n));
#endif
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

}  // namespace platform
