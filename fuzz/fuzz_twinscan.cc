// TWINSCAN, differential: for any USERS.DAT image the indexed scan and the
// pairwise reference find the same pairs in the same order. Both read the
// image from memory and list the pairs there; the file and the report
// around them are tested on their own.
#include "fuzz/fuzz_support.h"
#include "reference/twinscan_pairwise.h"
#include "twinscan/twinscan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

class image_in_memory : public twinscan::users_image {
public:
    explicit image_in_memory(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t read_at(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(count, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<std::int64_t>(n);
    }

private:
    std::string_view bytes_;
};

// The pairs by their record numbers: the same numbers in the same order
// give the same report, entry for entry.
class pairs_in_memory : public twinscan::pair_log {
public:
    void log(std::uint32_t first_number, common::user_view, std::uint32_t second_number, common::user_view) override
    {
        pairs.emplace_back(first_number, second_number);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
};

struct outcome {
    int code;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
};

outcome scan_with(twinscan::scan_function scan, std::string_view bytes)
{
    image_in_memory image(bytes);
    pairs_in_memory found;
    const int code = scan(image, found, static_cast<std::uint32_t>(bytes.size() / common::record_size));
    return {code, std::move(found.pairs)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_support::silence_output();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const outcome indexed = scan_with(twinscan::indexed_scan, bytes);
    const outcome pairwise = scan_with(twinscan_reference::pairwise_scan, bytes);
    if (indexed.code != pairwise.code || indexed.pairs != pairwise.pairs) std::abort();
    return 0;
}
