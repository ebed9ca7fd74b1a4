/*
 * Reads and writes whole USERS.DAT records at index times 256 bytes, and changes single numeric
 * fields of a held record in place at their offsets.
 */
#include "common/user_record.h"

#include "common/bytes.h"
#include "platform/file.h"

namespace common {

void user_record::set_security_level(std::int16_t level)
{
    // The level is stored as its 16-bit pattern, so -1 goes to disk as 0xFFFF.
    put_u16le(bytes.data() + field::security_level, static_cast<std::uint16_t>(level));
}

void user_record::set_time_remaining(std::uint16_t minutes)
{
    put_u16le(bytes.data() + field::time_remaining, minutes);
}

std::int64_t read_user_block(platform::file& file, unsigned char* block, std::size_t capacity)
{
    return file.read(block, capacity * record_size);
}

std::int64_t read_user_at(platform::file& file, std::uint32_t index, user_record& record)
{
    // The index is widened to 64 bits before the multiply, so a large index cannot overflow. Index
    // 3 seeks to byte 768.
    if (file.seek_set(static_cast<std::int64_t>(index) * static_cast<std::int64_t>(record_size)) < 0) return -1;
    return file.read(record.bytes.data(), record_size);
}

bool write_user_at(platform::file& file, std::uint32_t index, const user_record& record)
{
    if (file.seek_set(static_cast<std::int64_t>(index) * static_cast<std::int64_t>(record_size)) < 0) return false;
    // A write that is short of 256 bytes counts as a failure.
    return file.write_guarded(record.bytes.data(), record_size) == static_cast<std::int64_t>(record_size);
}

}  // namespace common
