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
#include <utility>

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

// The working room of grouping a field, kept from one field to the next.
struct grouping_room {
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

// A hash of the text of a field of the given width: its words of eight
// bytes, the last one taken back to end with the longest text, each with
// the bytes from the first NUL on cleared, so that equal texts give equal
// hashes whatever follows their NUL.
template <std::size_t width, std::size_t... word>
std::uint64_t text_hash(const unsigned char* field, std::index_sequence<word...>)
{
    constexpr std::size_t longest = width - 1;
    static_assert(longest >= 8, "fields are read eight bytes at a time");
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    std::uint64_t before_nul = ~std::uint64_t{0};  // all bytes, until a NUL is met
    const auto take = [field, &h, &before_nul](std::size_t at) {
        const std::uint64_t bytes = common::get_u64le(field + at);
        const std::uint64_t zeros = common::zero_byte_flags(bytes);
        // The bytes below the first zero byte, or all eight when there is none.
        const std::uint64_t kept = (((zeros & (~zeros + 1)) >> 7) - 1) & before_nul;
        before_nul &= zeros == 0 ? ~std::uint64_t{0} : 0;
        h = (h ^ (bytes & kept)) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    };
    (take(std::min(word * 8, longest - 8)), ...);
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
}

// One field of every record, grouped by value into chains of record
// numbers in file order. As records come in, only a 32-bit hash of each
// value is kept; grouping then sorts the records by the hash's top eight
// bits into 256 parts and takes one part at a time with a small table that
// stays in the cache. Records whose hashes agree are read back and
// compared, so that the groups are exact. A record's group takes the place
// of its hash, which is not needed once the record is in the table: eight
// bytes a record and field in all.
template <const common::text_field& field>
class field_index {
public:
    explicit field_index(std::uint32_t count) : group_(count, empty_hash) {}

    /// The field of record (its 256 bytes) is added as record number number.
    void add(std::uint32_t number, const unsigned char* record)
    {
        const unsigned char* text = record + field.offset;
        if (text[0] == 0) return;  // empty: empty_hash stands for it
        const std::uint64_t h = text_hash<field.width>(text, std::make_index_sequence<(field.width - 1 + 7) / 8>{});
        const auto kept = static_cast<std::uint32_t>(h >> 32);
        group_[number] = kept == empty_hash ? 1 : kept;
    }

    /// Groups the records added: each hash becomes the record's group.
    void build(record_cache& cache, grouping_room& room)
    {
        const auto count = static_cast<std::uint32_t>(group_.size());
        next_.assign(count, none);
        // The records of each part, in file order (a counting sort), each
        // with its hash, so that the record's own place is only written.
        std::array<std::uint32_t, part_count + 1> starts{};
        for (const std::uint32_t h : group_)
            if (h != empty_hash) ++starts[part_of(h) + 1];
        for (std::size_t p = 0; p < part_count; ++p) starts[p + 1] += starts[p];
        std::vector<grouping_room::entry>& by_part = room.by_part;
        by_part.resize(starts[part_count]);
        {
            std::array<std::uint32_t, part_count> at{};
            std::copy_n(starts.begin(), part_count, at.begin());
            for (std::uint32_t r = 0; r < count; ++r) {
                const std::uint32_t h = group_[r];
                if (h == empty_hash) group_[r] = empty_group;
                else by_part[at[part_of(h)]++] = grouping_room::entry{h, r};
            }
        }
        using slot = grouping_room::slot;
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

    static bool same_value(record_cache& cache, std::uint32_t a, std::uint32_t b)
    {
        const std::string_view first = common::field_text(cache.get(a).bytes.data(), field);
        return first == common::field_text(cache.get(b).bytes.data(), field);
    }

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
    field_index<common::field::phone> phone;
    field_index<common::field::password> password;
    field_index<common::field::birth_date> birth_date;
    std::vector<std::uint32_t> password_phone_jump;
    std::vector<std::uint32_t> birth_phone_jump;
    std::vector<std::uint32_t> birth_password_jump;

    explicit duplicate_index(std::uint32_t count) : phone(count), password(count), birth_date(count) {}

    void add(std::uint32_t number, const unsigned char* record)
    {
        phone.add(number, record);
        password.add(number, record);
        birth_date.add(number, record);
    }

    void finish(std::uint32_t count, record_cache& cache)
    {
        {
            grouping_room room;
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
            index.add(r, cache.get(r).bytes.data());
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
            index.add(seen, chunk.data() + i * common::record_size);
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
