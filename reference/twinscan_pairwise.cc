/*
 * Compares each record k with every later record and logs each pair that pair_matches. Record k is
 * read alone, then the file is read again from k + 1 to its end in blocks of
 * listing_block_records. One dot is printed per record, with a line break after every 50.
 */
#include "reference/twinscan_pairwise.h"

#include "common/frame.h"
#include "platform/file.h"

#include <vector>

namespace twinscan_reference {

int pairwise_scan(twinscan::users_image& users, twinscan::pair_log& pairs, std::uint32_t record_count)
{
    common::user_record current;
    std::vector<unsigned char> block(common::listing_block_records * common::record_size);
    for (std::uint32_t k = 0; k < record_count; ++k) {
        common::print(".");
        // Record k, then blocks of 32 from just behind it to the end.
        std::uint64_t at = static_cast<std::uint64_t>(k) * common::record_size;
        // A failed read of either kind prints its message and ends the whole scan with
        // scan_read_error, leaving the pairs logged so far.
        if (users.read_at(at, current.bytes.data(), common::record_size) == -1) {
            common::print("Unable to read 1 USERS.DAT\n");
            return twinscan::scan_read_error;
        }
        at += common::record_size;
        std::uint32_t other_number = k + 1;
        for (;;) {
            const std::int64_t got = users.read_at(at, block.data(), block.size());
            if (got == -1) {
                common::print("Unable to read 32 USERS.DAT\n");
                return twinscan::scan_read_error;
            }
            // A zero-length read is the file's end; after the last record the inner loop ends at
            // once.
            if (got == 0) break;
            at += static_cast<std::uint64_t>(got);
            // Only whole records in the read are compared; other_number counts on from k + 1 in
            // file order across blocks.
            for (std::size_t i = 0; i < static_cast<std::size_t>(got) / common::record_size; ++i, ++other_number) {
                const common::user_view other(block.data() + i * common::record_size);
                if (twinscan::pair_matches(current.view(), other)) pairs.log(k, current.view(), other_number, other);
            }
        }
        // For example, k = 49 ends the first row of 50 dots.
        if ((k + 1) % 50 == 0) common::print("\n");
    }
    return twinscan::scan_ok;
}

}  // namespace twinscan_reference
