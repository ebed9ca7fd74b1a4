// Console and keyboard on a POSIX host. On a terminal, keys are single
// bytes with echo and line buffering off; the terminal's own settings come
// back on every way out, signals included.
#include "platform/console.h"

#include "platform/ascii.h"
#include "platform/console_host.h"
#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

bool write_all(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Terminal state saved before the first raw read, and the raw one. Plain
// globals, because the signal handlers read them.
termios saved_termios;
termios raw_termios;
volatile std::sig_atomic_t raw_mode_on = 0;

void restore_terminal()
{
    if (raw_mode_on) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
        raw_mode_on = 0;
    }
}

// Ctrl-Z: the shell gets its terminal back as it was; when the program is
// continued, it takes single-key mode again.
void on_stop(int)
{
    const int saved_errno = errno;
    const bool was_raw = raw_mode_on != 0;
    restore_terminal();
    ::kill(::getpid(), SIGSTOP);  // SIGTSTP is held while this runs; SIGSTOP is not
    if (was_raw && tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios) == 0) raw_mode_on = 1;
    errno = saved_errno;
}

// A terminal in single-key mode, from the first key on.
struct keyboard_state {
    bool is_terminal = false;

    keyboard_state()
    {
        is_terminal = isatty(STDIN_FILENO) == 1;
        if (!is_terminal || tcgetattr(STDIN_FILENO, &saved_termios) != 0) return;
        raw_termios = saved_termios;
        raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw_termios.c_cc[VMIN] = 1;
        raw_termios.c_cc[VTIME] = 0;
        run_on_fatal_signal(restore_terminal);
        handle_unless_ignored(SIGTSTP, on_stop);
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios) == 0) raw_mode_on = 1;
    }
    ~keyboard_state() { restore_terminal(); }
    keyboard_state(const keyboard_state&) = delete;
    keyboard_state& operator=(const keyboard_state&) = delete;
};

keyboard_state& keyboard()
{
    static keyboard_state state;
    return state;
}

// One byte of standard input, or -1 at its end or on error.
int read_byte()
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace

void prepare_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is fd itself, since those below are open.
        const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
    // A reader that went away (rollcall | head) shows as a failed write,
    // which ends the output quietly, instead of a signal mid-way; so does a
    // write beyond a file-size limit (ulimit -f, a service's limit), which
    // then fails with the program's own message.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace host {

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool terminal_takes_utf8()
{
    // The locale's character set, as the C library would pick it.
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = std::getenv(name);
        if (locale != nullptr && *locale != '\0') break;
    }
    if (locale == nullptr) return false;
    std::string charset(locale);
    upcase_ascii(charset);
    return charset.find("UTF-8") != std::string::npos || charset.find("UTF8") != std::string::npos;
}

output_result write_output(const char* bytes, std::size_t size)
{
    if (write_all(STDOUT_FILENO, bytes, size)) return output_result::written;
    return errno == EPIPE ? output_result::reader_gone : output_result::failed;
}
bool write_error(const char* bytes, std::size_t size) { return write_all(STDERR_FILENO, bytes, size); }

void clear_terminal()
{
    constexpr char clear_and_home[] = "\x1b[2J\x1b[H";
    write_all(STDOUT_FILENO, clear_and_home, sizeof clear_and_home - 1);
}

}  // namespace host

namespace host {

int take_key_if_ready()
{
    keyboard();  // a terminal goes into single-key mode first
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || (pfd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return no_key;
    const int byte = read_byte();
    return byte < 0 ? end_of_input : byte;
}

int wait_for_key()
{
    keyboard();
    const int byte = read_byte();
    return byte < 0 ? end_of_input : byte;
}

long long read_input(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace host

}  // namespace platform
