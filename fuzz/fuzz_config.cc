// BOARDSUM.FIL: whatever the sysop typed, the two paths are whole lines of it.
#include "boardsum/boardsum.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    boardsum::board_config config;
    boardsum::parse_config(text, config);
    for (const std::string& path : {config.sysdat_path, config.users_path}) {
        if (path.empty()) continue;
        if (path.find('\n') != std::string::npos || path[0] == '*') std::abort();
        if (text.find(path) == std::string_view::npos) std::abort();
    }
    if (!config.sysdat_path.empty() && config.sysdat_path.find("SYSDAT1.DAT") == std::string::npos &&
        config.sysdat_path.find("sysdat1.dat") == std::string::npos)
        std::abort();
    if (!config.users_path.empty() && config.users_path.find("USERS.DAT") == std::string::npos &&
        config.users_path.find("users.dat") == std::string::npos)
        std::abort();
    return 0;
}
