// USERS.DAT records: field accessors, block reads and the in-place rewrite.
#include "common/user_record.h"
#include "platform/file.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testing_support::temp_dir;

// A record laid out by hand, one run of bytes per field.
common::user_record hand_made_record()
{
    common::user_record r;
    // Each offset gets its own background byte from 0xE0 ^ i, so an accessor that reads past its
    // field, or a setter that writes past it, shows up as a wrong value or a changed byte.
    for (std::size_t i = 0; i < common::record_size; ++i) r.bytes[i] = static_cast<unsigned char>(0xE0 ^ i);
    // The strings are built with explicit lengths so that their embedded NULs are kept; memcpy
    // then copies them as raw bytes.
    auto put = [&r](std::size_t at, std::string_view bytes) {
        std::memcpy(r.bytes.data() + at, bytes.data(), bytes.size());
    };
    put(0, std::string("john q. public\0", 15));   // name, offset 0
    put(31, std::string("SeCrEt\0", 7));           // password, offset 31
    // The city field is filled to the phone field at offset 78 (47 + 31) with no NUL, so the
    // accessor has to stop at the field's width on its own.
    put(47, std::string(30, 'c') + 'X');           // city, offset 47: 31 bytes, no NUL
    put(78, std::string("555-555-0100\0", 13));    // phone, offset 78, full width
    put(91, std::string("07-04-76\0", 9));         // birth date, offset 91
    put(100, std::string("11-30-24\0", 9));        // last call date, offset 100
    put(133, std::string("\xff\xff", 2));          // security level -1
    put(135, std::string("\x34\x12", 2));          // call count 0x1234
    put(137, std::string("\xfe\xff", 2));          // time remaining 65534
    put(145, std::string("\x02\x00", 2));          // expert level 2
    put(147, std::string("\x01\x00", 2));          // locked out 1
    put(165, std::string("\x01\x02\x03\x04", 4));  // files uploaded 0x04030201
    put(169, std::string("\xff\xff\xff\x7f", 4));  // files downloaded INT32_MAX
    put(173, std::string("\x00\x00\x00\x80", 4));  // kbytes uploaded INT32_MIN
    put(177, std::string("\x10\x00\x00\x00", 4));  // kbytes downloaded 16
    put(181, std::string("\xfe\xff\xff\xff", 4));  // messages posted -2
    return r;
}

TEST(user_record, fields_read_at_their_offsets)
{
    const common::user_record r = hand_made_record();
    const common::user_view v = r.view();
    EXPECT_EQ(v.name(), "john q. public");
    EXPECT_EQ(v.password(), "SeCrEt");
    EXPECT_EQ(v.city(), std::string(30, 'c'));  // a full field yields width - 1 characters
    EXPECT_EQ(v.phone(), "555-555-0100");
    EXPECT_EQ(v.birth_date(), "07-04-76");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.last_call_date_bytes()), 8), "11-30-24");
    EXPECT_EQ(v.security_level(), -1);
    EXPECT_EQ(v.call_count(), 0x1234);
    // The same bytes read both ways: 0xFFFF at 133 gives a security level of -1, while 0xFFFE at
    // 137 gives a time of 65534.
    EXPECT_EQ(v.time_remaining(), 65534);
    EXPECT_EQ(v.expert_level(), 2);
    EXPECT_EQ(v.locked_out(), 1);
    EXPECT_EQ(v.files_uploaded(), 0x04030201);
    EXPECT_EQ(v.files_downloaded(), 2147483647);
    EXPECT_EQ(v.kbytes_uploaded(), -2147483647 - 1);
    EXPECT_EQ(v.kbytes_downloaded(), 16);
    EXPECT_EQ(v.messages_posted(), -2);
}

TEST(user_record, setters_write_only_their_two_bytes_low_byte_first)
{
    common::user_record r = hand_made_record();
    const common::user_record before = r;
    // As 16 bits, -300 is 65536 - 300 = 65236 = 0xFED4; the low byte 0xD4 goes to offset 133 and
    // the high byte 0xFE to 134.
    r.set_security_level(-300);  // 0xFED4
    r.set_time_remaining(0x1234);
    EXPECT_EQ(r.bytes[133], 0xD4);
    EXPECT_EQ(r.bytes[134], 0xFE);
    EXPECT_EQ(r.bytes[137], 0x34);
    EXPECT_EQ(r.bytes[138], 0x12);
    // Every byte other than the two 2-byte fields must be unchanged, including the background
    // bytes around them.
    for (std::size_t i = 0; i < common::record_size; ++i)
        if (i != 133 && i != 134 && i != 137 && i != 138) {
            EXPECT_EQ(r.bytes[i], before.bytes[i]) << "byte " << i;
        }
}

// Each copy is tagged with a letter at byte 0 and its index at byte 200, so a read or write that
// lands on the wrong record is caught; tail adds a part-record of 0x55 bytes.
std::string numbered_records(int count, std::size_t tail = 0)
{
    std::string bytes;
    for (int k = 0; k < count; ++k) {
        common::user_record r = hand_made_record();
        r.bytes[0] = static_cast<unsigned char>('A' + k % 26);
        r.bytes[200] = static_cast<unsigned char>(k);
        bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    }
    return bytes + std::string(tail, '\x55');
}

platform::file open_users(const std::filesystem::path& path, platform::access access)
{
    platform::open_options o;
    o.access = access;
    return platform::file::open(path.string(), o);
}

TEST(user_record, a_rewritten_record_differs_only_in_its_changed_fields)
{
    temp_dir dir;
    // 20 * 256 + 100 = 5220 bytes in all.
    const std::string stored = numbered_records(20, 100);  // 20 records and a part-record
    testing_support::write_file(dir / "USERS.DAT", stored);

    platform::file f = open_users(dir / "USERS.DAT", platform::access::read_write);
    ASSERT_TRUE(f);
    std::vector<unsigned char> block(common::scan_block_records * common::record_size);
    ASSERT_EQ(common::read_user_block(f, block.data(), common::scan_block_records), 4096);
    // The second read gets what is left after the first 16 records: 4 records plus the 100-byte
    // tail, 1124 bytes. The return counts bytes, so the caller has to drop the tail itself.
    const std::int64_t second = common::read_user_block(f, block.data(), common::scan_block_records);
    ASSERT_EQ(second, 4 * 256 + 100);  // the part-record comes along but is no record

    common::user_record record;
    // Offset 2 * 256 in the second block is record 16 + 2 = 18, counting from 0.
    std::memcpy(record.bytes.data(), block.data() + 2 * 256, 256);  // record 18 of the file
    record.set_security_level(100);
    record.set_time_remaining(90);
    ASSERT_TRUE(common::write_user_at(f, 18, record));
    // The write of record 18 starts at 18 * 256 = 4608 and leaves the position just behind it, at
    // 4864.
    EXPECT_EQ(f.seek_current(0), 19 * 256);
    EXPECT_TRUE(f.close());

    const std::string after = testing_support::read_file(dir / "USERS.DAT");
    ASSERT_EQ(after.size(), stored.size());
    // Every byte of the file is compared, tail included; only the record's four field bytes may
    // differ.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const bool changed_field =
            i == 18 * 256 + 133 || i == 18 * 256 + 134 || i == 18 * 256 + 137 || i == 18 * 256 + 138;
        if (!changed_field) {
            ASSERT_EQ(after[i], stored[i]) << "byte " << i;
        }
    }
    // 100 is 0x64 and 90 is 0x5A, stored low byte first with a zero high byte.
    EXPECT_EQ(after.substr(18 * 256 + 133, 2), std::string("\x64\x00", 2));
    EXPECT_EQ(after.substr(18 * 256 + 137, 2), std::string("\x5a\x00", 2));
}

TEST(user_record, read_at_leaves_the_position_behind_the_record)
{
    temp_dir dir;
    testing_support::write_file(dir / "USERS.DAT", numbered_records(40));
    platform::file f = open_users(dir / "USERS.DAT", platform::access::read_only);
    ASSERT_TRUE(f);
    common::user_record r;
    // Record 5 spans bytes 1280 to 1535, and the marker at byte 200 confirms the right one was
    // read.
    ASSERT_EQ(common::read_user_at(f, 5, r), 256);
    EXPECT_EQ(r.bytes[200], 5);
    std::vector<unsigned char> block(common::listing_block_records * common::record_size);
    // The block read continues from record 6 and reads records 6 to 37; the next read gets records
    // 38 and 39, then end of file gives 0, and so does a read_user_at for record 40.
    ASSERT_EQ(common::read_user_block(f, block.data(), common::listing_block_records), 32 * 256);
    EXPECT_EQ(block[200], 6);
    ASSERT_EQ(common::read_user_block(f, block.data(), common::listing_block_records), 2 * 256);
    EXPECT_EQ(common::read_user_block(f, block.data(), common::listing_block_records), 0);
    EXPECT_EQ(common::read_user_at(f, 40, r), 0);
}

}  // namespace
