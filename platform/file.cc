// The host-neutral half of a file: text mode, the fault seam, and the moves
// of the file and the folder lock.
#include "platform/fault.h"
#include "platform/file.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
constexpr char ctrl_z = 0x1A;
}  // namespace

unsigned sharing_wait_ms()
{
    static const unsigned wait = [] {
        const char* text = std::getenv(sharing_wait_variable);
        unsigned value = sharing_wait_default_ms;
        if (text == nullptr || *text == '\0') return value;
        const char* end = text + std::strlen(text);
        unsigned typed = 0;
        const auto [stop, error] = std::from_chars(text, end, typed);
        // A wait of more than a minute would leave a caller staring at a
        // frozen screen: such a value counts as a typing error.
        constexpr unsigned longest = 60000;
        if (error == std::errc() && stop == end && typed <= longest) value = typed;
        return value;
    }();
    return wait;
}

// A close here has nowhere to report; the callers that must know close first.
file::~file() { (void)close(); }

file::file(file&& other) noexcept
        : fd_(other.fd_),
          text_(other.text_),
          text_ended_(other.text_ended_),
          host_path_(std::move(other.host_path_)),
          refusal_note_(std::move(other.refusal_note_)),
          held_(std::move(other.held_))
{
    other.fd_ = -1;
}

file& file::operator=(file&& other) noexcept
{
    if (this != &other) {
        (void)close();
        fd_ = other.fd_;
        text_ = other.text_;
        text_ended_ = other.text_ended_;
        host_path_ = std::move(other.host_path_);
        refusal_note_ = std::move(other.refusal_note_);
        held_ = std::move(other.held_);
        other.fd_ = -1;
    }
    return *this;
}

folder_lock::~folder_lock() { release(); }

folder_lock::folder_lock(folder_lock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

folder_lock& folder_lock::operator=(folder_lock&& other) noexcept
{
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

std::int64_t file::read(void* buffer, std::size_t count)
{
    if (fd_ < 0) return -1;
    if (fault_wanted(file_op::read, host_path_)) {
        errno = EIO;
        return -1;
    }
    if (text_ && text_ended_) return 0;
    const std::int64_t got = read_raw(buffer, count);
    if (got < 0 || !text_) return got;
    // Text mode: a Ctrl-Z ends the data for good.
    const std::size_t kept = text_mode_in_place(static_cast<char*>(buffer), static_cast<std::size_t>(got), text_ended_);
    return static_cast<std::int64_t>(kept);
}

std::size_t text_mode_in_place(char* bytes, std::size_t count, bool& ended)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == ctrl_z) {
            ended = true;
            break;
        }
        if (c != '\r') bytes[kept++] = c;
    }
    return kept;
}

std::int64_t file::write(const void* buffer, std::size_t count)
{
    if (fd_ < 0) return -1;
    if (fault_wanted(file_op::write, host_path_)) {
        errno = EIO;
        return -1;
    }
    const char* bytes = static_cast<const char*>(buffer);
    if (!text_) return write_raw(bytes, count) ? static_cast<std::int64_t>(count) : -1;
    // Text mode: every LF goes out as CR LF.
    std::string translated;
    translated.reserve(count + count / 8);
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') translated += '\r';
        translated += bytes[i];
    }
    return write_raw(translated.data(), translated.size()) ? static_cast<std::int64_t>(count) : -1;
}

}  // namespace platform
