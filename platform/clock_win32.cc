#include "platform/clock.h"

#include <ctime>
#include <vector>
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

std::string program_dir(std::string_view own_file_name)
{
    std::vector<char> buffer(32768);
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return {};
    std::string path(buffer.data(), n);
    // As DOS programs found their folder: the upper-cased path, cut where
    // the program's own file name first occurs.
    for (char& c : path)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::size_t at = path.find(own_file_name);
    if (at != std::string::npos) path.resize(at);
    return path;
}

}  // namespace platform
