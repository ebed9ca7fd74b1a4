// BOARDSUM: reads SYSDAT1.DAT and USERS.DAT, found through BOARDSUM.FIL,
// and writes eight statistics bulletins for callers.
#pragma once

#include "common/user_record.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boardsum {

// --- configuration ----------------------------------------------------------

constexpr std::string_view config_file_name = "BOARDSUM.FIL";

struct board_config {
    std::string sysdat_path;  ///< the whole line that names SYSDAT1.DAT
    std::string users_path;   ///< the whole line that names USERS.DAT
};

/// Applies the lines of BOARDSUM.FIL: comment lines start with "*"; a line
/// holding "SYSDAT1.DAT" or "sysdat1.dat" becomes sysdat_path, one holding
/// "USERS.DAT" or "users.dat" users_path; later lines win.
void parse_config(std::string_view text, board_config& config);

// --- SYSDAT1.DAT --------------------------------------------------------------

/// Fields of SYSDAT1.DAT; bytes past a short file read as zeros.
constexpr std::size_t sysdat_min_size = 171;
namespace sysdat {
constexpr common::text_field bbs_name{0, 41};
constexpr common::text_field sysop_name{41, 41};
constexpr common::text_field start_date{82, 9};
constexpr std::size_t total_calls = 121;    // signed 32-bit
constexpr std::size_t version_major = 167;  // signed 16-bit
constexpr std::size_t version_minor = 169;  // signed 16-bit
}  // namespace sysdat

struct sysdat_image {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(sysdat_min_size, 0);

    std::string_view start_date() const { return common::field_text(bytes.data(), sysdat::start_date); }
    std::int32_t total_calls() const;
    std::int16_t version_major() const;
    std::int16_t version_minor() const;
};

// --- ranking --------------------------------------------------------------------

constexpr std::size_t top_places = 5;
constexpr std::size_t ranked_name_max = 30;

struct top_five_entry {
    std::string name;
    std::int32_t value = 0;
};

/// Five places, the highest first; values never increase down the table.
using top_five_table = std::array<top_five_entry, top_places>;

/// What an offer to a table came to (0 and 1, as the ranking has always told it).
enum class ranking { placed = 0, not_placed = 1 };

/// Offers a name and value: it takes the first place whose value is strictly
/// smaller, the places below move down one and the last is lost. Ties keep
/// file order; 0 and below never enter.
ranking rank_into_top_five(top_five_table& table, std::string_view name, std::int32_t value);

/// Days within which a last call counts as recent.
constexpr int recent_days = 15;

/// 1 when the record's last call date lies within the last days days of the
/// UTC day of now_seconds (or after it), else 0.
int called_within_days(common::user_view record, int days, std::int64_t now_seconds);

// --- the summary ---------------------------------------------------------------

struct board_summary {
    std::string bbs_name;
    std::string sysop_name;
    std::string start_date;
    std::int32_t callers_total = 0;
    std::int32_t recent_callers = 0;
    std::int32_t expert_callers = 0;
    std::int32_t super_expert_callers = 0;
    std::int32_t locked_out_callers = 0;
    std::int32_t files_uploaded_total = 0;
    std::int32_t kbytes_uploaded_total = 0;
    std::int32_t files_downloaded_total = 0;
    std::int32_t kbytes_downloaded_total = 0;
    top_five_table top_callers;
    top_five_table top_upload_files;
    top_five_table top_upload_kbytes;
    top_five_table top_download_files;
    top_five_table top_download_kbytes;
    top_five_table top_posters;
};

/// The board's name, the sysop's name and the start date, from SYSDAT1.DAT.
void take_board_texts(board_summary& summary, const sysdat_image& image);

/// Counts records into the summary and offers each to the six tables, with
/// what repeats from record to record (the test of a last-call date) worked
/// out once.
class record_counter {
public:
    record_counter(board_summary& summary, std::int64_t now_seconds)
            : summary_(summary),
              now_seconds_(now_seconds),
              sysop_first_(summary.sysop_name.empty() ? 0 : static_cast<unsigned char>(summary.sysop_name[0]))
    {
    }
    /// Counts count records lying one after another, in file order.
    void count_records(const unsigned char* records, std::size_t count);

private:
    bool called_recently(common::user_view record);
    bool is_sysop(common::user_view record) const;

    static constexpr std::size_t remembered_dates = 4096;
    struct remembered {
        std::uint64_t date = 0;  ///< the date field's first eight bytes
        bool known = false;
        bool recent = false;
    };
    board_summary& summary_;
    std::int64_t now_seconds_;
    unsigned char sysop_first_;  ///< the first byte of the sysop's name, NUL when it is empty
    std::array<remembered, remembered_dates> dates_{};
};

// --- bulletins ------------------------------------------------------------------

/// The texts of the eight bulletins, with "\n" line ends (the files get CR LF).
std::string system_asc_text(const board_summary& summary, const sysdat_image& image);
std::string system_ans_text(const board_summary& summary, const sysdat_image& image);

enum class top_five_bulletin { uploads, downloads, cal_msgs };
std::string top_five_asc_text(top_five_bulletin which, const board_summary& summary);
std::string top_five_ans_text(top_five_bulletin which, const board_summary& summary);

/// The writers: each makes its .asc and .ans file in the current directory
/// and prints a line for each. Return 0, or 40 without a text buffer.
[[nodiscard]] int make_system_bulletins(const board_summary& summary, const sysdat_image& image);
[[nodiscard]] int make_uploads_bulletins(const board_summary& summary);
[[nodiscard]] int make_downloads_bulletins(const board_summary& summary);
[[nodiscard]] int make_cal_msgs_bulletins(const board_summary& summary);

// --- the program ----------------------------------------------------------------

/// Where an installed BOARDSUM also looks for BOARDSUM.FIL, relative to its
/// own folder (the package's /usr/bin/ gives /etc/sysopkit/); empty where
/// the configuration lives beside the program only (Windows).
std::string_view installed_config_from_program_dir();

/// The folder an installed BOARDSUM in program_directory looks into when
/// BOARDSUM.FIL is not beside it, ending in a separator; empty for none.
std::string installed_config_dir(const std::string& program_directory);

/// The whole run with BOARDSUM.FIL looked up in program_directory (then, if
/// it is not there at all, in installed_config_dir) and the clock at
/// now_seconds. Returns the exit code.
int run_in(const std::string& program_directory, const std::vector<std::string>& args, std::int64_t now_seconds);

/// The program: args[0] is its own path.
int run(const std::vector<std::string>& args);

}  // namespace boardsum
