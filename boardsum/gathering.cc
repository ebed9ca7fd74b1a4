// BOARDSUM's counting: the configuration lines, SYSDAT1.DAT's fields, the
// per-record rules, the top-five tables and the recent-caller window.
#include "boardsum/boardsum.h"

#include "common/bytes.h"
#include "common/text.h"

#include <cstring>

namespace boardsum {

void parse_config(std::string_view text, board_config& config)
{
    // Lines are taken whole, up to the longest path the host accepts.
    constexpr int line_max = 4096;
    common::text_reader reader;
    std::string line;
    for (int counter = 1;; ++counter) {
        const int result = common::get_text_line(reader, text, line, line_max, counter == 1);
        if (line.empty() || line[0] != '*') {
            const auto holds = [&line](std::string_view name) { return line.find(name) != std::string::npos; };
            if (holds("SYSDAT1.DAT") || holds("sysdat1.dat")) config.sysdat_path = line;
            if (holds("USERS.DAT") || holds("users.dat")) config.users_path = line;
        }
        if (result == -1) break;
    }
}

std::int32_t sysdat_image::total_calls() const { return common::get_i32le(bytes.data() + sysdat::total_calls); }
std::int16_t sysdat_image::version_major() const { return common::get_i16le(bytes.data() + sysdat::version_major); }
std::int16_t sysdat_image::version_minor() const { return common::get_i16le(bytes.data() + sysdat::version_minor); }

void take_board_texts(board_summary& summary, const sysdat_image& image)
{
    summary.bbs_name = common::field_text(image.bytes.data(), sysdat::bbs_name);
    summary.sysop_name = common::field_text(image.bytes.data(), sysdat::sysop_name);
    summary.start_date = image.start_date();
}

ranking rank_into_top_five(top_five_table& table, std::string_view name, std::int32_t value)
{
    // Values never increase down the table, so most callers are turned away
    // by the last place alone.
    if (value <= table[top_places - 1].value) return ranking::not_placed;
    // The first place with a smaller value; the last place is one.
    std::size_t k = 0;
    while (table[k].value >= value) ++k;
    for (std::size_t move = top_places - 1; move > k; --move) table[move] = table[move - 1];
    table[k].name.assign(name.substr(0, ranked_name_max));
    table[k].value = value;
    return ranking::placed;
}

namespace {

// Two characters read as the C library's text-to-long reads them; two
// digits, the usual case, straight away.
long two_char_number(const unsigned char* at)
{
    if (at[0] >= '0' && at[0] <= '9' && at[1] >= '0' && at[1] <= '9') return (at[0] - '0') * 10 + (at[1] - '0');
    return static_cast<std::int32_t>(
        common::leading_number_bits(std::string_view(reinterpret_cast<const char*>(at), 2)));
}

bool every_fourth_year(long year) { return year % 4 == 0; }

}  // namespace

int called_within_days(common::user_view record, int days, std::int64_t now_seconds)
{
    // Days before the first of each month, January to December, February
    // taken as 28 days.
    static constexpr int days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const unsigned char* date = record.last_call_date_bytes();
    const long month = two_char_number(date);
    const long day = two_char_number(date + 3);
    const long two_digit_year = two_char_number(date + 6);
    const long year = two_digit_year < 70 ? 2000 + two_digit_year : 1900 + two_digit_year;

    // The years run from 1970 to 2069, so every fourth year is a leap year.
    const long leap_years_before = (year - 1) / 4 - 1969 / 4;
    std::int32_t day_number = static_cast<std::int32_t>(365 * (year - 1970) + leap_years_before);
    const long months_before = (month >= 1 && month <= 12) ? month - 1 : 11;
    day_number += days_before_month[months_before];
    if (months_before >= 2 && every_fourth_year(year)) day_number += 1;
    // The day's share is a 16-bit count: day 0 adds 65535.
    day_number += static_cast<std::uint16_t>(day - 1);

    const std::int32_t today = static_cast<std::int32_t>(now_seconds / 86400);
    return day_number >= today - days ? 1 : 0;
}

namespace {

// The counts of a run of records, unsigned so that they wrap as the
// summary's do; kept apart from the summary so that a loop holds them in
// registers and adds most of them without a branch.
struct running_totals {
    std::uint32_t callers = 0;
    std::uint32_t recent = 0;
    std::uint32_t expert = 0;
    std::uint32_t super_expert = 0;
    std::uint32_t locked_out = 0;
    std::uint32_t files_uploaded = 0;
    std::uint32_t kbytes_uploaded = 0;
    std::uint32_t files_downloaded = 0;
    std::uint32_t kbytes_downloaded = 0;
};

std::uint32_t bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

void add_wrapping(std::int32_t& total, std::uint32_t value) { total = static_cast<std::int32_t>(bits(total) + value); }

// One record: its counts into totals, its values offered to the tables.
inline void tally(running_totals& totals, board_summary& summary, common::user_view record, bool sysop, bool recent)
{
    const std::uint32_t caller = sysop ? 0 : 1;
    totals.callers += 1;
    totals.recent += recent ? 1 : 0;
    const std::int16_t expert_level = record.expert_level();
    totals.expert += caller & (expert_level == 1 ? 1 : 0);
    totals.super_expert += caller & (expert_level == 2 ? 1 : 0);
    totals.locked_out += caller & (record.locked_out() == 1 ? 1 : 0);
    totals.files_uploaded += bits(record.files_uploaded());
    totals.kbytes_uploaded += bits(record.kbytes_uploaded());
    totals.files_downloaded += bits(record.files_downloaded());
    totals.kbytes_downloaded += bits(record.kbytes_downloaded());
    if (sysop) return;
    // Most callers are turned away by a table's last place; the name is
    // taken only for those that are not.
    const auto offer = [&record](top_five_table& table, std::int32_t value) {
        if (value > table[top_places - 1].value) rank_into_top_five(table, record.name(), value);
    };
    offer(summary.top_callers, record.call_count());
    offer(summary.top_upload_files, record.files_uploaded());
    offer(summary.top_upload_kbytes, record.kbytes_uploaded());
    offer(summary.top_download_files, record.files_downloaded());
    offer(summary.top_download_kbytes, record.kbytes_downloaded());
    offer(summary.top_posters, record.messages_posted());
}

void add_totals(board_summary& summary, const running_totals& totals)
{
    add_wrapping(summary.callers_total, totals.callers);
    add_wrapping(summary.recent_callers, totals.recent);
    add_wrapping(summary.expert_callers, totals.expert);
    add_wrapping(summary.super_expert_callers, totals.super_expert);
    add_wrapping(summary.locked_out_callers, totals.locked_out);
    add_wrapping(summary.files_uploaded_total, totals.files_uploaded);
    add_wrapping(summary.kbytes_uploaded_total, totals.kbytes_uploaded);
    add_wrapping(summary.files_downloaded_total, totals.files_downloaded);
    add_wrapping(summary.kbytes_downloaded_total, totals.kbytes_downloaded);
}

}  // namespace

// The test reads only the first eight bytes of the date (month, day and
// year, two characters each), so those bytes decide it.
inline bool record_counter::called_recently(common::user_view record)
{
    std::uint64_t date = 0;
    std::memcpy(&date, record.last_call_date_bytes(), sizeof date);
    remembered& slot = dates_[(date * 0x9E3779B97F4A7C15ull) >> 52];
    if (!slot.known || slot.date != date) [[unlikely]] {
        slot.date = date;
        slot.known = true;
        slot.recent = called_within_days(record, recent_days, now_seconds_) != 0;
    }
    return slot.recent;
}

// The name equals the sysop's: the same bytes, then a NUL or the end of the
// field's 30 characters.
inline bool record_counter::is_sysop(common::user_view record) const
{
    const unsigned char* name = record.name_bytes();
    // The first byte turns nearly every caller away without a call.
    if (name[0] != sysop_first_) return false;
    const std::string& sysop = summary_.sysop_name;
    const std::size_t longest = common::field::name.width - 1;
    if (sysop.size() > longest) return false;
    return std::memcmp(name, sysop.data(), sysop.size()) == 0 && (sysop.size() == longest || name[sysop.size()] == 0);
}

void record_counter::count_records(const unsigned char* records, std::size_t count)
{
    running_totals totals;
    for (std::size_t i = 0; i < count; ++i) {
        const common::user_view record(records + i * common::record_size);
        tally(totals, summary_, record, is_sysop(record), called_recently(record));
    }
    add_totals(summary_, totals);
}

}  // namespace boardsum
