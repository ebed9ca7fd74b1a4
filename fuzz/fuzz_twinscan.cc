// TWINSCAN, differential: for any USERS.DAT image the indexed scan and the
// pairwise reference give the same exit code and the same report.
#include "fuzz/fuzz_support.h"
#include "reference/twinscan_pairwise.h"
#include "twinscan/twinscan.h"

#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct outcome {
    int code;
    std::string report;
};

outcome scan_in(const std::string& dir, twinscan::scan_function scan)
{
    if (chdir(dir.c_str()) != 0) std::abort();
    std::vector<std::string> args = {"twinscan", "/D:" + fuzz_support::scratch()};
    const int code = twinscan::run_with(args, scan, 0);
    return {code, fuzz_support::read_file(dir + "/TWINSCAN.RPT")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_support::silence_output();
    const std::string& dir = fuzz_support::scratch();
    static const bool made = [&dir] {
        mkdir((dir + "/indexed").c_str(), 0700);
        mkdir((dir + "/pairwise").c_str(), 0700);
        return true;
    }();
    (void)made;
    fuzz_support::write_file(dir + "/USERS.DAT", data, size);
    const outcome indexed = scan_in(dir + "/indexed", twinscan::indexed_scan);
    const outcome pairwise = scan_in(dir + "/pairwise", twinscan_reference::pairwise_scan);
    if (indexed.code != pairwise.code || indexed.report != pairwise.report) std::abort();
    return 0;
}
