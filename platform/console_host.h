// What the host-neutral console (console.cc) asks of each host. Inside the
// platform layer only.
#pragma once

#include <cstddef>

namespace platform::host {

/// True when standard output is a terminal (a console on Windows). Called
/// once, before anything is written.
bool output_is_terminal();

/// True when the terminal on standard output takes UTF-8 (its locale says
/// so); never on a console with a code page of its own.
bool terminal_takes_utf8();

/// Writes all of the bytes to standard output, as they are.
enum class output_result { written, failed, reader_gone };
output_result write_output(const char* bytes, std::size_t size);
/// Writes all of the bytes to standard error. False on failure.
bool write_error(const char* bytes, std::size_t size);

/// Blanks the terminal and homes the cursor.
void clear_terminal();

/// What the keyboard gives: a character (0..255), no key yet, or the end
/// of standard input.
constexpr int end_of_input = -2;

/// A key that can be had at once, taken; else no_key or end_of_input.
int take_key_if_ready();
/// Waits for a key and takes it; or end_of_input.
int wait_for_key();

/// Reads up to size bytes of standard input as they are: the bytes read,
/// 0 at its end, -1 on a failure.
long long read_input(char* buffer, std::size_t size);

}  // namespace platform::host
