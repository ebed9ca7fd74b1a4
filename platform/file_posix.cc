// POSIX files with DOS manners.
//
// How a DOS path finds its host file (each row was checked by a test):
//
//   typed                 DOS_DRIVE_C=/srv/bbs      host path
//   C:\TRIBBS\USERS.DAT   (exact or any case)       /srv/bbs/tribbs/users.dat
//   C:USERS.DAT           bare drive + name         /srv/bbs/users.dat
//   C:\..\..\X\USERS.DAT  a drive's root is a floor  /srv/bbs/x/users.dat
//   D:\X                  DOS_DRIVE_D unset         (cannot be opened)
//   /SRV/BBS/USERS.DAT    no drive                  /srv/bbs/users.dat
//   USERS.DAT             relative                  ./users.dat or ./USERS.DAT
//   a\\b//c               runs of separators        a/b/c
//
// When two entries differ only in case, the exact one wins, else the first
// in byte order: "USERS.DAT" < "Users.dat" < "users.dat".
#include "platform/file.h"

#include "platform/ascii.h"
#include "platform/fault.h"
#include "platform/file_host.h"
#include "platform/share.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string join_host(const std::string& dir, std::string_view name)
{
    if (dir.empty()) return std::string(name);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

struct dir_closer {
    void operator()(DIR* d) const { closedir(d); }
};

// The entry of dir whose name equals name ignoring ASCII case; the first in
// byte order when there are several. Empty when there is none.
std::string find_ignoring_case(const std::string& dir, std::string_view name)
{
    std::unique_ptr<DIR, dir_closer> d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return {};
    std::string best;
    while (const dirent* entry = readdir(d.get())) {
        std::string_view candidate(entry->d_name);
        if (!equal_ignoring_case(candidate, name)) continue;
        if (best.empty() || candidate < best) best = candidate;
    }
    return best;
}

bool fail_with(int error)
{
    errno = error;
    return false;
}

// DOS refuses to write, truncate, delete or replace a read-only file, whoever
// asks; the owner-write bit plays the attribute, so root is refused too.
bool exists_read_only(const std::string& host_path)
{
    struct stat st {};
    return ::stat(host_path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Whether something that is neither a file nor a link has the name (a
// device, a named pipe, a socket): a rename would put a file in its place,
// and /dev/null replaced by a page is a broken machine.
bool exists_as_no_file(const std::string& host_path)
{
    struct stat st {};
    return ::lstat(host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

// Whether the user uid may write a file of this status, by its mode bits
// (the owner's, the group's of any group uid is in, everybody's).
bool may_write(uid_t uid, const struct stat& file)
{
    if (uid == 0 || uid == file.st_uid) return true;
    if ((file.st_mode & S_IWOTH) != 0) return true;
    if ((file.st_mode & S_IWGRP) == 0) return false;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), file.st_gid) != groups.end();
}

// A link as the last part of a path is followed only where its owner could
// have written what it points to: a link another user planted (the board's
// user, in a folder root's cron writes to) must not turn a write of ours
// into a write of a file that user could not touch. Our own links and
// root's are followed, as are links to files their owner may write.
bool link_may_be_followed(const std::string& host_path)
{
    struct stat link {};
    if (::lstat(host_path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    if (link.st_uid == 0 || link.st_uid == ::geteuid()) return true;
    struct stat target {};
    if (::stat(host_path.c_str(), &target) != 0) return false;  // a dangling link of another user's
    return may_write(link.st_uid, target);
}

// The locks of an open's sharing mode. An open refused because another
// process holds the file is tried again, as DOS retries a sharing conflict,
// until sharing_wait_ms() have passed; a refusal that waiting cannot mend
// (a note for the sysop: another user's board) fails at once.
bool take_sharing(int fd, const std::string& host_path, const struct stat& st, const share::request& wanted,
                  share::held_directories& held, std::string& note)
{
    constexpr unsigned step_ms = 10;
    const unsigned wait_ms = sharing_wait_ms();
    timespec started{};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    for (;;) {
        if (share::take(fd, host_path, st, wanted, held, note)) return true;
        if (!note.empty()) return false;
        share::let_go(fd);
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waited_ms =
            (now.tv_sec - started.tv_sec) * 1000LL + (now.tv_nsec - started.tv_nsec) / 1000000LL;
        if (waited_ms + step_ms > wait_ms) return fail_with(EACCES);
        timespec step{0, static_cast<long>(step_ms) * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

// Makes room for a file created anew: an old file or link of the name is
// removed (a link itself, never what it points to). Anything else there, or
// a read-only file, stays and the creation fails.
bool clear_for_fresh_file(const std::string& host_path)
{
    struct stat st {};
    if (::lstat(host_path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return fail_with(EACCES);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fail_with(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    if (fault_wanted(file_op::remove, host_path)) return fail_with(EIO);
    if (S_ISREG(st.st_mode) && !share::may_remove_or_rename(host_path)) return false;
    return ::unlink(host_path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

namespace {

// Where a path starts on the host: a drive's folder (DOS_DRIVE_<letter>),
// the root, or the current folder. False when the drive has no folder.
bool path_start(const std::string& path, bool& has_drive, std::string& result, std::size_t& pos)
{
    has_drive = path.size() >= 2 && path[1] == ':' && ascii_upper(path[0]) >= 'A' && ascii_upper(path[0]) <= 'Z';
    if (has_drive) {
        std::string variable = "DOS_DRIVE_";
        variable += ascii_upper(path[0]);
        const char* mapped = std::getenv(variable.c_str());
        if (mapped == nullptr || *mapped == '\0') return false;
        result = mapped;
        pos = 2;
    } else if (!path.empty() && path[0] == '/') {
        result = "/";
    }
    return true;
}

// Adds one component to result: as it is where the host has it so, else
// the entry that matches it ignoring case, else as it is (a file to make).
void add_component(std::string& result, std::string_view component)
{
    std::string exact = join_host(result, component);
    struct stat st {};
    if (component == "." || component == ".." || ::lstat(exact.c_str(), &st) == 0) {
        result = std::move(exact);
        return;
    }
    const std::string found = find_ignoring_case(result, component);
    result = found.empty() ? std::move(exact) : join_host(result, found);
}

}  // namespace

bool resolve_path(std::string_view dos_path, std::string& host_path)
{
    host_path.clear();
    std::string path(dos_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string result;
    std::size_t pos = 0;
    bool has_drive = false;
    if (!path_start(path, has_drive, result, pos)) return fail_with(ENOENT);

    // On a drive, ".." is taken as DOS takes it: one folder up, and never
    // above the drive's root (C:\.. is C:\). The lengths of result before
    // each folder below the root say where to go back to.
    std::vector<std::size_t> below_root;
    bool any_component = false;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string_view component(path.data() + pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        any_component = true;
        if (has_drive && component == ".") continue;
        if (has_drive && component == "..") {
            if (!below_root.empty()) {
                result.resize(below_root.back());
                below_root.pop_back();
            }
            continue;
        }
        if (has_drive) below_root.push_back(result.size());
        add_component(result, component);
    }
    // The last separator-free component is the file; a path without one
    // (empty, "C:", "/") names no file.
    if (!any_component || path.back() == '/') return fail_with(ENOENT);
    if (result.size() > max_host_path) return fail_with(ENAMETOOLONG);
    host_path = std::move(result);
    return true;
}

namespace {

// The flags of the open itself. Our shared lock is a read lock, which wants
// a readable file: a write-only open that shares reads too is made
// read-write where it may (read_for_lock). Never blocked by a named pipe in
// the file's place (it is refused once open), and a link is followed only
// where one may be meant.
int open_flags_for(const open_options& options, bool& read_for_lock)
{
    const bool exclusive = options.sharing == sharing::deny_read || options.sharing == sharing::deny_read_write;
    int access_flags = options.access == access::read_only    ? O_RDONLY
                       : options.access == access::write_only ? O_WRONLY
                                                              : O_RDWR;
    read_for_lock = access_flags == O_WRONLY && !exclusive;
    if (read_for_lock) access_flags = O_RDWR;
    const bool no_follow = options.fresh || !options.follow_link;
    return access_flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (options.append ? O_APPEND : 0) |
           (no_follow ? O_NOFOLLOW : 0);
}

// The descriptor, with no O_TRUNC: the lock must be ours before a single
// byte is cut. A file this open makes is made exclusively (created), so that
// a failure further on can take it away again; a file made anew is only
// ever the one this open made.
int open_descriptor(const std::string& host_path, int flags, const open_options& options, bool& created)
{
    int fd = -1;
    if (options.create || options.fresh) {
        fd = ::open(host_path.c_str(), flags | O_CREAT | O_EXCL, options.create_mode);
        created = fd >= 0;
    }
    if (fd < 0 && !options.fresh && (!options.create || errno == EEXIST)) fd = ::open(host_path.c_str(), flags);
    return fd;
}

// What the board's sharing conventions are told of the open.
share::request sharing_request(const open_options& options, bool writes, int opened_with)
{
    share::request wanted;
    wanted.reads = options.access != access::write_only;
    wanted.writes = writes;
    wanted.sharing = options.sharing;
    wanted.descriptor_access = opened_with & O_ACCMODE;
    return wanted;
}

}  // namespace

file file::open(std::string_view dos_path, const open_options& options)
{
    file f;
    if (!resolve_path(dos_path, f.host_path_)) return f;
    if (fault_wanted(file_op::open, f.host_path_)) {
        errno = EIO;
        return f;
    }
    // A read-only file that is to be written is refused below, once open
    // (DOS refuses it before; nothing is done to the file in between).
    const bool writes = options.access != access::read_only || options.truncate || options.fresh;
    if (options.fresh && !clear_for_fresh_file(f.host_path_)) return f;
    if (!options.fresh && options.follow_link && !link_may_be_followed(f.host_path_)) {
        errno = EACCES;
        return f;
    }
    bool read_for_lock = false;
    const int flags = open_flags_for(options, read_for_lock);
    bool created = false;
    int opened_with = flags;
    int fd = open_descriptor(f.host_path_, flags, options, created);
    if (fd < 0 && errno == EACCES && read_for_lock)
        fd = open_descriptor(f.host_path_, opened_with = (flags & ~O_ACCMODE) | O_WRONLY, options, created);
    if (fd < 0) return f;
    auto give_up = [&f, fd, &created](int error) {
        ::close(fd);
        if (created) ::unlink(f.host_path_.c_str());
        errno = error;
        return std::move(f);
    };

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writes && (st.st_mode & S_IWUSR) == 0))
        return give_up(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    // Only the status flags count here (O_APPEND, O_NONBLOCK): the rest are ignored.
    if (::fcntl(fd, F_SETFL, opened_with & ~O_NONBLOCK) != 0) return give_up(errno);
    auto held = std::make_shared<sharing_hold>();
    if (!take_sharing(fd, f.host_path_, st, sharing_request(options, writes, opened_with), held->directories,
                      f.refusal_note_))
        return give_up(EACCES);
    if (options.truncate) {
        if (fault_wanted(file_op::truncate, f.host_path_)) return give_up(EIO);
        if (::ftruncate(fd, 0) != 0) return give_up(errno);
    }
    f.fd_ = fd;
    f.text_ = options.text;
    f.held_ = std::move(held);
    return f;
}

std::int64_t file::read_raw(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd_, bytes + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (got > 0) break;  // what came before the error is delivered; the error comes next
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
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t file::write_guarded(const void* buffer, std::size_t count)
{
    if (fd_ < 0 || fault_wanted(file_op::lock, host_path_)) return -1;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return -1;
    const share::write_guard guard(fd_, at, static_cast<std::int64_t>(count));
    if (!guard.ok()) {
        errno = EACCES;
        return -1;
    }
    return write(buffer, count);
}

std::int64_t file::seek_set(std::int64_t offset)
{
    if (fd_ < 0 || fault_wanted(file_op::seek, host_path_)) return -1;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
}

std::int64_t file::seek_current(std::int64_t offset)
{
    if (fd_ < 0 || fault_wanted(file_op::seek, host_path_)) return -1;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_CUR);
}

std::int64_t file::length()
{
    if (fd_ < 0 || fault_wanted(file_op::stat, host_path_)) return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

file_identity file::identity() const
{
    file_identity id;
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.number = static_cast<std::uint64_t>(st.st_ino);
    id.known = true;
    return id;
}

bool file::sync()
{
    if (fd_ < 0 || fault_wanted(file_op::sync, host_path_)) return false;
    return ::fsync(fd_) == 0;
}

bool file::close()
{
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    const bool faulted = fault_wanted(file_op::close, host_path_);
    const bool closed = ::close(fd) == 0 && !faulted;
    held_.reset();  // the board's lock folders go after the file is closed
    return closed;
}

bool file::take_owner_and_mode_of(std::string_view dos_path)
{
    std::string host;
    struct stat theirs {};
    struct stat mine {};
    if (fd_ < 0 || !resolve_path(dos_path, host) || ::stat(host.c_str(), &theirs) != 0 || ::fstat(fd_, &mine) != 0)
        return false;
    if (theirs.st_uid != mine.st_uid || theirs.st_gid != mine.st_gid) {
        const uid_t owner = theirs.st_uid != mine.st_uid ? theirs.st_uid : static_cast<uid_t>(-1);
        const gid_t group = theirs.st_gid != mine.st_gid ? theirs.st_gid : static_cast<gid_t>(-1);
        if (::fchown(fd_, owner, group) != 0) return false;
    }
    return ::fchmod(fd_, (theirs.st_mode & 07777) | S_IWUSR) == 0;
}

bool remove_file(std::string_view dos_path)
{
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    if (fault_wanted(file_op::remove, host)) return fail_with(EIO);
    if (exists_read_only(host) || !share::may_remove_or_rename(host)) return fail_with(EACCES);
    return ::unlink(host.c_str()) == 0;
}

bool rename_file(std::string_view from_dos_path, std::string_view to_dos_path)
{
    std::string from;
    std::string to;
    if (!resolve_path(from_dos_path, from) || !resolve_path(to_dos_path, to)) return false;
    if (fault_wanted(file_op::rename, to)) return fail_with(EIO);
    if (exists_read_only(to) || exists_as_no_file(to) || !share::may_remove_or_rename(from) ||
        !share::may_remove_or_rename(to))
        return fail_with(EACCES);
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool make_folder(std::string_view dos_path)
{
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    if (::mkdir(host.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    return fail_with(ENOTDIR);  // a file of that name is in the way
}

bool folder_entries(std::string_view dos_path, std::vector<std::string>& names)
{
    names.clear();
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    std::unique_ptr<DIR, dir_closer> d(opendir(host.c_str()));
    if (!d) return false;
    while (const dirent* entry = readdir(d.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return true;
}

void host::remove_now(const char* host_path) { ::unlink(host_path); }

bool is_read_only(std::string_view dos_path)
{
    std::string host;
    return resolve_path(dos_path, host) && exists_read_only(host);
}

bool real_path(std::string_view dos_path, std::string& host_path)
{
    host_path.clear();
    std::string host;
    if (!resolve_path(dos_path, host)) return false;
    if (!link_may_be_followed(host)) return fail_with(EACCES);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(host.c_str(), nullptr), &std::free);
    if (!real) return false;
    host_path = real.get();
    return true;
}

void folder_lock::release()
{
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));  // the flock goes with the descriptor
    handle_ = -1;
}

folder_lock folder_lock::take(std::string_view dos_path, unsigned wait_ms)
{
    folder_lock lock;
    std::string host;
    if (!resolve_path(dos_path, host)) return lock;
    const std::size_t slash = host.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lock;
    // A folder's flock is ours alone: the board's emulators lock files.
    if (share::flock_within(fd, LOCK_EX, wait_ms)) lock.handle_ = fd;
    else ::close(fd);
    return lock;
}

}  // namespace platform
