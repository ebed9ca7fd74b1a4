// USERS.DAT: the board's user database, a plain run of 256-byte records.
// Records are kept exactly as stored; fields are read and written at their
// offsets, so a record written back differs only in the fields changed.
#pragma once

#include "common/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {
class file;
}

namespace common {

constexpr std::size_t record_size = 256;
/// Records per block: ROLLCALL and TWINSCAN read 32 at a time, BOARDSUM
/// and UPLIFT 16.
constexpr std::size_t listing_block_records = 32;
constexpr std::size_t scan_block_records = 16;

constexpr std::string_view users_file_name = "USERS.DAT";

/// A text field: NUL-ended within width bytes, so at most width - 1 characters.
struct text_field {
    std::size_t offset;
    std::size_t width;
};

namespace field {
constexpr text_field name{0, 31};
constexpr text_field password{31, 16};
constexpr text_field city{47, 31};
constexpr text_field phone{78, 13};
constexpr text_field birth_date{91, 9};
constexpr text_field last_call_date{100, 9};
constexpr std::size_t security_level = 133;     // signed 16-bit
constexpr std::size_t call_count = 135;         // signed 16-bit
constexpr std::size_t time_remaining = 137;     // 16-bit
constexpr std::size_t expert_level = 145;       // signed 16-bit
constexpr std::size_t locked_out = 147;         // signed 16-bit
constexpr std::size_t files_uploaded = 165;     // signed 32-bit
constexpr std::size_t files_downloaded = 169;   // signed 32-bit
constexpr std::size_t kbytes_uploaded = 173;    // signed 32-bit
constexpr std::size_t kbytes_downloaded = 177;  // signed 32-bit
constexpr std::size_t messages_posted = 181;    // signed 32-bit
}  // namespace field

/// The value of a text field of a record (USERS.DAT, SYSDAT1.DAT): its bytes
/// up to the first NUL, never more than width - 1 of them, and never a byte
/// past the field.
inline std::string_view field_text(const unsigned char* bytes, text_field f)
{
    const char* start = reinterpret_cast<const char*>(bytes + f.offset);
    const void* nul = std::memchr(start, '\0', f.width - 1);
    return std::string_view(start, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : f.width - 1);
}

/// Read access to one record where it lies (in a block or a user_record).
class user_view {
public:
    explicit user_view(const unsigned char* record) : p_(record) {}

    std::string_view field(text_field f) const { return field_text(p_, f); }
    std::string_view name() const { return field_text(p_, field::name); }
    std::string_view password() const { return field_text(p_, field::password); }
    std::string_view city() const { return field_text(p_, field::city); }
    std::string_view phone() const { return field_text(p_, field::phone); }
    std::string_view birth_date() const { return field_text(p_, field::birth_date); }
    /// The raw bytes of the last call date (MM?DD?YY), which are read by
    /// position, not as text.
    const unsigned char* last_call_date_bytes() const { return p_ + field::last_call_date.offset; }
    const unsigned char* name_bytes() const { return p_ + field::name.offset; }
    /// The whole record's 256 bytes.
    const unsigned char* bytes() const { return p_; }

    std::int16_t security_level() const { return get_i16le(p_ + field::security_level); }
    std::int16_t call_count() const { return get_i16le(p_ + field::call_count); }
    std::uint16_t time_remaining() const { return get_u16le(p_ + field::time_remaining); }
    std::int16_t expert_level() const { return get_i16le(p_ + field::expert_level); }
    std::int16_t locked_out() const { return get_i16le(p_ + field::locked_out); }
    std::int32_t files_uploaded() const { return get_i32le(p_ + field::files_uploaded); }
    std::int32_t files_downloaded() const { return get_i32le(p_ + field::files_downloaded); }
    std::int32_t kbytes_uploaded() const { return get_i32le(p_ + field::kbytes_uploaded); }
    std::int32_t kbytes_downloaded() const { return get_i32le(p_ + field::kbytes_downloaded); }
    std::int32_t messages_posted() const { return get_i32le(p_ + field::messages_posted); }

private:
    const unsigned char* p_;
};

/// One record held on its own, exactly the 256 bytes as stored.
struct user_record {
    std::array<unsigned char, record_size> bytes{};

    user_view view() const { return user_view(bytes.data()); }
    void set_security_level(std::int16_t level);
    void set_time_remaining(std::uint16_t minutes);
};

/// Reads up to capacity records' worth of bytes from the current position.
/// Returns the bytes read: 0 at the end of the file, -1 on a read error. The
/// block holds (result / 256) whole records; a trailing part is ignored.
std::int64_t read_user_block(platform::file& file, unsigned char* block, std::size_t capacity);

/// Reads record index (from 0) and leaves the position just behind it.
/// Returns the bytes read, or -1 on error.
std::int64_t read_user_at(platform::file& file, std::uint32_t index, user_record& record);

/// Writes record over record index (from 0), as one guarded write of its
/// 256 bytes, and leaves the position just behind it. False when the seek
/// or the write failed.
[[nodiscard]] bool write_user_at(platform::file& file, std::uint32_t index, const user_record& record);

}  // namespace common
