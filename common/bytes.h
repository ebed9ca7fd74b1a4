// Little-endian integers in file records, assembled byte by byte so that
// the result is the same on any host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

inline std::uint16_t get_u16le(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::int16_t get_i16le(const unsigned char* p) { return static_cast<std::int16_t>(get_u16le(p)); }

inline std::uint32_t get_u32le(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t get_i32le(const unsigned char* p) { return static_cast<std::int32_t>(get_u32le(p)); }

inline std::uint64_t get_u64le(const unsigned char* p)
{
    return static_cast<std::uint64_t>(get_u32le(p)) | (static_cast<std::uint64_t>(get_u32le(p + 4)) << 32);
}

/// For eight bytes taken as one word (get_u64le): the word with the top bit
/// of each zero byte set. The lowest bit set marks the first zero byte
/// exactly (those above it may be set wrongly); none is set when no byte is
/// zero.
inline std::uint64_t zero_byte_flags(std::uint64_t word)
{
    constexpr std::uint64_t every_byte_1 = 0x0101010101010101ull;
    constexpr std::uint64_t every_byte_high = 0x8080808080808080ull;
    return (word - every_byte_1) & ~word & every_byte_high;
}

inline void put_u16le(unsigned char* p, std::uint16_t value)
{
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void put_u32le(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

}  // namespace common
