// A buffer for the large reads of USERS.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace common {

/// Zeroed bytes whose start lies on a page boundary. The kernel copies a
/// read about twice as fast into such a buffer as into one that starts in
/// the middle of a cache line, where the heap puts its large blocks.
class read_buffer {
public:
    read_buffer() = default;
    /// Throws std::bad_alloc when the memory cannot be had.
    explicit read_buffer(std::size_t size) : storage_(size + alignment - 1, 0), size_(size)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(storage_.data());
        offset_ = static_cast<std::size_t>((alignment - start % alignment) % alignment);
    }

    unsigned char* data() { return storage_.data() + offset_; }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t alignment = 4096;
    std::vector<unsigned char> storage_;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

}  // namespace common
