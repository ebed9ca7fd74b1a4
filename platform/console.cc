// The host-neutral half of the console: text mode on standard output and
// its buffer.
#include "platform/console.h"

#include "platform/console_host.h"
#include "platform/cp437.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr std::size_t flush_threshold = 1 << 16;

// How data bytes reach the output: unchanged, as UTF-8 glyphs of code page
// 437, or with control bytes shown as "?" (a terminal that is not UTF-8).
enum class data_mode { as_is, utf8, controls_hidden };

data_mode data_mode_for(bool to_terminal)
{
    if (const char* forced = std::getenv(cp437_variable)) {
        if (std::strcmp(forced, "utf8") == 0) return data_mode::utf8;
        if (std::strcmp(forced, "raw") == 0) return data_mode::as_is;
    }
    if (!to_terminal) return data_mode::as_is;
    return host::terminal_takes_utf8() ? data_mode::utf8 : data_mode::controls_hidden;
}

// A byte that the terminal would obey rather than show. A Windows console
// shows bytes 0x80 to 0x9F as the letters of its code page (as DOS did); a
// terminal of an 8-bit locale elsewhere takes them as controls.
#if defined(_WIN32)
constexpr bool high_controls = false;
#else
constexpr bool high_controls = true;
#endif
bool is_control_byte(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || (high_controls && byte >= 0x80 && byte < 0xA0);
}

struct output_state {
    std::string pending;
    bool to_terminal = host::output_is_terminal();
    data_mode data = data_mode_for(to_terminal);
    bool failed = false;
    bool reader_gone = false;  // a pipe whose reader went away: the rest is dropped
};

output_state& output()
{
    static output_state state;
    return state;
}

void flush_at_exit() { console_flush(); }

// The output buffer is made before the hook is registered, so that it is
// still alive when the hook flushes it at exit.
struct exit_hook {
    exit_hook()
    {
        output();
        std::atexit(flush_at_exit);
    }
};
const exit_hook installed_exit_hook;

// A key that was looked at stays waiting for read_key.
struct keyboard_state {
    bool at_end = false;  // standard input reached its end
    int pushed_back = no_key;
};

keyboard_state& keyboard()
{
    static keyboard_state state;
    return state;
}

}  // namespace

int peek_key()
{
    keyboard_state& kb = keyboard();
    if (kb.pushed_back != no_key) return kb.pushed_back;
    if (kb.at_end) return no_key;
    const int key = host::take_key_if_ready();
    if (key == host::end_of_input) {
        kb.at_end = true;
        return no_key;
    }
    kb.pushed_back = key;
    return key;
}

bool key_ready_now()
{
    keyboard_state& kb = keyboard();
    return peek_key() != no_key || kb.at_end;
}

bool input_ended()
{
    const keyboard_state& kb = keyboard();
    return kb.at_end && kb.pushed_back == no_key;
}

int read_key()
{
    if (!key_ready_now()) console_flush();
    keyboard_state& kb = keyboard();
    if (kb.pushed_back != no_key) {
        const int key = kb.pushed_back;
        kb.pushed_back = no_key;
        return key;
    }
    if (kb.at_end) return enter_key;
    const int key = host::wait_for_key();
    if (key == host::end_of_input) {
        kb.at_end = true;  // end of input counts as ENTER, now and at every later wait
        return enter_key;
    }
    return key;
}

namespace {

void send(output_state& out, std::string_view bytes)
{
    switch (host::write_output(bytes.data(), bytes.size())) {
    case host::output_result::written: break;
    case host::output_result::failed: out.failed = true; break;
    case host::output_result::reader_gone: out.failed = out.reader_gone = true; break;
    }
}

// After each write: a terminal sees it at once, anything else 64 KB at a time.
void written_to_buffer(output_state& out)
{
    if (out.to_terminal || out.pending.size() >= flush_threshold) console_flush();
}

}  // namespace

void console_write(std::string_view text)
{
    output_state& out = output();
    if (out.reader_gone) return;
    // Whole runs between line ends are copied at once.
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t lf = text.find('\n', from);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        out.pending.append(text, from, end - from);
        if (lf == std::string_view::npos) break;
        out.pending += "\r\n";
        from = lf + 1;
    }
    written_to_buffer(out);
}

void console_write_data(std::string_view data)
{
    output_state& out = output();
    if (out.data == data_mode::as_is) {
        console_write(data);
        return;
    }
    if (out.reader_gone) return;
    if (out.data == data_mode::controls_hidden) {
        for (const char byte : data) out.pending += is_control_byte(static_cast<unsigned char>(byte)) ? '?' : byte;
    } else {
        for (const char byte : data) append_cp437_as_utf8(out.pending, static_cast<unsigned char>(byte));
    }
    written_to_buffer(out);
}

void console_write_as_is(std::string_view bytes)
{
    output_state& out = output();
    if (out.reader_gone) return;
    // A large run with nothing before it goes out without a copy.
    if (out.pending.empty() && bytes.size() >= flush_threshold) {
        send(out, bytes);
        return;
    }
    out.pending.append(bytes);
    written_to_buffer(out);
}

bool console_data_as_is() { return output().data == data_mode::as_is; }

void console_write_error(std::string_view text) { host::write_error(text.data(), text.size()); }

bool console_flush()
{
    output_state& out = output();
    if (!out.pending.empty()) {
        send(out, out.pending);
        out.pending.clear();
    }
    return !out.failed;
}

bool console_reader_gone() { return output().reader_gone; }

void clear_screen()
{
    // A redirected output never receives a screen clear.
    if (!output().to_terminal) return;
    console_flush();
    host::clear_terminal();
}

bool read_all_input(std::string& bytes)
{
    char buffer[1 << 16];
    for (;;) {
        const long long got = host::read_input(buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace platform
