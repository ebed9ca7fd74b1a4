// Loading a small text file in text mode through the real file layer, and
// walking it with any max; the numeric-line reader on every line. The one
// target that goes through files (fuzz_text does the same in memory).
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    std::int16_t max = 0;
    std::memcpy(&max, data, 2);
    const std::string path = fuzz_support::scratch() + "/TEXT.TXT";
    fuzz_support::write_file(path, data + 2, size - 2);

    common::loaded_text loaded;
    if (common::load_text_file(path, loaded) != common::load_result::ok) std::abort();
    const std::string_view text = loaded.text();
    // The load delivers the file less its CRs, up to its first Ctrl-Z.
    if (text.find('\r') != std::string_view::npos || text.find('\x1a') != std::string_view::npos) std::abort();
    if (loaded.disk_length != static_cast<std::int64_t>(size - 2)) std::abort();

    fuzz_support::check_walk(text, max);
    return 0;
}
