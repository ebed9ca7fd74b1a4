// Shared by the fuzz targets: a private scratch folder and quiet output.
#pragma once

#include "common/drop_file.h"
#include "common/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz_support {

/// A scratch folder for this fuzzing process, made once in TMPDIR (or
/// /tmp) and taken away when the fuzzer ends normally; the targets work
/// inside it and never outside.
inline const std::string& scratch()
{
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sysopkit-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return true;
    }();
    (void)removed_at_exit;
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

/// Walks text with get_text_line and any max: no line is longer than max - 1
/// characters, and for a max of 2 or more every character but the line
/// ends is handed out, in order; the numeric-line reader takes every line.
inline void check_walk(std::string_view text, int max)
{
    common::text_reader reader;
    std::string line;
    std::string walked;
    // A max below 2 takes nothing from the text; the walk is bounded here.
    for (std::size_t call = 0; call <= text.size() + 1; ++call) {
        const int result = common::get_text_line(reader, text, line, max, call == 0);
        if (max >= 1 && line.size() > static_cast<std::size_t>(max - 1)) std::abort();
        if (max < 1 && !line.empty()) std::abort();
        common::numeric_line_value(line);
        walked += line;
        if (result == -1) break;
        if (result != 0) std::abort();
    }
    if (max >= 2) {
        std::string expected(text);
        std::erase(expected, '\n');
        if (walked != expected) std::abort();
    }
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
