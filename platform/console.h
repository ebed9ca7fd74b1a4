// The screen and the keyboard, as DOS programs saw them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Writes to standard output in text mode: each LF goes out as CR LF.
/// Output is buffered; it is flushed before a real wait for a key, when
/// standard output is a terminal, when 64 KB are waiting, and at exit.
void console_write(std::string_view text);

/// Writes bytes that come from the board's data (a caller's name, city,
/// phone) or the command line. On a terminal whose locale is UTF-8 each byte
/// shows as the code page 437 character a DOS screen showed for it, control
/// bytes included; on a terminal of any other locale each control byte
/// (C0, DEL and the C1 range an 8-bit terminal obeys) shows as "?"; so no
/// name can send the terminal an escape sequence. Everywhere else (a pipe,
/// a file) the bytes go out as console_write sends them.
void console_write_data(std::string_view data);

/// Writes bytes that are already as the screen takes them: each line ends
/// in CR LF, and data in them is as console_write_data would send it
/// (console_data_as_is). Buffered as console_write is.
void console_write_as_is(std::string_view bytes);

/// True when console_write_data sends data bytes unchanged.
bool console_data_as_is();

/// Forces the choice of console_write_data: "utf8" shows code page 437 as
/// UTF-8 wherever the output goes, "raw" sends the bytes unchanged even to
/// a terminal.
constexpr const char* cp437_variable = "SYSOPKIT_CP437";

/// Writes a note for the sysop to standard error, at once.
void console_write_error(std::string_view text);

/// Sends what console_write buffered. False when standard output failed.
bool console_flush();

/// True when standard output is a pipe whose reader has gone away (as
/// with rollcall | head), seen at the last flush: nothing more can be
/// shown, and what the program still writes is dropped.
bool console_reader_gone();

/// Makes sure standard input, output and error are open (on the null
/// device when they were closed), so that no file the program opens later
/// takes their place, and makes a closed output pipe, or a write beyond a
/// file-size limit, an error to the write instead of a signal. The first
/// thing every program does.
void prepare_standard_streams();

/// Blanks the screen and homes the cursor, only when standard output is a
/// terminal: a redirected output never receives the escape sequence.
void clear_screen();

/// The ENTER key, which end of input stands for at a key wait.
constexpr int enter_key = 0x0D;

/// The character of the key that is waiting, or no_key; the key stays
/// waiting for read_key. On a terminal: a byte is ready now. Otherwise: a
/// byte of standard input can be read at once; end of input is no key.
constexpr int no_key = -1;
int peek_key();

/// True when read_key would not wait: a key is waiting, or standard input
/// has ended.
bool key_ready_now();

/// True when standard input is known to have ended and no key it gave is
/// waiting: no key can come any more. Asks nothing of the host (a peek_key
/// or read_key finds the end).
bool input_ended();

/// Takes one key, waiting for it if none is there; returns its character
/// (0..255). End of standard input counts as ENTER. What console_write
/// buffered goes out first, but only when there is a real wait: a listing
/// whose keys are all there already is not written out a page at a time.
int read_key();

/// Reads all of standard input, as its bytes are (for a file given on it,
/// not for keys). False when a read failed.
[[nodiscard]] bool read_all_input(std::string& bytes);

}  // namespace platform
