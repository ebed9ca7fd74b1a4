/*
 * Builds a sample board in which every byte follows from the seed and a record's index. A
 * per-index generator stream first fills each USERS.DAT record with noise and then with its
 * fields. Phone, password and birth date come from closed-form or separately seeded helpers, so
 * another caller can copy them exactly. make_sysdat lays out a zero-filled SYSDAT1.DAT image, and
 * the drop-file builders regenerate the on-line caller's record with make_user and print its
 * fields as CR LF lines. write_board streams the records out in chunks, then writes SYSDAT1.DAT,
 * BOARDSUM.FIL and the drop files in turn, stopping at the first error text.
 */
#include "tools/mkboard/board.h"

#include "boardsum/boardsum.h"
#include "common/bytes.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace mkboard {

namespace {

// clang-format off
constexpr std::array<std::string_view, 64> first_names = {
    "James", "Mary", "john q.", "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William", "elizabeth",
    "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen",
    "Christopher", "Nancy", "Daniel", "Lisa", "Matthew", "Betty", "Anthony", "Margaret", "Mark", "Sandra",
    "Donald", "Ashley", "Steven", "Kimberly", "Paul", "Emily", "Andrew", "Donna", "Joshua", "Michelle",
    "Kenneth", "Dorothy", "Kevin", "Carol", "Brian", "Amanda", "George", "Melissa", "Edward", "Deborah",
    "Ronald", "Stephanie", "Timothy", "Rebecca", "Jason", "Sharon", "Jeffrey", "Laura", "Ryan", "Cynthia",
    "Jacob", "Kathleen", "Gary", "Amy"};

constexpr std::array<std::string_view, 64> last_names = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
    "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin",
    "Lee", "Perez", "Thompson", "White", "Harris", "Sanchez", "Clark", "Ramirez", "Lewis", "Robinson",
    "Walker", "Young", "Allen", "King", "Wright", "Scott", "Torres", "Nguyen", "Hill", "Flores",
    "Green", "Adams", "Nelson", "Baker", "Hall", "Rivera", "Campbell", "Mitchell", "Carter", "Roberts",
    "Gomez", "Phillips", "Evans", "Turner", "Diaz", "Parker", "Cruz", "Edwards", "Collins", "Reyes",
    "Stewart", "Morris", "Morales", "Vanderhoeven-Castellanos"};

constexpr std::array<std::string_view, 32> cities = {
    "springfield, il", "Columbus, OH", "Austin, TX", "Portland, OR", "Madison, WI", "Boise, ID",
    "Tucson, AZ", "Raleigh, NC", "Albany, NY", "Richmond, VA", "Omaha, NE", "Tulsa, OK",
    "Des Moines, IA", "Spokane, WA", "Reno, NV", "Little Rock, AR", "Fargo, ND", "Duluth, MN",
    "Savannah, GA", "Mobile, AL", "Lansing, MI", "Dayton, OH", "Provo, UT", "Flagstaff, AZ",
    "Bangor, ME", "Burlington, VT", "Eugene, OR", "Wichita, KS", "Topeka, KS", "Lincoln, NE",
    "Rancho Santa Margarita, CA", "El Paso, TX"};
// clang-format on

// Counts of names before a caller gets a middle initial or a number.
constexpr std::uint32_t name_pairs = first_names.size() * last_names.size();
// Each first and last name pair comes with no initial or with one of 26 letters, giving 27
// variants: 64·64·27 = 110592 names.
constexpr std::uint32_t name_combinations = name_pairs * 27;
// Ten to the ninth values of q, which own_phone splits into the nine digits of a phone number.
constexpr std::uint64_t phone_space = 1000000000ULL;
constexpr std::uint64_t password_space = 8031810176ULL;  // 26^7

// Scrambles a 64-bit value by adding a constant, then applying two rounds of xor-shift and
// multiply and a final xor-shift, so nearby inputs such as consecutive indexes give unrelated
// outputs.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A small generator seeded by (seed, index, stream), so that each caller's
// values are fixed whatever else is drawn.
class draw {
public:
    // index·4 + stream never collides for stream below 4, so each index has four separate
    // sequences; this file uses 0 for noise, 1 for fields and 3 for the birth date.
    draw(std::uint64_t seed, std::uint64_t index, std::uint64_t stream) : state_(mix(seed ^ mix(index * 4 + stream))) {}
    std::uint64_t next() { return state_ = mix(state_); }
    // n must be nonzero; the result is the next value modulo n, in 0..n-1.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    // A per_mille of 1000 or more always succeeds, and 0 never does.
    bool chance_per_mille(unsigned per_mille) { return below(1000) < per_mille; }

private:
    std::uint64_t state_;
};

void put_text(common::user_record& record, common::text_field f, std::string_view text)
{
    // Copies at most width-1 bytes and always writes a NUL after them, so with width 16 a
    // 20-character text keeps 15; width must be at least 1, and the bytes past the NUL keep their
    // noise.
    const std::size_t size = std::min(text.size(), f.width - 1);
    std::memcpy(record.bytes.data() + f.offset, text.data(), size);
    record.bytes[f.offset + size] = 0;
}

void put_i16(common::user_record& record, std::size_t offset, int value)
{
    // Narrows to 16 bits, so a negative value is stored in two's complement form.
    common::put_u16le(record.bytes.data() + offset, static_cast<std::uint16_t>(value));
}

void put_i32(common::user_record& record, std::size_t offset, std::int64_t value)
{
    common::put_u32le(record.bytes.data() + offset, static_cast<std::uint32_t>(value));
}

std::string two_digits(int n)
{
    // Keeps the last two digits even for negative n: 2024 gives 24, and -3 gives 97.
    const int v = ((n % 100) + 100) % 100;
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string dos_date(const std::chrono::year_month_day& d, char separator)
{
    // Month, day and two-digit year, so 1 June 2024 with '-' becomes 06-01-24.
    return two_digits(static_cast<unsigned>(d.month())) + separator + two_digits(static_cast<unsigned>(d.day())) +
           separator + two_digits(static_cast<int>(d.year()));
}

std::chrono::sys_days to_days(const calendar_date& d)
{
    return std::chrono::sys_days(std::chrono::year(d.year) / std::chrono::month(static_cast<unsigned>(d.month)) /
                                 std::chrono::day(static_cast<unsigned>(d.day)));
}

std::string caller_name(std::uint32_t index)
{
    // Record 0 always carries the sysop's name and takes no slot.
    if (index == 0) return std::string(sysop_name);
    // A bijection of the index spreads the names over the alphabet.
    const std::uint32_t slot = index - 1;
    // p = (slot·48271 + 11) mod 110592; 48271 is odd and not a multiple of 3, so it shares no
    // factor with 110592 = 2^12·3^3. Slot 0 gives p = 11, that is first name 11 (Barbara), no
    // initial and last name 0 (Smith).
    const std::uint32_t p = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(slot % name_combinations) * 48271ULL + 11) % name_combinations);
    std::string name(first_names[p % first_names.size()]);
    // p read as digits in bases 64, 64 and 27 picks the first name, the last name and the initial;
    // 0 means no initial, and 1..26 give A..Z.
    const std::uint32_t initial = (p / name_pairs) % 27;
    if (initial > 0) {
        name += ' ';
        name += static_cast<char>('A' + initial - 1);
        name += '.';
    }
    name += ' ';
    name += last_names[(p / first_names.size()) % last_names.size()];
    // Beyond the combinations, names repeat with a number: slot 110592 maps like slot 0 and
    // becomes Barbara Smith 2.
    if (slot >= name_combinations) {
        name += ' ';
        name += std::to_string(slot / name_combinations + 1);
    }
    return name;
}

std::string own_phone(const board_options& options, std::uint32_t index)
{
    // A closed form of index and seed, with no draw, so a twin copies it exactly. q is below 10^9;
    // its top two digits k (0..99) pick area code 201 + 7k in 201..894, the next three the
    // exchange and the last four the line, so the text is always 12 characters.
    const std::uint64_t q = (static_cast<std::uint64_t>(index) * 387420489ULL + options.seed * 104729ULL) % phone_space;
    char text[16];
    std::snprintf(text, sizeof text, "%03u-%03u-%04u", static_cast<unsigned>(201 + (q / 10000000ULL) * 7),
                  static_cast<unsigned>(q / 10000ULL % 1000), static_cast<unsigned>(q % 10000ULL));
    return text;
}

std::string own_password(const board_options& options, std::uint32_t index)
{
    // q, below 26^7, is written as seven base-26 digits, lowest first, in capital letters; q = 0
    // gives AAAAAAA.
    std::uint64_t q = (static_cast<std::uint64_t>(index) * 2654435761ULL + options.seed) % password_space;
    std::string password;
    for (int i = 0; i < 7; ++i) {
        password += static_cast<char>('A' + q % 26);
        q /= 26;
    }
    return password;
}

std::string own_birth_date(const board_options& options, std::uint32_t index)
{
    // Stream 3 is kept apart from the field stream, so the same date comes back when another
    // caller copies this one.
    draw d(options.seed, index, 3);
    // A percent of 100 always gives a date because the roll is 0..99, and 0 never does; the empty
    // string stands for no date.
    if (d.below(100) >= options.birth_date_percent) return {};
    // Days stop at 28 so every month is valid, and years run 40..99.
    return two_digits(1 + static_cast<int>(d.below(12))) + "-" + two_digits(1 + static_cast<int>(d.below(28))) + "-" +
           two_digits(40 + static_cast<int>(d.below(60)));
}

// A count with a long tail: most callers small, a few very large.
std::int64_t skewed(draw& d, std::int64_t scale)
{
    // 30% of callers get 0, 60% below scale, 9% below 20·scale and 1% below 400·scale. The largest
    // scale used, 30000, stays under 12 million, within 32 bits.
    const std::uint32_t roll = d.below(1000);
    if (roll < 300) return 0;
    if (roll < 900) return d.below(static_cast<std::uint32_t>(scale));
    if (roll < 990) return d.below(static_cast<std::uint32_t>(scale * 20));
    return d.below(static_cast<std::uint32_t>(scale * 400));
}

}  // namespace

common::user_record make_user(const board_options& options, std::uint32_t index)
{
    common::user_record record;
    draw noise(options.seed, index, 0);
    // Bytes that no field names, and those behind a text's NUL, hold
    // whatever the board left there.
    for (std::size_t i = 0; i < common::record_size; i += 8) {
        const std::uint64_t v = noise.next();
        // Eight bytes come from each value, lowest first; the loop needs record_size to be a
        // multiple of 8.
        for (std::size_t j = 0; j < 8; ++j) record.bytes[i + j] = static_cast<unsigned char>(v >> (8 * j));
    }

    // Every field below draws from this one stream in a fixed order, so adding, removing or
    // reordering a draw changes all later fields of every record.
    draw d(options.seed, index, 1);
    std::string phone = own_phone(options, index);
    std::string password = own_password(options, index);
    std::string birth = own_birth_date(options, index);
    // Only callers from index 2 on copy, and the source is drawn from 1..index-1, so the sysop is
    // never a source and a copy always points back to an earlier record.
    if (index >= 2 && d.chance_per_mille(options.twins_per_mille)) {
        const std::uint32_t twin = 1 + d.below(index - 1);
        // Exactly one field is copied. When the earlier caller gave no birth date, the phone is
        // taken instead, so the pair still matches on something.
        switch (d.below(3)) {
        case 0: phone = own_phone(options, twin); break;
        case 1: password = own_password(options, twin); break;
        default: {
            std::string other = own_birth_date(options, twin);
            if (!other.empty()) birth = other;
            else phone = own_phone(options, twin);
        }
        }
    }

    put_text(record, common::field::name, caller_name(index));
    put_text(record, common::field::password, password);
    put_text(record, common::field::city, cities[d.below(cities.size())]);
    put_text(record, common::field::phone, phone);
    put_text(record, common::field::birth_date, birth);

    // A tenth of the callers called within the last two weeks, the rest over
    // the half year before.
    const int days_ago = d.chance_per_mille(100) ? static_cast<int>(d.below(15)) : static_cast<int>(d.below(180));
    // With today 2024-06-01 and 10 days ago, this gives 05-22-24.
    const std::chrono::year_month_day last(to_days(options.today) - std::chrono::days(days_ago));
    put_text(record, common::field::last_call_date, dos_date(last, '-'));

    static constexpr int levels[] = {10, 20, 20, 20, 30, 30, 50, 100};
    // Other callers draw from the table: 20 three times in eight, 30 twice, and 10, 50 and 100
    // once each. The sysop gets 255 with no draw, so the later draws sit at a different stream
    // position for record 0.
    put_i16(record, common::field::security_level, index == 0 ? 255 : levels[d.below(8)]);
    // 1 + value mod 32000 lies in 1..32000, which fits a signed 16-bit field.
    put_i16(record, common::field::call_count, static_cast<int>(1 + skewed(d, 150) % 32000));
    // Minutes are 30, 45, 60, 75 or 90.
    put_i16(record, common::field::time_remaining, index == 0 ? 999 : 30 + static_cast<int>(d.below(5)) * 15);
    const std::uint32_t expert = d.below(100);
    // Of a hundred callers, 15 get level 1, 5 get level 2, 2 get level 3, and the rest get 0.
    put_i16(record, common::field::expert_level, expert < 15 ? 1 : expert < 20 ? 2 : expert < 22 ? 3 : 0);
    // Two callers in a thousand are locked out; the && skips the draw for record 0, which is never
    // locked out.
    put_i16(record, common::field::locked_out, index != 0 && d.chance_per_mille(20) ? 1 : 0);
    put_i32(record, common::field::files_uploaded, skewed(d, 40));
    put_i32(record, common::field::files_downloaded, skewed(d, 120));
    put_i32(record, common::field::kbytes_uploaded, skewed(d, 9000));
    put_i32(record, common::field::kbytes_downloaded, skewed(d, 30000));
    put_i32(record, common::field::messages_posted, skewed(d, 60));
    return record;
}

std::string make_sysdat(const board_options& options)
{
    // Starts all zero, so unset numbers read as zero and a text ends at the first zero byte after
    // it.
    std::string image(sysdat_size, '\0');
    // Overwrites text.size() bytes in place and adds no NUL; the image keeps its length as long as
    // each text fits before the end.
    auto put = [&image](std::size_t offset, std::string_view text) { image.replace(offset, text.size(), text); };
    // SYSDAT1.DAT's fields where BOARDSUM reads them.
    namespace sysdat = boardsum::sysdat;
    put(sysdat::bbs_name.offset, bbs_name);
    put(sysdat::sysop_name.offset, sysop_name);
    // The board is dated 3·365 + 100 = 1195 days before today.
    const std::chrono::year_month_day started(to_days(options.today) - std::chrono::days(3 * 365 + 100));
    put(sysdat::start_date.offset, dos_date(started, '-'));
    auto* bytes = reinterpret_cast<unsigned char*>(image.data());
    // Grows with the board: 300 callers give 12100 calls.
    common::put_u32le(bytes + sysdat::total_calls, 1000 + options.callers * 37u);
    common::put_u16le(bytes + sysdat::version_major, 5);
    common::put_u16le(bytes + sysdat::version_minor, 1);
    return image;
}

std::uint32_t online_index(const board_options& options)
{
    // An in-range choice wins. A value of -1 or one past the end falls back to the middle record,
    // so 300 callers give 150, and a board of 0 or 1 caller gives 0.
    if (options.online_caller >= 0 && options.online_caller < options.callers)
        return static_cast<std::uint32_t>(options.online_caller);
    return options.callers > 1 ? options.callers / 2 : 0;
}

namespace {

std::string crlf_lines(const std::vector<std::string>& lines)
{
    std::string text;
    // Every line, the last one included, ends in CR LF.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string yes_no(bool yes) { return yes ? "Y" : "N"; }

}  // namespace

std::string make_tribbs_sys(const board_options& options, std::uint32_t index)
{
    // Regenerates the record instead of reading USERS.DAT; since make_user depends only on options
    // and index, it matches the record written there.
    const common::user_record record = make_user(options, index);
    const common::user_view v = record.view();
    // Record numbers count from 1, so index 150 appears as 151, and only expert level 1 counts as
    // expert.
    return crlf_lines({
        std::to_string(index + 1),           // 1 record number
        std::string(v.name()),               // 2 name
        std::string(v.password()),           // 3 password
        std::to_string(v.security_level()),  // 4 security level
        yes_no(v.expert_level() == 1),       // 5 expert
        "Y",                                 // 6 ANSI
        std::to_string(v.time_remaining()),  // 7 minutes left
        std::string(v.phone()),              // 8 phone
        std::string(v.city()),               // 9 city
        std::string(v.birth_date()),         // 10 birth date
        "1",                                 // 11 node
        "1",                                 // 12 com port
        "38400",                             // 13 caller's baud rate
        "38400",                             // 14 locked port rate
        "Y",                                 // 15 RTS/CTS
        "Y",                                 // 16 error correction
        std::string(bbs_name),               // 17 board name
        std::string(sysop_name),             // 18 sysop name
        "",                                  // 19 alias
        "N",                                 // 20 RIP
    });
}

std::string make_door_sys(const board_options& options, std::uint32_t index)
{
    const common::user_record record = make_user(options, index);
    const common::user_view v = record.view();
    // The last-call and last-scan lines use the board's today, not the record's stored last-call
    // date.
    const std::chrono::year_month_day today(to_days(options.today));
    // Seconds left are minutes times 60, so 45 minutes give 2700.
    return crlf_lines({
        "COM1:",  // 1 port
        "38400",  // 2 baud
        "8",      // 3 data bits
        "1",      // 4 node
        "38400",  // 5 DTE rate
        "Y",
        "Y",
        "Y",
        "Y",                                      // 6-9 screen, printer, page bell, caller alarm
        std::string(v.name()),                    // 10 full name
        std::string(v.city()),                    // 11 calling from
        std::string(v.phone()),                   // 12 home phone
        std::string(v.phone()),                   // 13 data phone
        std::string(v.password()),                // 14 password
        std::to_string(v.security_level()),       // 15 security level
        std::to_string(v.call_count()),           // 16 times on
        dos_date(today, '/'),                     // 17 last call
        std::to_string(v.time_remaining() * 60),  // 18 seconds left
        std::to_string(v.time_remaining()),       // 19 minutes left
        "GR",                                     // 20 graphics
        "23",                                     // 21 page length
        yes_no(v.expert_level() == 1),            // 22 expert
        "1,2,3",                                  // 23 conferences
        "1",                                      // 24 conference exited from
        "12/31/99",                               // 25 expiration
        std::to_string(index + 1),                // 26 record number
        "Z",                                      // 27 protocol
        std::to_string(v.files_uploaded()),       // 28 uploads
        std::to_string(v.files_downloaded()),     // 29 downloads
        "0",                                      // 30 K downloaded today
        "9999",                                   // 31 daily K limit
        std::string(v.birth_date()),              // 32 birth date
        "C:\\TRIBBS\\",                           // 33 main directory
        "C:\\TRIBBS\\",                           // 34 general directory
        std::string(sysop_name),                  // 35 sysop
        "",                                       // 36 alias
        "00:00",                                  // 37 event time
        "Y",                                      // 38 error correcting
        "Y",                                      // 39 ANSI
        "Y",                                      // 40 record locking
        "7",                                      // 41 default colour
        "0",                                      // 42 time credits
        dos_date(today, '/'),                     // 43 last new files scan
        "19:30",                                  // 44 time of this call
        "19:30",                                  // 45 time of last call
        "9999",                                   // 46 daily file limit
        "0",                                      // 47 files downloaded today
        std::to_string(v.kbytes_uploaded()),      // 48 K uploaded
        std::to_string(v.kbytes_downloaded()),    // 49 K downloaded
        "",                                       // 50 comment
        "0",                                      // 51 doors opened
        std::to_string(v.messages_posted()),      // 52 messages left
    });
}

std::string write_board(const std::string& directory, const board_options& options)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Missing parents are made too, and an existing directory is not an error.
    fs::create_directories(directory, error);
    if (error) return "cannot make " + directory + ": " + error.message();
    // Made absolute so that BOARDSUM.FIL names the files wherever it is read from.
    const fs::path dir = fs::absolute(directory, error);
    if (error) return "cannot find " + directory + ": " + error.message();

    // Truncates any earlier file. The stream state after close reflects open, write and flush
    // failures, and an empty string means success.
    auto write_file = [&dir](const char* name, std::string_view bytes) -> std::string {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return out ? std::string() : "cannot write " + (dir / name).string();
    };

    {
        std::ofstream users(dir / "USERS.DAT", std::ios::binary | std::ios::trunc);
        std::vector<char> chunk;
        // Records go out 4096 at a time, so memory stays bounded whatever the number of callers.
        constexpr std::uint32_t chunk_records = 4096;
        chunk.reserve(chunk_records * common::record_size);
        for (std::uint32_t i = 0; i < options.callers; ++i) {
            const common::user_record record = make_user(options, i);
            chunk.insert(chunk.end(), record.bytes.begin(), record.bytes.end());
            // A chunk is written when it is full or after the last record; with 0 callers the loop
            // never runs and USERS.DAT is left empty.
            if (chunk.size() == chunk.capacity() || i + 1 == options.callers) {
                users.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                chunk.clear();
            }
        }
        users.close();
        // Checked after close, so a failed open or write is reported here too.
        if (!users) return "cannot write " + (dir / "USERS.DAT").string();
    }

    // Each later file is written only while no error has appeared, and the first error text is
    // returned.
    std::string problem = write_file("SYSDAT1.DAT", make_sysdat(options));
    if (problem.empty()) {
        const std::string config = "* BOARDSUM.FIL: where BOARDSUM finds the board's data files.\r\n"
                                   "* A line that begins with an asterisk is a comment.\r\n" +
                                   (dir / "SYSDAT1.DAT").string() + "\r\n" + (dir / "USERS.DAT").string() + "\r\n";
        problem = write_file("BOARDSUM.FIL", config);
    }
    // With no callers there is no record to describe, so no drop files are written.
    if (problem.empty() && options.callers > 0) {
        const std::uint32_t online = online_index(options);
        problem = write_file("TRIBBS.SYS", make_tribbs_sys(options, online));
        if (problem.empty()) problem = write_file("DOOR.SYS", make_door_sys(options, online));
    }
    return problem;
}

}  // namespace mkboard
