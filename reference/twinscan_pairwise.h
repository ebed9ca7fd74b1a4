// The duplicate scan done the straightforward way: every record compared
// with every later one, reading the file again for each. The reference that
// the indexed scan must match byte for byte.
#pragma once

#include "twinscan/twinscan.h"

namespace twinscan_reference {

int pairwise_scan(twinscan::users_image& users, twinscan::pair_log& pairs, std::uint32_t record_count);

}  // namespace twinscan_reference
