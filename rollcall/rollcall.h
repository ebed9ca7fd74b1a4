// ROLLCALL: lists USERS.DAT on the screen, one numbered caller a line,
// 24 lines at a time; S stops it.
#pragma once

#include "common/user_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rollcall {

/// Lines shown before the listing waits for a key.
constexpr std::uint32_t page_lines = 24;

/// The listing line of one record, without its line end: number (at least
/// four digits), name to column 25, city to column 50, phone and blanks,
/// then "Sec: " and the level.
std::string listing_line(std::uint32_t record_number, common::user_view record);

/// Room that write_listing_line needs at out.
constexpr std::size_t listing_line_room = 128;

/// A record's number as the listing shows it: at least four digits.
class line_number {
public:
    explicit line_number(std::uint32_t value);
    std::string_view digits() const { return std::string_view(text_ + first_, most_digits - first_); }
    /// The digits and blanks after them, padded_width bytes in all, for a
    /// copy of a size known when compiled.
    static constexpr std::size_t padded_width = 16;
    const char* padded() const { return text_ + first_; }
    line_number& operator++();

private:
    static constexpr std::size_t least_digits = 4;
    static constexpr std::size_t most_digits = 10;
    std::uint32_t value_;
    char text_[most_digits + padded_width];  ///< the digits at the end of the first ten, blanks after
    std::size_t first_;                      ///< where the shown digits start
};

/// Writes the same line at out, which has listing_line_room bytes of room
/// (those after the line may be written over), and returns its length.
/// line_feed_in_data becomes true when a name, city or phone may hold a
/// line feed (it is sometimes true when none does).
std::size_t write_listing_line(char* out, const line_number& number, common::user_view record, bool& line_feed_in_data);

/// The whole program; args[0] is its own path. Returns the exit code.
int run(const std::vector<std::string>& args);

}  // namespace rollcall
