// TWINSCAN.RPT: the head, one three-line entry per pair, the end line. The
// file is opened and closed for every entry, so that an interrupted scan
// leaves every entry found so far on disk.
#include "twinscan/twinscan.h"

#include "common/frame.h"
#include "platform/ascii.h"
#include "platform/file.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace twinscan {

namespace {

// Start columns (from 1) of the six fields of an entry line.
constexpr std::size_t city_column = 32;
constexpr std::size_t phone_column = 63;
constexpr std::size_t birth_date_column = 76;
constexpr std::size_t password_column = 85;
constexpr std::size_t level_column = 101;

constexpr unsigned report_mode = 0600;

// The report this run made. An entry goes only into it: in a folder others
// may write, another user could put a file of their own in its place
// between two entries, and the callers' passwords would go there.
platform::file_identity report_made;

// The report lists the callers' passwords: each run makes it anew, owner
// only, whatever file or link had the name before, and the entries go only
// into that file, never through a link put in its place.
platform::file open_report(bool append, platform::sharing sharing)
{
    platform::open_options options;
    options.access = platform::access::write_only;
    options.fresh = !append;
    options.follow_link = false;
    options.append = append;
    options.text = true;
    options.sharing = sharing;
    options.create_mode = report_mode;
    return common::open_file(report_file_name, options);
}

// Whether the open report is the one this run made; one that is not is
// closed at once, before a byte goes into it.
bool is_report_made(platform::file& report)
{
    if (report && report_made.known && report.identity() == report_made) return true;
    (void)report.close();
    return false;
}

void pad_to_column(std::string& line, std::size_t column) { line.resize(column - 1, ' '); }

// Writes each line with one write and closes the report. When a write (or
// the close, where a full network share tells) fails, the report is closed
// first, then failure_message is printed, and nothing more is written.
int write_lines(platform::file& report, std::initializer_list<std::string_view> lines, std::string_view failure_message)
{
    bool written = true;
    for (std::string_view line : lines) {
        if (report.write(line) < 0) {
            written = false;
            break;
        }
    }
    const bool closed = report.close();
    if (written && closed) return report_ok;
    common::print(failure_message);
    return report_cannot_write;
}

}  // namespace

std::string entry_line(common::user_view record)
{
    std::string line(record.name());
    pad_to_column(line, city_column);
    line += record.city();
    pad_to_column(line, phone_column);
    line += record.phone();
    pad_to_column(line, birth_date_column);
    line += record.birth_date();
    pad_to_column(line, password_column);
    line += record.password();
    pad_to_column(line, level_column);
    line += std::to_string(record.security_level());
    line.resize(entry_width, ' ');
    platform::upcase_ascii(line);  // the report shows every field in capitals
    line += '\n';
    return line;
}

int start_report_file(const platform::local_time& now)
{
    platform::file report = open_report(false, platform::sharing::compatibility);
    report_made = report.identity();
    if (!report) {
        common::print("Cannot open TWINSCAN.RPT in start_report_file()\n");
        return report_cannot_open;
    }
    char created[64];
    std::snprintf(created, sizeof created, "          Created: %.2d/%.2d/%.4d at %.2d:%.2d:%.2d \n", now.month, now.day,
                  now.year, now.hour, now.minute, now.second);
    const std::string rule = std::string(81, '-') + "\n";
    return write_lines(report,
                       {"===================  TWINSCAN REPORT OF MATCHING DATA FIELDS  ===================\n\n",
                        created, rule, "         Fields compared:  Phone Number, Birth Date, and Password.\n\n",
                        "USER NAME                      CITY, ST                       PHONE        BIRTHDAY PASSWORD  "
                        "      SEC LEVEL\n",
                        "------------------------------ ------------------------------ ------------ -------- "
                        "--------------- ---------\n"},
                       "Unable to write to TWINSCAN.RPT\n");
}

int log_caller(common::user_view first, common::user_view second)
{
    const std::string first_line = entry_line(first);
    const std::string second_line = entry_line(second);
    const std::string blank_line = std::string(entry_width, ' ') + "\n";
    // Others may not read a half-written entry.
    platform::file report = open_report(true, platform::sharing::deny_read);
    if (!is_report_made(report)) {
        common::print("Unable to open TWINSCAN.RPT to append in log_caller()\n");
        return report_cannot_open;
    }
    return write_lines(report, {first_line, second_line, blank_line},
                       "Unable to write to TWINSCAN.RPT in log_caller()\n");
}

int end_report_file()
{
    platform::file report = open_report(true, platform::sharing::compatibility);
    if (!is_report_made(report)) {
        common::print("Cannot open TWINSCAN.RPT in end_report_file()\n");
        return report_cannot_open;
    }
    return write_lines(report, {"< < End of Report > >\n"}, "Unable to write to TWINSCAN.RPT\n");
}

}  // namespace twinscan
