// ROLLCALL: lists USERS.DAT on the screen, one numbered caller a line,
// 24 lines at a time; S stops it.
#pragma once

#include "common/user_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rollcall {

/// Lines shown before the listing waits for a key.
constexpr std::uint32_t page_lines = 24;

/// The listing line of one record, without its line end: number (at least
/// four digits), name to column 25, city to column 50, phone and blanks,
/// then "Sec: " and the level.
std::string listing_line(std::uint32_t record_number, common::user_view record);

/// The same line appended to line, which keeps its storage from line to
/// line of a listing.
void append_listing_line(std::string& line, std::uint32_t record_number, common::user_view record);

/// The whole program; args[0] is its own path. Returns the exit code.
int run(std::vector<std::string>& args);

}  // namespace rollcall
