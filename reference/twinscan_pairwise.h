// The duplicate scan done the straightforward way: every record compared
// with every later one, reading the file again for each. The reference that
// the indexed scan must match byte for byte.
#pragma once

#include "twinscan/twinscan.h"

namespace twinscan_reference {

int pairwise_scan(platform::file& users, std::uint32_t record_count);

}  // namespace twinscan_reference
