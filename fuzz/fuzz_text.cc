// A small text file's bytes as a text-mode read delivers them, and the walk
// over them with any max; the numeric-line reader on every line. In memory:
// fuzz_text_file does the same through the file layer.
#include "fuzz/fuzz_support.h"
#include "platform/file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    std::int16_t max = 0;
    std::memcpy(&max, data, 2);
    std::vector<char> bytes(data + 2, data + size);
    bool ended = false;
    bytes.resize(platform::text_mode_in_place(bytes.data(), bytes.size(), ended));
    const std::string_view text(bytes.data(), bytes.size());
    // What is kept is the input less its CRs, up to its first Ctrl-Z.
    const std::string_view stored(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string_view before_ctrl_z = stored.substr(0, stored.find('\x1a'));
    if (ended != (before_ctrl_z.size() != stored.size())) std::abort();
    std::string expected_text(before_ctrl_z);
    std::erase(expected_text, '\r');
    if (text != expected_text) std::abort();

    fuzz_support::check_walk(text, max);
    return 0;
}
