// ROLLCALL: the paged user listing.
// Usage: ROLLCALL [/D:directory of USERS.DAT]; exit 0, 1 (cannot open), 10 (?).
#include "rollcall/rollcall.h"

#include "common/frame.h"
#include "common/read_buffer.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace rollcall {

namespace {

// The help page after the title block, in the order printed.
constexpr std::string_view help_texts[] = {
    "SYNTAX\n------\n",
    "\tROLLCALL [/D:(optional directory location of USERS.DAT)]\n\n",
    "EXAMPLES\n--------\n",
    "\tROLLCALL                      <--- USERS.DAT in default directory\n",
    "\tROLLCALL /D:C:\\TRIBBS\\MWORK\n",
    "\tROLLCALL ?\n\n",
};

constexpr std::string_view cannot_open_message = "Unable to open USERS.DAT\n";
constexpr std::string_view no_memory_message = "Not enough memory for the user list\n";
constexpr std::string_view page_prompt = "* * * (S)top, <ENTER> to continue * * *";

enum exit_code : int {
    exit_done = 0,
    exit_cannot_open = 1,
    exit_cannot_write = 1,  ///< a full disk; not a reader that went away
};

// An optional /D:; any other argument is passed over.
constexpr common::switch_rule switches[] = {{.key = "/D:"}};
constexpr common::tool_description tool = {
    .title = "ROLLCALL.EXE v1.3",
    .help = help_texts,
    .switches = switches,
    .unknown_refused = false,
};

constexpr std::size_t blocks_per_read = 128;
// The listing's lines go to the screen in runs of this size when nothing
// can stop it (listing_runs_alone).
constexpr std::size_t batch_bytes = 1 << 16;

constexpr std::size_t name_end_column = 25;
constexpr std::size_t city_end_column = 50;
constexpr std::size_t phone_field = 17;

// Every write below is of a fixed size, reading no byte outside the field
// and writing no further than listing_line_room: a field's bytes are copied
// whole, then blanks from the end of its text, and the next field is
// written over whatever ran past its column.
constexpr std::size_t blanks_width = 32;
constexpr char blanks[blanks_width + 1] = "                                ";

// A field is looked at eight bytes at a time, as one 64-bit word whose
// lowest byte is the first.
constexpr std::uint64_t every_byte_1 = 0x0101010101010101ull;
using common::zero_byte_flags;

// The top bits of the eight bytes of a word of zero_byte_flags, as the low
// eight bits of the result, the first byte lowest.
std::uint64_t byte_flags(std::uint64_t flagged) { return ((flagged >> 7) * 0x0102040810204080ull) >> 56; }

struct field_scan {
    std::size_t length;  // of the text: up to the first NUL, at most width - 1
    bool line_feed;      // a word of the text holds a line feed (perhaps past its end)
};

// The text of a field of the given width (nine bytes or more) in words,
// the last one taken back to end with the longest text, over bytes
// already seen; without a branch on the bytes, whose NUL moves from
// record to record, and with every word's place known when compiled.
template <std::size_t width, std::size_t... word>
field_scan scan_words(const unsigned char* field, std::index_sequence<word...>)
{
    constexpr std::size_t longest = width - 1;
    static_assert(longest >= 8 && longest < 64);
    std::uint64_t nul_at = std::uint64_t{1} << longest;  // no NUL: the longest text
    std::uint64_t line_feeds = 0;
    const auto take = [field, &nul_at, &line_feeds](std::size_t at) {
        const std::uint64_t bytes = common::get_u64le(field + at);
        nul_at |= byte_flags(zero_byte_flags(bytes)) << at;
        line_feeds |= zero_byte_flags(bytes ^ (every_byte_1 * '\n'));
    };
    (take(std::min(word * 8, longest - 8)), ...);
    return {static_cast<std::size_t>(std::countr_zero(nul_at)), line_feeds != 0};
}

template <std::size_t width>
field_scan scan_field(const unsigned char* field)
{
    return scan_words<width>(field, std::make_index_sequence<(width - 1 + 7) / 8>{});
}

// Puts the text of field f at line + column: its first character
// upper-cased (upper_first), at most room characters of it, blanks after.
// The field is a parameter of the template, so that each copy is of a
// size known here.
template <const common::text_field& f>
bool put_field(char* line, std::size_t column, const unsigned char* record, std::size_t room, bool upper_first)
{
    static_assert(f.width > 8, "fields are read eight bytes at a time");
    const unsigned char* field = record + f.offset;
    const field_scan text = scan_field<f.width>(field);
    char* at = line + column;
    std::memcpy(at, field, f.width);
    std::memcpy(at + std::min(text.length, room), blanks, blanks_width);
    if (upper_first && text.length > 0) at[0] = platform::ascii_upper(static_cast<char>(field[0]));
    return text.line_feed;
}

}  // namespace

line_number::line_number(std::uint32_t value) : value_(value)
{
    std::memset(text_, '0', most_digits);
    std::memset(text_ + most_digits, ' ', padded_width);
    char digits[most_digits];
    const std::size_t size = static_cast<std::size_t>(std::to_chars(digits, digits + most_digits, value).ptr - digits);
    std::memcpy(text_ + most_digits - size, digits, size);
    first_ = most_digits - std::max(size, least_digits);
}

line_number& line_number::operator++()
{
    // The count wraps as a 32-bit count does; otherwise the digits carry.
    if (++value_ == 0) return *this = line_number(0);
    std::size_t at = most_digits;
    while (text_[at - 1] == '9') text_[--at] = '0';
    ++text_[at - 1];
    first_ = std::min(first_, at - 1);
    return *this;
}

std::size_t write_listing_line(char* out, const line_number& number, common::user_view record, bool& line_feed_in_data)
{
    static_assert(city_end_column + common::field::phone.width - 1 + blanks_width <= listing_line_room);
    const std::string_view digits = number.digits();
    std::memcpy(out, number.padded(), line_number::padded_width);  // the digits, then a blank
    const unsigned char* bytes = record.bytes();
    const std::size_t name_column = digits.size() + 1;
    bool line_feed = put_field<common::field::name>(out, name_column, bytes, name_end_column - name_column, true);
    line_feed |= put_field<common::field::city>(out, name_end_column, bytes, city_end_column - name_end_column, true);
    line_feed |= put_field<common::field::phone>(out, city_end_column, bytes, phone_field, false);
    char* at = out + city_end_column + phone_field;
    std::memcpy(at, "Sec: ", 5);
    at = std::to_chars(at + 5, out + listing_line_room, record.security_level()).ptr;
    line_feed_in_data = line_feed;
    return static_cast<std::size_t>(at - out);
}

std::string listing_line(std::uint32_t record_number, common::user_view record)
{
    char line[listing_line_room];
    bool line_feed = false;
    return std::string(line, write_listing_line(line, line_number(record_number), record, line_feed));
}

namespace {

// Nothing the listing does can change any more while it runs: no key can
// come (standard input has ended), and data goes to the screen unchanged.
// Its lines are then made straight into a buffer, a page prompt and its
// ENTER among them, and handed over 64 KB at a time.
// Only what is known already is asked: the S test of each line looks at
// the keyboard, and finds the end of input.
bool listing_runs_alone() { return platform::console_data_as_is() && platform::input_ended(); }

// The listing's lines on their way to the screen when nothing can stop the
// listing: made straight into a buffer, a page prompt and its ENTER among
// them, and handed over 64 KB at a time.
class screen_batch {
public:
    screen_batch() : bytes_(batch_bytes + listing_line_room + page_prompt.size() + 2) {}

    // Room for a whole line at the end of the batch.
    char* line_room() { return bytes_.data() + used_; }
    void take_line(std::size_t length) { used_ += length; }
    void add(std::string_view text)
    {
        std::memcpy(bytes_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    bool full() const { return used_ >= batch_bytes; }

    // Hands the batch over; false when nobody reads any more.
    bool send()
    {
        platform::console_write_as_is(std::string_view(bytes_.data(), used_));
        used_ = 0;
        return !platform::console_reader_gone();
    }

private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
};

enum class go { on, stop };

// One line, and its page's prompt with ENTER at once (input has ended),
// into the batch.
go list_line_alone(screen_batch& batch, const line_number& number, common::user_view record,
                   std::uint32_t record_number)
{
    char* const line = batch.line_room();
    bool line_feed = false;
    const std::size_t length = write_listing_line(line, number, record, line_feed);
    if (!line_feed || std::memchr(line, '\n', length) == nullptr) {
        batch.take_line(length);
        batch.add("\r\n");
    } else {
        // A line feed in the data goes out as CR LF, as the screen's text
        // mode sends it.
        if (!batch.send()) return go::stop;
        common::print_data(std::string_view(line, length));
        common::print("\n");
        if (platform::console_reader_gone()) return go::stop;
    }
    if (record_number % page_lines == 0) {
        batch.add(page_prompt);
        batch.add("\r\n");
    }
    if (batch.full() && !batch.send()) return go::stop;
    return go::on;
}

// One line, then S looked for, and at a page's end the prompt and its key.
go list_line_with_keys(const line_number& number, common::user_view record, std::uint32_t record_number)
{
    // The line holds the caller's name, city and phone: data.
    char line[listing_line_room];
    bool line_feed = false;
    common::print_data(std::string_view(line, write_listing_line(line, number, record, line_feed)));
    common::print("\n");
    // Nobody reads any more (rollcall | head): the listing is over.
    if (platform::console_reader_gone()) return go::stop;

    // The S test comes before the prompt, and S stays waiting.
    const int waiting = platform::peek_key();
    if (waiting != platform::no_key && platform::ascii_upper(static_cast<char>(waiting)) == 'S') {
        common::print("\n");
        return go::stop;
    }
    if (record_number % page_lines != 0) return go::on;
    common::print(page_prompt);
    // Before a real wait the screen goes out; nobody to see it, and the
    // listing is over.
    if (!platform::key_ready_now()) {
        platform::console_flush();
        if (platform::console_reader_gone()) return go::stop;
    }
    const int key = platform::read_key();
    common::print("\n");
    return platform::ascii_upper(static_cast<char>(key)) == 'S' ? go::stop : go::on;
}

// Every record of the file, a line each, to the end or until the user
// stops it.
void list_records(platform::file& users, common::read_buffer& block, screen_batch& batch)
{
    std::uint32_t record_number = 1;
    line_number number(record_number);
    bool alone = false;
    for (;;) {
        const std::int64_t got =
            common::read_user_block(users, block.data(), blocks_per_read * common::listing_block_records);
        if (got <= 0) break;  // a read error ends the listing as the end would
        const std::size_t records = static_cast<std::size_t>(got) / common::record_size;
        for (std::size_t i = 0; i < records; ++i, ++record_number, ++number) {
            const common::user_view record(block.data() + i * common::record_size);
            if (!alone) alone = listing_runs_alone();
            const go next = alone ? list_line_alone(batch, number, record, record_number)
                                  : list_line_with_keys(number, record, record_number);
            if (next == go::stop) return;
        }
    }
    (void)batch.send();  // the listing ends here whether or not anybody still reads
}

// The listing itself, to its end or until the user stops it.
int list(const std::vector<std::string>& args)
{
    const common::command_line line = common::read_command_line(tool, args);
    if (line.outcome == common::command_line_outcome::question) {
        common::show_about_page();
        return common::exit_about;
    }
    platform::open_options options;
    options.sharing = platform::sharing::compatibility;
    platform::file users = common::open_file(common::join_dir_file(line.value(0), common::users_file_name), options);
    if (!users) {
        common::show_help_page(tool);
        common::print(cannot_open_message);
        return exit_cannot_open;
    }
    // Blocks of 32 records, a megabyte to a read: a call per 8 KB would cost
    // more than the listing.
    common::read_buffer block;
    std::unique_ptr<screen_batch> batch;
    try {
        block = common::read_buffer(blocks_per_read * common::listing_block_records * common::record_size);
        batch = std::make_unique<screen_batch>();
    } catch (const std::bad_alloc&) {
        common::print(no_memory_message);
        return exit_cannot_open;
    }
    list_records(users, block, *batch);
    return exit_done;
}

}  // namespace

int run(const std::vector<std::string>& args)
{
    const int code = list(args);
    // The listing is what ROLLCALL makes: one cut short by a failed write (a
    // full disk) is a failure; a reader that went away (rollcall | head)
    // only ends it early.
    if (!platform::console_flush() && !platform::console_reader_gone()) {
        platform::console_write_error("ROLLCALL: unable to write the listing (is the disk full?)\n");
        return exit_cannot_write;
    }
    return code == exit_done ? common::answered(code) : code;
}

}  // namespace rollcall
