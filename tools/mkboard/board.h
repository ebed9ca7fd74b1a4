// A deterministic sample board: USERS.DAT, SYSDAT1.DAT, BOARDSUM.FIL and
// the drop files of one caller on line. Every record is a function of the
// seed and its own index, so a board of any size streams out in one pass.
#pragma once

#include "common/user_record.h"

#include <cstdint>
#include <string>

namespace mkboard {

struct calendar_date {
    int year = 2024;
    int month = 6;
    int day = 1;
};

struct board_options {
    std::uint32_t callers = 300;
    std::uint64_t seed = 1;
    calendar_date today;                ///< last calls lie in the months before it
    unsigned twins_per_mille = 20;      ///< callers who reuse an earlier caller's phone, password or birth date
    unsigned birth_date_percent = 100;  ///< callers who gave a birth date; 0 means no chance matches
    std::int64_t online_caller = -1;    ///< record of the caller in the drop files; -1 picks one
};

constexpr std::string_view bbs_name = "The Sample Board";
constexpr std::string_view sysop_name = "Sample Sysop";
constexpr std::size_t sysdat_size = 512;

/// Record index of the generated board (index 0 is the sysop's own).
common::user_record make_user(const board_options& options, std::uint32_t index);

/// The image of SYSDAT1.DAT.
std::string make_sysdat(const board_options& options);

/// TRIBBS.SYS (20 lines) and DOOR.SYS (52 lines) for one caller, CR LF.
std::string make_tribbs_sys(const board_options& options, std::uint32_t index);
std::string make_door_sys(const board_options& options, std::uint32_t index);

/// Which record the drop files describe.
std::uint32_t online_index(const board_options& options);

/// Writes the whole board into directory (made if missing). Returns an error
/// text, empty on success.
std::string write_board(const std::string& directory, const board_options& options);

}  // namespace mkboard
