// BOARDSUM's count of one record done the straightforward way, every field
// looked at for every record. The reference that the pass's record_counter
// must match.
#pragma once

#include "boardsum/boardsum.h"

namespace boardsum_reference {

void count_record_directly(boardsum::board_summary& summary, common::user_view record, std::int64_t now_seconds);

}  // namespace boardsum_reference
