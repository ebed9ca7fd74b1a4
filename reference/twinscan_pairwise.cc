#include "reference/twinscan_pairwise.h"

#include "common/frame.h"
#include "platform/file.h"

#include <vector>

namespace twinscan_reference {

int pairwise_scan(platform::file& users, std::uint32_t record_count)
{
    common::user_record current;
    std::vector<unsigned char> block(common::listing_block_records * common::record_size);
    for (std::uint32_t k = 0; k < record_count; ++k) {
        common::print(".");
        if (common::read_user_at(users, k, current) == -1) {
            common::print("Unable to read 1 USERS.DAT\n");
            return twinscan::scan_read_error;
        }
        for (;;) {
            const std::int64_t got = common::read_user_block(users, block.data(), common::listing_block_records);
            if (got == -1) {
                common::print("Unable to read 32 USERS.DAT\n");
                return twinscan::scan_read_error;
            }
            if (got == 0) break;
            for (std::size_t i = 0; i < static_cast<std::size_t>(got) / common::record_size; ++i) {
                const common::user_view other(block.data() + i * common::record_size);
                if (twinscan::pair_matches(current.view(), other)) twinscan::log_caller(current.view(), other);
            }
        }
        if ((k + 1) % 50 == 0) common::print("\n");
    }
    return twinscan::scan_ok;
}

}  // namespace twinscan_reference
