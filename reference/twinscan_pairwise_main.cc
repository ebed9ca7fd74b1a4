// TWINSCAN with the pairwise scan, for measuring the indexed one against it.
#include "common/frame.h"
#include "platform/clock.h"
#include "reference/twinscan_pairwise.h"

namespace {
int run_pairwise(const std::vector<std::string>& args)
{
    return twinscan::run_with(args, twinscan_reference::pairwise_scan, platform::now_seconds());
}
}  // namespace

int main(int argc, char** argv) { return common::run_program(argc, argv, run_pairwise); }
