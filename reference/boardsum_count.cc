/*
 * Counts one user record into the summary by looking at every field of it. Every record adds one
 * caller, perhaps one recent caller, and its upload and download counts to the totals. Only a
 * record whose name differs from summary.sysop_name can add to the expert, super-expert and
 * locked-out counts, and only such a record is ranked into the six top-five lists.
 */
#include "reference/boardsum_count.h"

namespace boardsum_reference {

namespace {

// The sum is taken as uint32_t and cast back, so a total past the int32 range wraps instead of
// overflowing: 2147483647 + 1 gives -2147483648.
std::int32_t wrapping_add(std::int32_t total, std::int32_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) + static_cast<std::uint32_t>(value));
}

}  // namespace

void count_record_directly(boardsum::board_summary& summary, common::user_view record, std::int64_t now_seconds)
{
    using boardsum::rank_into_top_five;
    const std::string_view name = record.name();
    // The sysop is found by an exact match of the whole name, so a name differing only in case
    // counts as a caller.
    const bool sysop = name == summary.sysop_name;
    summary.callers_total = wrapping_add(summary.callers_total, 1);
    if (boardsum::called_within_days(record, boardsum::recent_days, now_seconds))
        summary.recent_callers = wrapping_add(summary.recent_callers, 1);
    if (!sysop && record.expert_level() == 1) summary.expert_callers = wrapping_add(summary.expert_callers, 1);
    if (!sysop && record.expert_level() == 2)
        summary.super_expert_callers = wrapping_add(summary.super_expert_callers, 1);
    if (!sysop && record.locked_out() == 1) summary.locked_out_callers = wrapping_add(summary.locked_out_callers, 1);
    summary.files_uploaded_total = wrapping_add(summary.files_uploaded_total, record.files_uploaded());
    summary.kbytes_uploaded_total = wrapping_add(summary.kbytes_uploaded_total, record.kbytes_uploaded());
    summary.files_downloaded_total = wrapping_add(summary.files_downloaded_total, record.files_downloaded());
    summary.kbytes_downloaded_total = wrapping_add(summary.kbytes_downloaded_total, record.kbytes_downloaded());
    // The sysop's record has already added to the totals above; returning here keeps it out of
    // every top-five list.
    if (sysop) return;
    rank_into_top_five(summary.top_callers, name, record.call_count());
    rank_into_top_five(summary.top_upload_files, name, record.files_uploaded());
    rank_into_top_five(summary.top_upload_kbytes, name, record.kbytes_uploaded());
    rank_into_top_five(summary.top_download_files, name, record.files_downloaded());
    rank_into_top_five(summary.top_download_kbytes, name, record.kbytes_downloaded());
    rank_into_top_five(summary.top_posters, name, record.messages_posted());
}

}  // namespace boardsum_reference
