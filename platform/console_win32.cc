// The Windows console and keyboard. Keys come from the console's key buffer
// when input is a console, from standard input otherwise.
#include "platform/console.h"

#include <cerrno>

#include "platform/console_host.h"

#include <conio.h>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace platform {

namespace {

bool is_console(DWORD which)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool write_all(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const int n = _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct keyboard_state {
    bool is_console_input = is_console(STD_INPUT_HANDLE);
    keyboard_state() { _setmode(_fileno(stdin), _O_BINARY); }
};

keyboard_state& keyboard()
{
    static keyboard_state state;
    return state;
}

// One byte of standard input, or -1 at its end.
int read_byte()
{
    unsigned char byte = 0;
    return _read(_fileno(stdin), &byte, 1) == 1 ? byte : -1;
}

// A console key: extended keys come as two codes, the first 0 or 0xE0; the
// character of such a key is 0.
int console_key()
{
    const int c = _getch();
    if (c == 0 || c == 0xE0) {
        _getch();
        return 0;
    }
    return c & 0xFF;
}

}  // namespace

void prepare_standard_streams()
{
    // A program started without a standard stream gets the null device in
    // its place, as on every host.
    constexpr DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1) continue;
        const int null_fd = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null_fd < 0) continue;
        if (null_fd != fd) {
            _dup2(null_fd, fd);
            _close(null_fd);
        }
        SetStdHandle(which[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    }
}

namespace host {

bool output_is_terminal()
{
    // The programs write CR LF themselves.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return is_console(STD_OUTPUT_HANDLE);
}

// A console shows bytes in its own code page.
bool terminal_takes_utf8() { return false; }

output_result write_output(const char* bytes, std::size_t size)
{
    if (write_all(_fileno(stdout), bytes, size)) return output_result::written;
    // The system's reason, as the run-time keeps it beside errno (later
    // calls of the run-time may have replaced GetLastError's).
    const unsigned long why = _doserrno;
    const bool gone =
        why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED || errno == EPIPE;
    return gone ? output_result::reader_gone : output_result::failed;
}
bool write_error(const char* bytes, std::size_t size) { return write_all(_fileno(stderr), bytes, size); }

void clear_terminal()
{
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD written = 0;
    FillConsoleOutputCharacterA(screen, ' ', cells, home, &written);
    FillConsoleOutputAttribute(screen, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(screen, home);
}

}  // namespace host

namespace host {

int take_key_if_ready()
{
    if (keyboard().is_console_input) return _kbhit() ? console_key() : no_key;
    // A pipe tells how much is waiting; a redirected file always has its
    // next byte (or its end) at once. Where a pipe cannot be asked (wine's
    // pipes from the host), its next byte is taken as there.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD waiting = 0;
    if (GetFileType(input) == FILE_TYPE_PIPE) {
        if (PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) {
            if (waiting == 0) return no_key;
        } else if (GetLastError() == ERROR_BROKEN_PIPE) {
            return end_of_input;  // the writer is gone
        }
    }
    const int byte = read_byte();
    return byte < 0 ? end_of_input : byte;
}

int wait_for_key()
{
    if (keyboard().is_console_input) return console_key();
    const int byte = read_byte();
    return byte < 0 ? end_of_input : byte;
}

long long read_input(char* buffer, std::size_t size)
{
    _setmode(_fileno(stdin), _O_BINARY);
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return _read(0, buffer, chunk);
}

}  // namespace host

}  // namespace platform
