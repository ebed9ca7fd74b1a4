// mkboard: writes a sample TriBBS board for demos, tests and benchmarks.
// Usage: mkboard DIR [--callers N] [--seed S] [--date YYYY-MM-DD]
//                    [--twins PER_MILLE] [--birth-dates PERCENT] [--online N]
#include "tools/mkboard/board.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Installed, the program is sysopkit-mkboard (a name that says whose it
// is); its messages carry the name it was called by.
std::string own_name(const char* argv0)
{
    // A null argv[0] becomes an empty path, which ends up as mkboard.
    const std::string path = argv0 != nullptr ? argv0 : "";
    // Both slash kinds count as separators, so a Windows path loses its folders too.
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only a name longer than the suffix loses .exe or .EXE, so this step never leaves the name
    // empty.
    if (name.size() > 4 && (name.ends_with(".exe") || name.ends_with(".EXE"))) name.resize(name.size() - 4);
    return name.empty() ? "mkboard" : name;
}

// Shared by --help and by every usage error.
constexpr const char* usage_options = "  --callers N          records in USERS.DAT, the sysop's first (default 300)\n"
                                      "  --seed S             the same seed gives the same board (default 1)\n"
                                      "  --date YYYY-MM-DD    the board's today; last calls lie in the half year\n"
                                      "                       before it (default: today)\n"
                                      "  --twins PER_MILLE    callers in a thousand who reuse an earlier caller's\n"
                                      "                       phone, password or birth date (default 20)\n"
                                      "  --birth-dates PCT    callers in a hundred who gave a birth date; 0 keeps a\n"
                                      "                       large board free of chance matches (default 100)\n"
                                      "  --online N           record (from 0) of the caller in TRIBBS.SYS and\n"
                                      "                       DOOR.SYS (default: the middle one)\n";

bool parse_number(const std::string& text, unsigned long long limit, unsigned long long& value)
{
    // Digits only, because stoull alone would accept leading spaces or a sign.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
        // A value too large for unsigned long long throws and is rejected.
        value = std::stoull(text);
    } catch (const std::exception&) {
        return false;
    }
    // The limit is inclusive: --twins 1000 passes and 1001 does not.
    return value <= limit;
}

bool parse_date(const std::string& text, mkboard::calendar_date& date)
{
    int y = 0, m = 0, d = 0;
    char dash1 = 0, dash2 = 0;
    // The widths cap the year at four digits and the month and day at two, both separators must be
    // dashes, and nothing after the day is read.
    if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &y, &dash1, &m, &dash2, &d) != 5 || dash1 != '-' || dash2 != '-')
        return false;
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    // ok() rejects dates such as 2023-02-30, and years outside 1980..2079 are refused as well.
    if (!ymd.ok() || y < 1980 || y > 2079) return false;
    date = {y, m, d};
    return true;
}

mkboard::calendar_date today()
{
    // Whole days of the system clock, so this is the UTC date.
    const auto now = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day ymd(now);
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

}  // namespace

int main(int argc, char** argv)
{
    mkboard::board_options options;
    // The clock's date is the default, and --date replaces it.
    options.today = today();
    std::string directory;
    const std::string self = own_name(argc > 0 ? argv[0] : nullptr);
    const std::string usage = "usage: " + self + " DIR [options]\n" + usage_options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        unsigned long long n = 0;
        // A question mark is a request for help, as in the programs, never
        // the name of a folder to fill.
        if (arg == "--help" || arg == "-h" || arg == "/h" || arg == "/H" || arg.find('?') != std::string::npos) {
            std::cout << usage;
            return 0;
        }
        // An option given as the last argument fails here, before argv[++i] could read past the
        // end.
        if (arg.rfind("--", 0) == 0 && !has_value) {
            std::cerr << self << ": " << arg << " needs a value\n" << usage;
            return 2;
        }
        // Each test matches the option name before ++i runs, so a value is consumed only by its
        // own option. When the value fails to parse, i already points at it, and the error below
        // prints both.
        if (arg == "--callers" && parse_number(argv[++i], 0xFFFFFFFFULL, n))
            options.callers = static_cast<std::uint32_t>(n);
        else if (arg == "--seed" && parse_number(argv[++i], ~0ULL, n)) options.seed = n;
        else if (arg == "--twins" && parse_number(argv[++i], 1000, n))
            options.twins_per_mille = static_cast<unsigned>(n);
        else if (arg == "--birth-dates" && parse_number(argv[++i], 100, n))
            options.birth_date_percent = static_cast<unsigned>(n);
        else if (arg == "--online" && parse_number(argv[++i], 0xFFFFFFFFULL, n))
            options.online_caller = static_cast<std::int64_t>(n);
        else if (arg == "--date" && parse_date(argv[++i], options.today)) {
        } else if (arg.rfind("--", 0) != 0 && directory.empty()) directory = arg;
        else {
            // Reached by an unknown option, a bad value or a second directory; exit code 2 marks
            // bad arguments.
            std::cerr << self << ": cannot use " << arg;
            if (arg.rfind("--", 0) == 0) std::cerr << ' ' << argv[i];
            std::cerr << "\n" << usage;
            return 2;
        }
    }
    // Without a directory nothing is written, and the usage goes to the error stream.
    if (directory.empty()) {
        std::cerr << usage;
        return 2;
    }
    const std::string problem = mkboard::write_board(directory, options);
    if (!problem.empty()) {
        std::cerr << self << ": " << problem << "\n";
        // Exit code 1 marks a failure to write the board, apart from 2 for bad arguments.
        return 1;
    }
    return 0;
}
