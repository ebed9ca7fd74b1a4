// The duplicate scan through an index. Comparing every caller with every
// later one reads the file n times; here it is read once, each of the three
// fields is grouped by value, and for each record the later records that
// pair_matches accepts are found from its groups:
//
//   same phone (not empty)                                 -> a pair
//   same password (not empty), phone differs               -> a pair
//   same birth date (not empty), phone and password differ -> a pair
//
// Those three sets are exactly the later records pair_matches accepts, and
// they do not overlap. Within a group, runs of members that share the
// excluded phone (or password) are jumped in one step, so that thousands of
// callers with one password and no phone cost no more than their count.
#include "twinscan/twinscan.h"

#include "common/frame.h"
#include "common/read_buffer.h"
#include "platform/file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace twinscan {

bool pair_matches(common::user_view a, common::user_view b)
{
    if (a.phone() == b.phone()) return !a.phone().empty();
    if (a.password() == b.password()) return !a.password().empty();
    if (a.birth_date() == b.birth_date()) return !a.birth_date().empty();
    return false;
}

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
/// The group of every empty field: empty values are equal to each other.
constexpr std::uint32_t empty_group = none - 1;
/// Marks a record that is the first of its value: its own group's name.
constexpr std::uint32_t own_group = none - 2;

constexpr std::size_t records_per_read = 4096;  // a megabyte a read
constexpr std::size_t reference_block_records = common::listing_block_records;

// Thrown when a record cannot be read back while the pairs are worked out.
struct read_failure {};

// Records read back from the file: to tell apart values whose hashes are
// equal, and for the entries of the pairs.
class record_cache {
public:
    explicit record_cache(users_image& users) : users_(users) {}

    const common::user_record& get(std::uint32_t index)
    {
        auto found = records_.find(index);
        if (found != records_.end()) return found->second;
        common::user_record record;
        const std::uint64_t at = static_cast<std::uint64_t>(index) * common::record_size;
        const std::int64_t got = users_.read_at(at, record.bytes.data(), common::record_size);
        if (got != static_cast<std::int64_t>(common::record_size)) throw read_failure{};
        return records_.emplace(index, record).first->second;
    }
    void forget(std::uint32_t index) { records_.erase(index); }

private:
    users_image& users_;
    std::unordered_map<std::uint32_t, common::user_record> records_;
};

// One field of every record, grouped by value into chains of record
// numbers in file order. As records come in, only a 32-bit hash of each
// value is kept; grouping then sorts the records by the hash's top eight
// bits into 256 parts and takes one part at a time with a small table that
// stays in the cache. Records whose hashes agree are read back and
// compared, so that the groups are exact. A record's group takes the place
// of its hash, which is not needed once the record is in the table: eight
// bytes a record and field in all.
class field_index {
public:
    field_index(std::uint32_t count, common::text_field field) : field_(field), group_(count, empty_hash) {}

    void add(std::uint32_t record, std::string_view value)
    {
        if (value.empty()) return;  // empty_hash stands for it
        std::uint64_t h = 0x9E3779B97F4A7C15ULL;
        std::size_t i = 0;
        for (; i + 8 <= value.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, value.data() + i, 8);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
            h ^= h >> 31;
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, value.data() + i, value.size() - i);
        h = (h ^ tail ^ (static_cast<std::uint64_t>(value.size()) << 56)) * 0x94D049BB133111EBULL;
        h ^= h >> 29;
        const auto kept = static_cast<std::uint32_t>(h >> 32);
        group_[record] = kept == empty_hash ? 1 : kept;
    }

    /// The working room of build, kept from one field to the next.
    struct scratch {
        struct entry {
            std::uint32_t hash;
            std::uint32_t record;
        };
        struct slot {
            std::uint32_t hash;
            std::uint32_t first;
            std::uint32_t last;
        };
        std::vector<entry> by_part;  ///< the records sorted by part, each with its hash
        std::vector<slot> table;     ///< one part's values
    };

    /// Groups the records added: each hash becomes the record's group.
    void build(record_cache& cache, scratch& room)
    {
        const auto count = static_cast<std::uint32_t>(group_.size());
        next_.assign(count, none);
        // The records of each part, in file order (a counting sort), each
        // with its hash, so that the record's own place is only written.
        std::array<std::uint32_t, part_count + 1> starts{};
        for (const std::uint32_t h : group_)
            if (h != empty_hash) ++starts[part_of(h) + 1];
        for (std::size_t p = 0; p < part_count; ++p) starts[p + 1] += starts[p];
        std::vector<scratch::entry>& by_part = room.by_part;
        by_part.resize(starts[part_count]);
        {
            std::array<std::uint32_t, part_count> at{};
            std::copy_n(starts.begin(), part_count, at.begin());
            for (std::uint32_t r = 0; r < count; ++r) {
                const std::uint32_t h = group_[r];
                if (h == empty_hash)
                    group_[r] = empty_group;
                else
                    by_part[at[part_of(h)]++] = scratch::entry{h, r};
            }
        }
        using slot = scratch::slot;
        std::vector<slot>& table = room.table;
        for (std::size_t p = 0; p < part_count; ++p) {
            const std::size_t size = starts[p + 1] - starts[p];
            std::size_t capacity = 8;
            while (capacity < 2 * size) capacity *= 2;
            table.assign(capacity, slot{0, none, none});
            const std::size_t mask = capacity - 1;
            for (std::size_t i = starts[p]; i < starts[p + 1]; ++i) {
                const auto [h, r] = by_part[i];
                for (std::size_t at = h & mask;; at = (at + 1) & mask) {
                    slot& s = table[at];
                    if (s.first == none) {
                        s = slot{h, r, r};
                        group_[r] = own_group;  // the first of its value is its own group
                        break;
                    }
                    if (s.hash == h && same_value(cache, s.first, r)) {
                        group_[r] = s.first;
                        next_[s.last] = r;
                        s.last = r;
                        break;
                    }
                }
            }
        }
    }

    /// The first record with the same value (the group's name), or empty_group.
    std::uint32_t group(std::uint32_t record) const
    {
        const std::uint32_t g = group_[record];
        return g == own_group ? record : g;
    }
    /// The next record with the same value, or none.
    std::uint32_t next(std::uint32_t record) const { return next_[record]; }

private:
    static constexpr std::size_t part_count = 256;
    /// The hash kept for an empty field; a value whose hash is this keeps 1.
    static constexpr std::uint32_t empty_hash = 0;
    static std::size_t part_of(std::uint32_t hash) { return hash >> 24; }

    bool same_value(record_cache& cache, std::uint32_t a, std::uint32_t b) const
    {
        const std::string_view first = common::field_text(cache.get(a).bytes.data(), field_);
        return first == common::field_text(cache.get(b).bytes.data(), field_);
    }

    common::text_field field_;
    std::vector<std::uint32_t> group_;  ///< a hash until build
    std::vector<std::uint32_t> next_;
};

// Along one field's chains: from each record, the next member whose value
// of another field differs from this record's.
template <typename Chain, typename Other>
std::vector<std::uint32_t> jumps_over(const Chain& chain, const Other& other, std::uint32_t count)
{
    std::vector<std::uint32_t> jump(count, none);
    for (std::uint32_t k = count; k-- > 0;) {
        const std::uint32_t j = chain.next(k);
        if (j == none) continue;
        jump[k] = other.group(j) != other.group(k) ? j : jump[j];
    }
    return jump;
}

struct duplicate_index {
    field_index phone;
    field_index password;
    field_index birth_date;
    std::vector<std::uint32_t> password_phone_jump;
    std::vector<std::uint32_t> birth_phone_jump;
    std::vector<std::uint32_t> birth_password_jump;

    explicit duplicate_index(std::uint32_t count)
        : phone(count, common::field::phone), password(count, common::field::password),
          birth_date(count, common::field::birth_date)
    {
    }

    void finish(std::uint32_t count, record_cache& cache)
    {
        {
            field_index::scratch room;
            phone.build(cache, room);
            password.build(cache, room);
            birth_date.build(cache, room);
        }
        password_phone_jump = jumps_over(password, phone, count);
        birth_phone_jump = jumps_over(birth_date, phone, count);
        birth_password_jump = jumps_over(birth_date, password, count);
    }

    // The later records that pair with record k, in file order.
    void partners(std::uint32_t k, std::vector<std::uint32_t>& out) const
    {
        out.clear();
        // Most callers share nothing with anyone after them.
        if (phone.next(k) == none && password.next(k) == none && birth_date.next(k) == none) return;
        if (phone.group(k) != empty_group)
            for (std::uint32_t j = phone.next(k); j != none; j = phone.next(j)) out.push_back(j);
        if (password.group(k) != empty_group) {
            for (std::uint32_t j = password.next(k); j != none;) {
                if (phone.group(j) == phone.group(k)) {
                    j = password_phone_jump[j];
                    continue;
                }
                out.push_back(j);
                j = password.next(j);
            }
        }
        if (birth_date.group(k) != empty_group) {
            for (std::uint32_t j = birth_date.next(k); j != none;) {
                if (phone.group(j) == phone.group(k)) {
                    j = birth_phone_jump[j];
                } else if (password.group(j) == password.group(k)) {
                    j = birth_password_jump[j];
                } else {
                    out.push_back(j);
                    j = birth_date.next(j);
                }
            }
        }
        std::sort(out.begin(), out.end());
    }
};

// A read that failed after `good` records: the pairwise scan would have
// failed on its first pass, after logging record 0's pairs among the
// blocks it read before the bad one.
int report_read_failure(users_image& users, pair_log& pairs, std::uint32_t good)
{
    common::print(".");
    if (good == 0) {
        common::print("Unable to read 1 USERS.DAT\n");
        return scan_read_error;
    }
    try {
        record_cache cache(users);
        duplicate_index index(good);
        for (std::uint32_t r = 0; r < good; ++r) {
            const common::user_view record = cache.get(r).view();
            index.phone.add(r, record.phone());
            index.password.add(r, record.password());
            index.birth_date.add(r, record.birth_date());
        }
        index.finish(good, cache);
        const std::uint32_t readable_blocks = (good - 1) / reference_block_records;
        const std::uint32_t limit = 1 + readable_blocks * static_cast<std::uint32_t>(reference_block_records);
        std::vector<std::uint32_t> partners;
        index.partners(0, partners);
        for (std::uint32_t j : partners) {
            if (j >= limit) break;
            pairs.log(0, cache.get(0).view(), j, cache.get(j).view());
        }
    } catch (const read_failure&) {
    }
    common::print("Unable to read 32 USERS.DAT\n");
    return scan_read_error;
}

// The pairs, in the order of the pairwise scan: one dot per record, its
// pairs, and a line end after every 50th.
int emit_pairs(const duplicate_index& index, record_cache& cache, pair_log& pairs, std::uint32_t seen,
               std::uint32_t record_count)
{
    // Dots and line ends are gathered and printed before anything else is.
    std::string progress;
    auto flush_progress = [&progress] {
        common::print(progress);
        progress.clear();
    };
    std::vector<std::uint32_t> partners;
    for (std::uint32_t k = 0; k < record_count; ++k) {
        progress += '.';
        if (k < seen) index.partners(k, partners);
        else partners.clear();
        if (!partners.empty()) {
            flush_progress();
            common::user_record current;
            try {
                current = cache.get(k);
            } catch (const read_failure&) {
                common::print("Unable to read 1 USERS.DAT\n");
                return scan_read_error;
            }
            for (std::uint32_t j : partners) {
                try {
                    pairs.log(k, current.view(), j, cache.get(j).view());
                } catch (const read_failure&) {
                    common::print("Unable to read 32 USERS.DAT\n");
                    return scan_read_error;
                }
            }
            cache.forget(k);  // only later records pair with it from here on
        }
        if ((k + 1) % 50 == 0) progress += '\n';
        if (progress.size() >= 4096) flush_progress();
    }
    flush_progress();
    return scan_ok;
}

}  // namespace

std::int64_t users_file::read_at(std::uint64_t offset, void* buffer, std::size_t count)
{
    const auto wanted = static_cast<std::int64_t>(offset);
    if (position_ != wanted && file_.seek_set(wanted) < 0) {
        position_ = -1;
        return -1;
    }
    const std::int64_t got = file_.read(buffer, count);
    position_ = got < 0 ? -1 : wanted + got;
    return got;
}

int indexed_scan(users_image& users, pair_log& pairs, std::uint32_t record_count)
{
    duplicate_index index(record_count);
    // A small board needs no more than its own size.
    common::read_buffer chunk(std::min<std::size_t>(records_per_read, record_count) * common::record_size);

    // One pass over the file, building the index.
    std::uint32_t seen = 0;
    while (seen < record_count) {
        const std::size_t want = std::min<std::size_t>(records_per_read, record_count - seen);
        const std::uint64_t at = static_cast<std::uint64_t>(seen) * common::record_size;
        const std::int64_t got = users.read_at(at, chunk.data(), want * common::record_size);
        if (got < 0) return report_read_failure(users, pairs, seen);
        const std::size_t records = static_cast<std::size_t>(got) / common::record_size;
        for (std::size_t i = 0; i < records; ++i, ++seen) {
            const common::user_view record(chunk.data() + i * common::record_size);
            index.phone.add(seen, record.phone());
            index.password.add(seen, record.password());
            index.birth_date.add(seen, record.birth_date());
        }
        if (records < want) break;  // the file ended early: the scan sees what is there
    }
    chunk = {};
    record_cache cache(users);
    try {
        index.finish(seen, cache);
    } catch (const read_failure&) {
        return report_read_failure(users, pairs, seen);
    }
    return emit_pairs(index, cache, pairs, seen, record_count);
}

}  // namespace twinscan
