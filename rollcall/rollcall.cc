// ROLLCALL: the paged user listing.
// Usage: ROLLCALL [/D:directory of USERS.DAT]; exit 0, 1 (cannot open), 10 (?).
#include "rollcall/rollcall.h"

#include "common/frame.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/file.h"

#include <charconv>
#include <new>

namespace rollcall {

namespace {

constexpr std::string_view title_line = "ROLLCALL.EXE v1.3";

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

constexpr int exit_done = 0;
constexpr int exit_cannot_open = 1;

constexpr std::size_t blocks_per_read = 8;

constexpr std::size_t name_end_column = 25;
constexpr std::size_t city_end_column = 50;
constexpr std::size_t phone_field = 17;

void show_title_block() { common::print_title_block(title_line); }

void show_help_page()
{
    show_title_block();
    for (std::string_view text : help_texts) common::print(text);
}

// Appends text with its first character upper-cased, then makes the line
// exactly width characters long.
void append_to_column(std::string& line, std::string_view text, std::size_t width)
{
    if (!text.empty()) {
        line += platform::ascii_upper(text[0]);
        line.append(text.substr(1));
    }
    line.resize(width, ' ');
}

}  // namespace

void append_listing_line(std::string& line, std::uint32_t record_number, common::user_view record)
{
    const std::size_t start = line.size();
    char digits[16];
    const char* const digits_end = std::to_chars(digits, digits + sizeof digits, record_number).ptr;
    const std::size_t number_size = static_cast<std::size_t>(digits_end - digits);
    if (number_size < 4) line.append(4 - number_size, '0');
    line.append(digits, number_size);
    line += ' ';
    // The columns count from the start of this line.
    append_to_column(line, record.name(), start + name_end_column);
    append_to_column(line, record.city(), start + city_end_column);
    const std::string_view phone = record.phone();
    line.append(phone);
    line.append(phone_field - phone.size(), ' ');
    line += "Sec: ";
    const char* const level_end = std::to_chars(digits, digits + sizeof digits, record.security_level()).ptr;
    line.append(digits, static_cast<std::size_t>(level_end - digits));
}

std::string listing_line(std::uint32_t record_number, common::user_view record)
{
    std::string line;
    append_listing_line(line, record_number, record);
    return line;
}

int run(std::vector<std::string>& args)
{
    std::string directory;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string& argument = common::upcase_argument(args[i]);
        if (common::has_question_mark(argument)) {
            common::show_about_page();
            return common::exit_about;
        }
        if (argument.find("/D:") != std::string::npos) directory = common::switch_value(argument, false);
    }

    platform::open_options options;
    options.sharing = platform::sharing::compatibility;
    platform::file users = platform::file::open(common::join_dir_file(directory, common::users_file_name), options);
    if (!users) {
        show_help_page();
        common::print(cannot_open_message);
        return exit_cannot_open;
    }

    // Blocks of 32 records, several to a read: a call per 8 KB would cost
    // more than the listing.
    std::vector<unsigned char> block;
    try {
        block.resize(blocks_per_read * common::listing_block_records * common::record_size);
    } catch (const std::bad_alloc&) {
        common::print(no_memory_message);
        return exit_cannot_open;
    }

    std::uint32_t record_number = 1;
    std::string line;
    for (;;) {
        const std::int64_t got =
            common::read_user_block(users, block.data(), blocks_per_read * common::listing_block_records);
        if (got <= 0) break;  // a read error ends the listing as the end would
        const std::size_t records = static_cast<std::size_t>(got) / common::record_size;
        for (std::size_t i = 0; i < records; ++i) {
            // The line holds the caller's name, city and phone: data.
            line.clear();
            append_listing_line(line, record_number, common::user_view(block.data() + i * common::record_size));
            common::print_data(line);
            common::print("\n");
            // Nobody reads any more (rollcall | head): the listing is over.
            if (platform::console_reader_gone()) return exit_done;

            // The S test comes before the prompt, and S stays waiting.
            const int waiting = platform::peek_key();
            if (waiting != platform::no_key && platform::ascii_upper(static_cast<char>(waiting)) == 'S') {
                common::print("\n");
                return exit_done;
            }
            if (record_number % page_lines == 0) {
                common::print(page_prompt);
                // Before a real wait the screen goes out; nobody to see it,
                // and the listing is over.
                if (!platform::key_ready_now()) {
                    platform::console_flush();
                    if (platform::console_reader_gone()) return exit_done;
                }
                const int key = platform::read_key();
                common::print("\n");
                if (platform::ascii_upper(static_cast<char>(key)) == 'S') return exit_done;
            }
            ++record_number;
        }
    }
    return exit_done;
}

}  // namespace rollcall
