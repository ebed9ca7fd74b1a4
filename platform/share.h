// Sharing an open file with the board. Inside the platform layer only.
//
// Three conventions are kept at once, so that an open of ours meets the
// board's opens as the DOS original's open would have:
//
//   ours     a lock on one byte far past any data (own_lock_offset): shared
//            for compatibility and deny-none opens, exclusive for deny-read
//            and deny-read-write. An open-file-description lock where the
//            host has them (Linux), so that the board's brief whole-file
//            flock around each read and write is never stalled by us; flock
//            elsewhere. Every open also tests the whole-file flock, so that a
//            host program that holds the file with flock is respected.
//   DOSBox-X one classic lock byte at 0x100000000: a write lock there is a
//            deny-read (or deny-all) open, a read lock a deny-write open. We
//            refuse an open whose access that byte denies, and a deny-read
//            open of ours takes the write lock.
//   dosemu2  lock directories under /tmp/dosemu2_<uid>/ (when that folder
//            exists; SYSOPKIT_DOSEMU2_TMP stands for /tmp when set): dosemu2_ex/<N> while an open is decided, and
//            dosemu2_sh/<N>, <N>.compat, .noncompat, .denyR, .denyW, .R, .W
//            held shared for as long as an open with that property exists.
//            <N> is the file's real path with every / turned into \.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace platform::share {

/// One byte, far past any data and apart from DOSBox-X's byte, that our
/// programs lock among themselves.
constexpr std::int64_t own_lock_offset = 0x7FFFFFFF00000000LL;
/// The byte DOSBox-X locks for its sharing modes.
constexpr std::int64_t dosbox_lock_offset = 0x100000000LL;

/// Names the folder that holds dosemu2's per-user lock bases (dosemu2_<uid>)
/// instead of /tmp: for a dosemu2 that keeps them elsewhere, and for tests.
constexpr const char* dosemu2_tmp_variable = "SYSOPKIT_DOSEMU2_TMP";

struct request {
    bool reads = false;
    bool writes = false;
    platform::sharing sharing = platform::sharing::compatibility;
    /// What the descriptor itself was opened for (O_RDONLY, O_WRONLY or
    /// O_RDWR), which may allow more than reads and writes ask.
    int descriptor_access = 0;
};

/// The dosemu2 lock directories one open holds; released when destroyed.
class held_directories {
public:
    held_directories();
    ~held_directories();
    held_directories(const held_directories&) = delete;
    held_directories& operator=(const held_directories&) = delete;

    struct directory;
    std::vector<std::unique_ptr<directory>> directories;
};

}  // namespace platform::share

namespace platform {
/// On POSIX hosts an open holds the lock directories of dosemu2.
struct sharing_hold {
    share::held_directories directories;
};
}  // namespace platform

namespace platform::share {

/// Takes every lock the open needs; file is what fstat said of fd. False
/// (errno EACCES) when another party's open denies it; nothing is then held.
/// A refusal that waiting cannot mend, and that the sysop should hear of
/// (another user's emulator), is told in note.
bool take(int fd, const std::string& host_path, const struct stat& file, const request& r, held_directories& held,
          std::string& note);

/// Lets go of the locks a refused take may have left on fd, so that
/// nobody is kept out while the open waits to try again.
void let_go(int fd);

/// Around a write of a record: the whole-file flock the board's emulator
/// takes around its own reads and writes, and a check that nobody holds a
/// record lock on the bytes. False when either cannot be had.
class write_guard {
public:
    write_guard(int fd, std::int64_t offset, std::int64_t length);
    ~write_guard();
    write_guard(const write_guard&) = delete;
    write_guard& operator=(const write_guard&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool locked_ = false;
    bool ok_ = false;
};

/// False (errno EACCES) while the board holds the file open under dosemu2
/// (another party holds its open mark): dosemu2 refuses to delete, rename or
/// replace such a file, and so do we.
bool may_remove_or_rename(const std::string& host_path);

/// Tries a whole-file flock (LOCK_SH or LOCK_EX) without blocking, again
/// every millisecond for up to wait_ms; true when it was had.
bool flock_within(int fd, int operation, unsigned wait_ms);

}  // namespace platform::share
