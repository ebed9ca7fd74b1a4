// Shared by the fuzz targets: a private scratch folder and quiet output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz_support {

/// A scratch folder for this fuzzing process, made once; the targets work
/// inside it and never outside.
inline const std::string& scratch()
{
    static const std::string dir = [] {
        std::string pattern = "/tmp/sysopkit-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return dir;
}

/// dosemu2's lock base of the fuzzing process lies in its scratch folder
/// (where no dosemu2 runs), so the machine's /tmp/dosemu2_<uid> is never
/// read or written, and the programs' signal cleanup is never installed over
/// the fuzzer's own handlers.
inline const bool private_dosemu2_base = [] {
    setenv("SYSOPKIT_DOSEMU2_TMP", scratch().c_str(), 1);
    return true;
}();

/// Sends what the programs print to /dev/null, so that the fuzzer's own
/// report stays readable.
inline void silence_output()
{
    static const bool done = [] {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
        return true;
    }();
    (void)done;
}

inline void write_file(const std::string& path, const unsigned char* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz_support
