// Paths from command lines and configuration files, however hostile: ".."
// runs, very long texts, runs of separators, drive letters, bytes above 127.
// Nothing may crash, and no path longer than the host takes comes out.
#include "common/frame.h"
#include "fuzz/fuzz_support.h"
#include "platform/file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        const std::string& dir = fuzz_support::scratch();
        mkdir((dir + "/Board").c_str(), 0700);
        mkdir((dir + "/Board/work").c_str(), 0700);
        fuzz_support::write_file(dir + "/Board/work/users.dat", nullptr, 0);
        setenv("DOS_DRIVE_C", dir.c_str(), 1);
        setenv("DOS_DRIVE_D", (dir + "/Board").c_str(), 1);
        if (chdir(dir.c_str()) != 0) std::abort();
        return true;
    }();
    (void)ready;
    // A NUL byte splits the input into a directory text and a file name.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    std::string directory = input.substr(0, split);
    const std::string name = split == std::string::npos ? "USERS.DAT" : input.substr(split + 1);
    if (name.find('\0') != std::string::npos) return 0;

    common::upcase_argument(directory);
    const std::string path = common::join_dir_file(directory, name);
    if (!directory.empty() && path.size() != directory.size() + name.size() &&
        path.size() != directory.size() + name.size() + 1)
        std::abort();
    std::string host;
    if (platform::resolve_path(path, host) && host.size() > platform::max_host_path) std::abort();
    // Reading only: nothing is made in the scratch folder.
    platform::file f = platform::file::open(path, platform::open_options{});
    if (f) {
        char buffer[16];
        (void)f.read(buffer, sizeof buffer);  // only that it does not crash
    }
    return 0;
}
