// TWINSCAN: finds callers of USERS.DAT who share a phone number, a password
// or a birth date with a later caller, and lists each pair in TWINSCAN.RPT.
#pragma once

#include "common/user_record.h"
#include "platform/clock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class file;
}

namespace twinscan {

constexpr std::string_view report_file_name = "TWINSCAN.RPT";
/// Width of an entry line without its line end.
constexpr std::size_t entry_width = 109;

/// Report routines' results.
constexpr int report_ok = 0;
constexpr int report_cannot_open = 20;
constexpr int report_cannot_write = 40;

/// Scan results.
constexpr int scan_ok = 0;
constexpr int scan_read_error = 30;

/// Whether a pair of callers is reported. The first field that is equal in
/// both decides, in the order phone, password, birth date: the pair matches
/// when that field is not empty.
bool pair_matches(common::user_view a, common::user_view b);

/// One entry line of a record: six fields at their columns, a to z turned
/// to capitals, 109 characters and "\n".
std::string entry_line(common::user_view record);

/// Creates TWINSCAN.RPT in the current directory (mode 0600: it lists
/// passwords) and writes its head, dated with the local time given.
[[nodiscard]] int start_report_file(const platform::local_time& now);
/// Appends the entry of one pair, the earlier record first.
[[nodiscard]] int log_caller(common::user_view first, common::user_view second);
/// Appends the end line.
[[nodiscard]] int end_report_file();

/// USERS.DAT as a scan reads it: the open file, or an image in memory (for
/// the fuzz targets, which would spend their time on files otherwise).
class users_image {
public:
    virtual ~users_image() = default;
    /// Up to count bytes from offset on: the bytes delivered, 0 at the end,
    /// -1 when the read failed.
    virtual std::int64_t read_at(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

/// The open USERS.DAT; reads that follow on from the last need no seek.
class users_file : public users_image {
public:
    explicit users_file(platform::file& file) : file_(file) {}
    std::int64_t read_at(std::uint64_t offset, void* buffer, std::size_t count) override;

private:
    platform::file& file_;
    std::int64_t position_ = -1;  ///< where the file stands, -1 when not known
};

/// Where a scan puts the pairs it finds: the records and their numbers in
/// the file, the earlier first.
class pair_log {
public:
    virtual ~pair_log() = default;
    virtual void log(std::uint32_t first_number, common::user_view first, std::uint32_t second_number,
                     common::user_view second) = 0;
};

/// The pairs into TWINSCAN.RPT, each entry on disk before the next is looked
/// for; an entry that cannot be written has its message and the scan goes on.
class report_log : public pair_log {
public:
    void log(std::uint32_t, common::user_view first, std::uint32_t, common::user_view second) override
    {
        // A failed entry has its message; the scan goes on, and the next entry tries again.
        (void)log_caller(first, second);
    }
};

/// A duplicate scan: prints one "." per record before its pairs, logs every
/// matching pair (by first record, then second) and a line end after every
/// 50th record. Returns scan_ok, or scan_read_error after its message.
using scan_function = int (*)(users_image& users, pair_log& pairs, std::uint32_t record_count);

/// The scan through an index of the three fields: USERS.DAT is read once,
/// whatever the number of callers, and the pairs come out in the order of
/// the pairwise comparison of every record with every later one.
[[nodiscard]] int indexed_scan(users_image& users, pair_log& pairs, std::uint32_t record_count);

/// The whole program with the scan and the clock given. Returns the exit code.
int run_with(const std::vector<std::string>& args, scan_function scan, std::int64_t now_seconds);

/// The program: args[0] is its own path.
int run(const std::vector<std::string>& args);

}  // namespace twinscan
