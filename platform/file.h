// Files as the programs knew them under DOS, on a POSIX host: DOS paths,
// text and binary mode, sharing modes, the read-only attribute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct program_end;

/// What a host keeps for an open beside its descriptor, let go when the
/// file is closed; each host defines it, or has none.
struct sharing_hold;

/// Longest host path accepted; a longer one cannot be opened.
constexpr std::size_t max_host_path = 4095;

enum class access { read_only, write_only, read_write };

/// DOS sharing modes, as the board's opens meet them (see share.h for how
/// each is kept on the host).
enum class sharing { compatibility, deny_none, deny_read, deny_read_write };

struct open_options {
    platform::access access = access::read_only;
    bool create = false;    ///< make the file when it does not exist
    bool truncate = false;  ///< cut an existing file to length 0
    bool append = false;    ///< every write goes to the end
    bool text = false;      ///< CR dropped and Ctrl-Z ends on read; LF -> CR LF on write
    platform::sharing sharing = sharing::compatibility;
    unsigned create_mode = 0666;  ///< permission bits of a new file, less the umask
    /// A link as the last part of the path is followed (a sysop may link a
    /// bulletin or a log on purpose), or refused like a file that cannot be
    /// opened. Folders on the way are followed either way.
    bool follow_link = true;
    /// Made anew: an existing file or link of that name (never what a link
    /// points to) is removed first, unless it is read-only, and the file is
    /// created exclusively with create_mode, so that nothing of an old file
    /// (its owner, its mode, a reader that holds it open) carries over.
    /// Never follows a link. For the programs' own temporary files and
    /// reports.
    bool fresh = false;
};

/// How long an open refused because another process holds the file in a
/// conflicting mode is tried again before it fails, as DOS retries a
/// sharing conflict: long enough for another node's UPLIFT or GATEKEEP to
/// finish, short enough that a file held for good fails soon.
constexpr unsigned sharing_wait_default_ms = 1000;
/// Names a number of milliseconds that replaces sharing_wait_default_ms
/// (0: refuse at once).
constexpr const char* sharing_wait_variable = "SYSOPKIT_SHARING_WAIT_MS";
/// The wait in force for this run.
unsigned sharing_wait_ms();

/// Set to "no" by a sysop whose board never runs in dosemu2: the programs
/// then never look for dosemu2's lock folders, whatever /tmp holds.
constexpr const char* dosemu2_variable = "SYSOPKIT_DOSEMU2";

/// What the programs make of dosemu2's lock base for this user (a set-up
/// check tells the sysop): whether they look for it, where, and whether it
/// is there, which makes every open take dosemu2's lock folders.
struct dosemu2_lock_base {
    bool looked_for = false;
    std::string folder;
    bool present = false;
};
dosemu2_lock_base dosemu2_lock_base_state();

/// Maps a DOS-style path to the host path it names: both separators, a
/// drive letter through DOS_DRIVE_<X>, and each component looked up exactly
/// first, then ignoring ASCII case (first match in byte order); a component
/// found neither way is kept as given, so a file about to be created gets
/// the name it was given. Returns false (and leaves host_path empty) when the
/// path cannot name a file: empty, a bare drive or directory, an unmapped
/// drive, or longer than max_host_path.
[[nodiscard]] bool resolve_path(std::string_view dos_path, std::string& host_path);

/// What tells one file from every other on the host while it exists (its
/// device and number there): two opens of the same file have equal ones.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool known = false;
    bool operator==(const file_identity&) const = default;
};

/// An open file; closes itself. Not copyable, movable.
class file {
public:
    file() = default;
    ~file();
    file(file&& other) noexcept;
    file& operator=(file&& other) noexcept;
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    /// Opens (or creates) the file. On failure the result is not open.
    static file open(std::string_view dos_path, const open_options& options);

    bool is_open() const { return fd_ >= 0; }
    explicit operator bool() const { return is_open(); }

    /// Why a failed open was refused, when that is worth telling the sysop
    /// (the file is of a board that another user's emulator holds); empty
    /// otherwise.
    const std::string& refusal_note() const { return refusal_note_; }

    /// Reads up to count bytes as stored; in text mode the CRs among them are
    /// dropped and a Ctrl-Z ends the data for good. Returns the bytes
    /// delivered, 0 at the end, -1 on error.
    [[nodiscard]] std::int64_t read(void* buffer, std::size_t count);

    /// Writes all of the bytes (text mode: each LF as CR LF). Returns count,
    /// or -1 when the write failed or came up short.
    [[nodiscard]] std::int64_t write(const void* buffer, std::size_t count);
    [[nodiscard]] std::int64_t write(std::string_view text) { return write(text.data(), text.size()); }

    /// Writes a record in place as one step that other programs on the file
    /// respect: only when no other party holds a record lock on those bytes,
    /// and (where the host needs it) under the lock a board takes around its
    /// own reads and writes. Returns count, or -1 when a lock stands in the
    /// way or the write failed.
    [[nodiscard]] std::int64_t write_guarded(const void* buffer, std::size_t count);

    /// Moves to an absolute position or relative to the current one.
    /// Returns the new position, or -1.
    [[nodiscard]] std::int64_t seek_set(std::int64_t offset);
    [[nodiscard]] std::int64_t seek_current(std::int64_t offset);

    /// Length on disk, or -1 when it cannot be determined.
    [[nodiscard]] std::int64_t length();
    /// Which file this open is; not known when the host cannot say.
    file_identity identity() const;

    /// Flushes the file's data to the disk. False on failure.
    [[nodiscard]] bool sync();

    /// Closes the file (and drops its lock). False when the close failed.
    [[nodiscard]] bool close();

    /// Gives this file the owner, group and permission bits of the file at
    /// dos_path (links followed), with the owner's write bit kept, so that a
    /// file about to replace it takes its place wholly. False when they
    /// cannot be had or given.
    [[nodiscard]] bool take_owner_and_mode_of(std::string_view dos_path);

private:
    // The program run with its output going into this file writes to it.
    friend program_end run_and_wait(const std::string& program, const std::vector<std::string>& args,
                                    std::string_view working_dos_path, const file& output);

    // The host's own reads and writes, byte for byte: read_raw delivers up to
    // count bytes (less only at the end or before an error), write_raw all
    // of them or fails.
    std::int64_t read_raw(void* buffer, std::size_t count);
    bool write_raw(const void* buffer, std::size_t count);

    int fd_ = -1;
    bool text_ = false;
    bool text_ended_ = false;
    std::string host_path_;
    std::string refusal_note_;
    std::shared_ptr<sharing_hold> held_;  ///< what the host keeps for this open
};

/// A text-mode read of bytes as stored, done in place: every CR dropped,
/// and nothing from the first Ctrl-Z on (ended then says so). Returns how
/// many bytes are kept at the front.
std::size_t text_mode_in_place(char* bytes, std::size_t count, bool& ended);

/// Deletes a file. Refuses a read-only one. False on failure.
[[nodiscard]] bool remove_file(std::string_view dos_path);

/// Renames a file, replacing the target if it exists (atomically), unless the
/// target is read-only or is no file at all (a device, a named pipe). The
/// target name matches an existing entry ignoring case. False on failure.
[[nodiscard]] bool rename_file(std::string_view from_dos_path, std::string_view to_dos_path);

/// Makes a folder, unless there is one of that name already. False when
/// there is none afterwards.
[[nodiscard]] bool make_folder(std::string_view dos_path);

/// The names of a folder's entries, "." and ".." left out. False when the
/// folder cannot be read.
[[nodiscard]] bool folder_entries(std::string_view dos_path, std::vector<std::string>& names);

/// True when the file exists and lacks the owner-write bit (DOS read-only).
bool is_read_only(std::string_view dos_path);

/// The host path of the file itself, every link on the way followed, as an
/// absolute path; false when the file does not exist. Where the host has no
/// links, the resolved path.
[[nodiscard]] bool real_path(std::string_view dos_path, std::string& host_path);

/// Keeps other runs of our programs from rewriting files in one folder at
/// the same time, from the first read of the old file to the replacement;
/// released when destroyed. Not copyable, movable.
class folder_lock {
public:
    folder_lock() = default;
    ~folder_lock();
    folder_lock(folder_lock&& other) noexcept;
    folder_lock& operator=(folder_lock&& other) noexcept;
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;

    /// Takes the lock of the folder that holds the file at dos_path, waiting
    /// up to wait_ms for another run to let it go. On failure not held.
    static folder_lock take(std::string_view dos_path, unsigned wait_ms);
    bool held() const { return handle_ >= 0; }

private:
    void release();
    std::intptr_t handle_ = -1;
};

}  // namespace platform
