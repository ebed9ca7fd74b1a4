// What the host-neutral console (console.cc) asks of each host. Inside the
// platform layer only.
#pragma once

#include <cstddef>

namespace platform::host {

/// True when standard output is a terminal (a console on Windows). Called
/// once, before anything is written.
bool output_is_terminal();

/// Writes all of the bytes to standard output or standard error, as they are.
bool write_output(const char* bytes, std::size_t size);
bool write_error(const char* bytes, std::size_t size);

/// Blanks the terminal and homes the cursor.
void clear_terminal();

}  // namespace platform::host
