#include "ansipage/screen.h"

#include "common/bytes.h"

#include <algorithm>
#include <cstring>

namespace ansipage {

namespace {

constexpr unsigned char ctrl_z = 0x1A;
constexpr unsigned char escape = 0x1B;
constexpr int tab_width = 8;
// A sequence's parameters are read to at most this many numbers, each to at
// most most_rows: a longer one from a broken file changes nothing more.
constexpr std::size_t most_numbers = 16;

// The numbers of a sequence's parameters ("1;31" -> 1, 31); an empty one is 0.
std::vector<int> numbers_of(std::string_view parameters)
{
    std::vector<int> numbers(1, 0);
    for (const char c : parameters) {
        if (c == ';') {
            if (numbers.size() == most_numbers) break;
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            numbers.back() = std::min(numbers.back() * 10 + (c - '0'), most_rows);
        }
    }
    return numbers;
}

// The first number, where 0 (or none) means 1, as the cursor moves take it.
int count_of(const std::vector<int>& numbers) { return numbers[0] < 1 ? 1 : numbers[0]; }

}  // namespace

sauce_info read_sauce(std::string_view bytes)
{
    sauce_info info;
    info.data_end = bytes.size();
    if (bytes.size() >= sauce_size && bytes.substr(bytes.size() - sauce_size, 7) == "SAUCE00") {
        const auto* record = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - sauce_size);
        info.present = true;
        info.data_end = bytes.size() - sauce_size;
        // Comments: a block of 64-byte lines after "COMNT", just before the record.
        const std::size_t comment_lines = record[104];
        const std::size_t comment_size = 5 + 64 * comment_lines;
        if (comment_lines > 0 && info.data_end >= comment_size &&
            bytes.substr(info.data_end - comment_size, 5) == "COMNT")
            info.data_end -= comment_size;
        // Character data (1) in ANSI (1) or plain text (0): the first
        // information field is its width in columns.
        const unsigned data_type = record[94];
        const unsigned file_type = record[95];
        const unsigned width = common::get_u16le(record + 96);
        if (data_type == 1 && file_type <= 2 && width > 0) info.columns = static_cast<int>(width);
    }
    return info;
}

screen::screen(int columns) : columns_(std::clamp(columns, 1, most_columns)) {}

cell screen::blank() const
{
    // A cleared or erased cell takes the current background, as DOS clears.
    cell c;
    c.background = reverse_ ? static_cast<std::uint8_t>(foreground_ & 7) : background_;
    return c;
}

void screen::ensure_row(int row)
{
    const std::size_t needed = static_cast<std::size_t>(row + 1) * static_cast<std::size_t>(columns_);
    if (cells_.size() < needed) cells_.resize(needed, cell{});
}

const cell& screen::at(int row, int column) const
{
    static const cell empty;
    const std::size_t i =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    return row < rows_used_ && column < columns_ && i < cells_.size() ? cells_[i] : empty;
}

void screen::new_line()
{
    column_ = 0;
    if (row_ + 1 < most_rows) ++row_;
}

void screen::put(unsigned char byte)
{
    if (column_ >= columns_) new_line();
    ensure_row(row_);
    cell& c =
        cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column_)];
    c.byte = byte;
    const std::uint8_t shown = static_cast<std::uint8_t>(foreground_ | (bold_ ? 8 : 0));
    c.foreground = reverse_ ? static_cast<std::uint8_t>(background_ | (bold_ ? 8 : 0)) : shown;
    c.background = reverse_ ? static_cast<std::uint8_t>(foreground_ & 7) : background_;
    c.blink = blink_;
    rows_used_ = std::max(rows_used_, row_ + 1);
    ++column_;
}

void screen::clear()
{
    cells_.clear();
    rows_used_ = 0;
    row_ = column_ = 0;
}

void screen::select_graphic_rendition(const std::vector<int>& numbers)
{
    for (const int n : numbers) {
        if (n == 0) {
            foreground_ = 7;
            background_ = 0;
            bold_ = blink_ = reverse_ = false;
        } else if (n == 1) {
            bold_ = true;
        } else if (n == 2 || n == 22) {
            bold_ = false;
        } else if (n == 5 || n == 6) {
            blink_ = true;
        } else if (n == 25) {
            blink_ = false;
        } else if (n == 7) {
            reverse_ = true;
        } else if (n == 27) {
            reverse_ = false;
        } else if (n >= 30 && n <= 37) {
            foreground_ = static_cast<std::uint8_t>(n - 30);
        } else if (n == 39) {
            foreground_ = 7;
        } else if (n >= 40 && n <= 47) {
            background_ = static_cast<std::uint8_t>(n - 40);
        } else if (n == 49) {
            background_ = 0;
        }
    }
}

void screen::sequence(std::string_view parameters, char final)
{
    const std::vector<int> numbers = numbers_of(parameters);
    switch (final) {
    case 'm': select_graphic_rendition(numbers); break;
    case 'A': row_ = std::max(0, row_ - count_of(numbers)); break;
    case 'B': row_ = std::min(most_rows - 1, row_ + count_of(numbers)); break;
    case 'C': column_ = std::min(columns_ - 1, column_ + count_of(numbers)); break;
    case 'D': column_ = std::max(0, std::min(column_, columns_ - 1) - count_of(numbers)); break;
    case 'H':
    case 'f':
        row_ = std::min(most_rows, count_of(numbers)) - 1;
        column_ = std::min(columns_, numbers.size() > 1 && numbers[1] > 1 ? numbers[1] : 1) - 1;
        break;
    case 's':
        saved_row_ = row_;
        saved_column_ = column_;
        break;
    case 'u':
        row_ = saved_row_;
        column_ = saved_column_;
        break;
    case 'J':
        if (numbers[0] == 2) clear();
        break;
    case 'K':
        // To the end of the line, in the current background.
        ensure_row(row_);
        for (int c = std::min(column_, columns_); c < columns_; ++c)
            cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)] =
                blank();
        rows_used_ = std::max(rows_used_, row_ + 1);
        break;
    default: break;  // others change nothing on the screen
    }
}

void screen::type(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == ctrl_z) return;
        if (byte == '\r') {
            column_ = 0;
        } else if (byte == '\n') {
            new_line();
        } else if (byte == '\t') {
            const int next = (column_ / tab_width + 1) * tab_width;
            while (column_ < next && column_ < columns_) put(' ');
        } else if (byte == escape && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // ESC [ parameters final: the parameters are digits, ';' and the
            // private marks; the final is a letter (or another byte from @ to ~).
            std::size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < '@' || bytes[end] > '~')) ++end;
            if (end == bytes.size()) return;  // a sequence the file cut short
            sequence(bytes.substr(i + 2, end - (i + 2)), bytes[end]);
            i = end;
        } else {
            put(byte);
        }
    }
}

screen render_file(std::string_view bytes, int columns_wanted)
{
    const sauce_info sauce = read_sauce(bytes);
    screen s(columns_wanted > 0 ? columns_wanted : sauce.columns > 0 ? sauce.columns : default_columns);
    s.type(bytes.substr(0, sauce.data_end));
    return s;
}

}  // namespace ansipage
