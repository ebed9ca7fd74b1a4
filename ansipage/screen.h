// ANSIPAGE's screen: what a DOS screen with ANSI.SYS shows after a file of
// code page 437 bytes and escape sequences is typed onto it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ansipage {

/// The width of a DOS text screen, and the widest screen a SAUCE record is
/// believed for.
constexpr int default_columns = 80;
constexpr int most_columns = 1000;
/// The most rows a screen grows to; a file that would go further (a cursor
/// sent down without end) is cut there rather than take memory without end.
constexpr int most_rows = 10000;

/// The size of a SAUCE record, the last 128 bytes of a file that has one.
constexpr std::size_t sauce_size = 128;

/// One character cell: the byte shown and its attribute as DOS keeps it.
struct cell {
    unsigned char byte = ' ';
    std::uint8_t foreground = 7;  ///< 0..15, as SGR 30-37 number them, the bright ones 8..15
    std::uint8_t background = 0;  ///< 0..7, as SGR 40-47 number them
    bool blink = false;
    bool operator==(const cell&) const = default;
};

/// What a SAUCE record at the end of the file says, as far as a screen
/// needs it.
struct sauce_info {
    bool present = false;
    int columns = 0;           ///< the width it gives a character file; 0 when none
    std::size_t data_end = 0;  ///< where the screen's bytes end (before any Ctrl-Z, comment or record)
};

/// Finds a SAUCE record (with its comment block) at the end of bytes.
sauce_info read_sauce(std::string_view bytes);

class screen {
public:
    explicit screen(int columns = default_columns);

    /// Types bytes onto the screen as ANSI.SYS shows them: CR, LF, TAB,
    /// BS and ESC sequences act; every other byte, control bytes included,
    /// shows as its glyph; a Ctrl-Z ends the file.
    void type(std::string_view bytes);

    int columns() const { return columns_; }
    /// The rows that hold anything typed: down to the lowest row written to
    /// since the last clear, at least one.
    int rows() const { return rows_used_ < 1 ? 1 : rows_used_; }
    const cell& at(int row, int column) const;

private:
    void put(unsigned char byte);
    void new_line();
    void sequence(std::string_view parameters, char final);
    void select_graphic_rendition(const std::vector<int>& numbers);
    void clear();
    void ensure_row(int row);
    cell blank() const;

    int columns_;
    std::vector<cell> cells_;  // row after row
    int rows_used_ = 0;
    int row_ = 0;
    int column_ = 0;
    int saved_row_ = 0;
    int saved_column_ = 0;
    // The attribute new characters take.
    std::uint8_t foreground_ = 7;
    std::uint8_t background_ = 0;
    bool bold_ = false;
    bool blink_ = false;
    bool reverse_ = false;
};

/// A whole file: its SAUCE width believed (unless columns_wanted is given,
/// more than 0), its data typed, the record itself not shown.
screen render_file(std::string_view bytes, int columns_wanted = 0);

}  // namespace ansipage
