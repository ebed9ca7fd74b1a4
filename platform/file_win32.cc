// Windows files: the DOS services of the programs exist here almost as they
// were, so paths, case, drive letters, the read-only attribute and sharing
// modes are the system's own.
//
//   sharing mode        Windows (_sopen_s)
//   deny none           _SH_DENYNO
//   compatibility       _SH_DENYNO: Windows has no compatibility mode; the
//                       programs that use it only read, and the board must
//                       stay free to work on the file meanwhile
//   deny read           _SH_DENYRD
//   deny read and write _SH_DENYRW
//
// Files are opened in binary mode; text mode is done by the host-neutral
// half (platform/file.cc), the same on every host.
#include "platform/ascii.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/file_host.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace platform {

// Sharing is the system's own here: an open holds nothing beyond its
// handle, and sharing_hold is never defined.

namespace {

bool read_only_attribute(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

bool resolve_path(std::string_view dos_path, std::string& host_path)
{
    host_path.clear();
    if (dos_path.empty()) return false;
    const char last = dos_path.back();
    if (last == '\\' || last == '/' || last == ':') return false;  // a folder or a drive, no file
    if (dos_path.size() > max_host_path) return false;
    host_path.assign(dos_path);
    return true;
}

file file::open(std::string_view dos_path, const open_options& options)
{
    file f;
    if (!resolve_path(dos_path, f.host_path_)) {
        errno = ENOENT;
        return f;
    }
    if (fault_wanted(file_op::open, f.host_path_)) {
        errno = EIO;
        return f;
    }
    // The sharing mode is taken with the open here: a lock that cannot be
    // had is a refused open.
    if (fault_wanted(file_op::lock, f.host_path_)) {
        errno = EACCES;
        return f;
    }
    // DOS refuses to write, truncate, delete or replace a read-only file;
    // said here as well, since not every host that runs Windows programs
    // (wine run by root) enforces the attribute itself.
    const bool writes = options.access != access::read_only || options.truncate || options.fresh;
    if (writes && read_only_attribute(f.host_path_)) {
        errno = EACCES;
        return f;
    }
    // A file made anew: the old one goes first, and only this open's own
    // file is ever written.
    if (options.fresh) {
        const DWORD attributes = GetFileAttributesA(f.host_path_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || fault_wanted(file_op::remove, f.host_path_) ||
                _unlink(f.host_path_.c_str()) != 0) {
                errno = EACCES;
                return f;
            }
        }
    }
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (options.access) {
    case access::read_only: flags |= _O_RDONLY; break;
    case access::write_only: flags |= _O_WRONLY; break;
    case access::read_write: flags |= _O_RDWR; break;
    }
    if (options.append) flags |= _O_APPEND;
    int sharing = _SH_DENYNO;
    if (options.sharing == sharing::deny_read) sharing = _SH_DENYRD;
    if (options.sharing == sharing::deny_read_write) sharing = _SH_DENYRW;

    // A file this open makes is made exclusively, so that a failure further
    // on can take it away again. The sharing is decided by the open itself,
    // before anything is cut; permission bits are the folder's (Windows
    // keeps rights in access lists, not in a mode).
    bool created = false;
    int fd = -1;
    const bool creates = options.create || options.fresh;
    if (creates &&
        _sopen_s(&fd, f.host_path_.c_str(), flags | _O_CREAT | _O_EXCL, sharing, _S_IREAD | _S_IWRITE) == 0) {
        created = true;
    } else if (!options.fresh && (!options.create || errno == EEXIST)) {
        // Refused because another process holds the file: tried again, as
        // DOS retries a sharing conflict, for sharing_wait_ms().
        constexpr unsigned step_ms = 10;
        const ULONGLONG started = GetTickCount64();
        for (;;) {
            fd = -1;
            if (_sopen_s(&fd, f.host_path_.c_str(), flags, sharing, _S_IREAD | _S_IWRITE) == 0) break;
            fd = -1;
            // The system's own reason, which the run-time keeps beside errno
            // (EACCES stands for a denied access as well).
            const unsigned long why = _doserrno;
            if ((why != ERROR_SHARING_VIOLATION && why != ERROR_LOCK_VIOLATION) ||
                GetTickCount64() - started + step_ms > sharing_wait_ms())
                break;
            Sleep(step_ms);
        }
    }
    if (fd < 0) return f;
    auto give_up = [&f, fd, created](int error) {
        _close(fd);
        if (created) _unlink(f.host_path_.c_str());
        errno = error;
        return std::move(f);
    };
    struct _stati64 st {};
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFREG) == 0) return give_up(EACCES);
    if (options.truncate) {
        if (fault_wanted(file_op::truncate, f.host_path_)) return give_up(EIO);
        if (_chsize_s(fd, 0) != 0) return give_up(errno);
    }
    f.fd_ = fd;
    f.text_ = options.text;
    return f;
}

std::int64_t file::read_raw(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t chunk = std::min<std::size_t>(count - got, 1u << 30);
        const int n = _read(fd_, bytes + got, static_cast<unsigned>(chunk));
        if (n < 0) {
            if (got > 0) break;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

bool file::write_raw(const void* buffer, std::size_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
        const int n = _write(fd_, bytes + done, static_cast<unsigned>(chunk));
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t file::write_guarded(const void* buffer, std::size_t count)
{
    // The open already denies others what they must not do meanwhile.
    if (fault_wanted(file_op::lock, host_path_)) return -1;
    return write(buffer, count);
}

std::int64_t file::seek_set(std::int64_t offset)
{
    if (fd_ < 0 || fault_wanted(file_op::seek, host_path_)) return -1;
    return _lseeki64(fd_, offset, SEEK_SET);
}

std::int64_t file::seek_current(std::int64_t offset)
{
    if (fd_ < 0 || fault_wanted(file_op::seek, host_path_)) return -1;
    return _lseeki64(fd_, offset, SEEK_CUR);
}

std::int64_t file::length()
{
    if (fd_ < 0 || fault_wanted(file_op::stat, host_path_)) return -1;
    struct _stati64 st {};
    if (_fstati64(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

file_identity file::identity() const
{
    file_identity id;
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE handle = fd_ < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return id;
    id.device = info.dwVolumeSerialNumber;
    id.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.known = true;
    return id;
}

bool file::sync()
{
    if (fd_ < 0 || fault_wanted(file_op::sync, host_path_)) return false;
    return _commit(fd_) == 0;
}

bool file::close()
{
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    held_.reset();
    const bool faulted = fault_wanted(file_op::close, host_path_);
    return _close(fd) == 0 && !faulted;
}

// Owners and permission bits are the folder's access lists here; a file
// that replaces another in the same folder gets the same ones.
bool file::take_owner_and_mode_of(std::string_view) { return fd_ >= 0; }

bool remove_file(std::string_view dos_path)
{
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    if (fault_wanted(file_op::remove, host)) {
        errno = EIO;
        return false;
    }
    if (read_only_attribute(host)) {
        errno = EACCES;
        return false;
    }
    return _unlink(host.c_str()) == 0;
}

bool rename_file(std::string_view from_dos_path, std::string_view to_dos_path)
{
    std::string from;
    std::string to;
    if (!resolve_path(from_dos_path, from) || !resolve_path(to_dos_path, to)) return false;
    if (fault_wanted(file_op::rename, to)) {
        errno = EIO;
        return false;
    }
    // One step that replaces the old file, written through before it returns.
    if (read_only_attribute(to)) {
        errno = EACCES;
        return false;
    }
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool make_folder(std::string_view dos_path)
{
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    if (CreateDirectoryA(host.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(host.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool folder_entries(std::string_view dos_path, std::vector<std::string>& names)
{
    names.clear();
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((host + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string_view name(found.cFileName);
        if (name != "." && name != "..") names.emplace_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

void host::remove_now(const char* host_path) { _unlink(host_path); }

// No dosemu2 runs on Windows: nothing to look for.
dosemu2_lock_base dosemu2_lock_base_state() { return {}; }

bool is_read_only(std::string_view dos_path)
{
    std::string host;
    return resolve_path(dos_path, host) && read_only_attribute(host);
}

bool real_path(std::string_view dos_path, std::string& host_path)
{
    std::string resolved;
    if (!resolve_path(dos_path, resolved) || GetFileAttributesA(resolved.c_str()) == INVALID_FILE_ATTRIBUTES) {
        host_path.clear();
        return false;
    }
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(resolved.c_str(), MAX_PATH, full, nullptr);
    host_path = length > 0 && length < MAX_PATH ? std::string(full, length) : resolved;
    return true;
}

void folder_lock::release()
{
    if (handle_ < 0) return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    handle_ = -1;
}

// A folder cannot be locked as a file here: a mutex named after the folder's
// full path (upper-cased, as the system compares names) stands for it.
folder_lock folder_lock::take(std::string_view dos_path, unsigned wait_ms)
{
    folder_lock lock;
    std::string host;
    if (!resolve_path(dos_path, host)) return lock;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(host.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return lock;
    std::string folder(full, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    std::string name = "Local\\sysopkit-folder-";
    for (char c : folder) name += (c == '\\') ? '/' : ascii_upper(c);
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return lock;
    const DWORD waited = WaitForSingleObject(mutex, wait_ms);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return lock;
    }
    lock.handle_ = reinterpret_cast<std::intptr_t>(mutex);
    return lock;
}

}  // namespace platform
