#include "platform/share.h"

#include "platform/fault.h"
#include "platform/signals.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::share {

namespace {

// How long an open waits for the board's brief locks to go (dosemu2 holds
// its whole-file flock only around a single read or write).
constexpr unsigned brief_wait_ms = 25;

bool flock_briefly(int fd, int operation) { return flock_within(fd, operation, brief_wait_ms); }

bool can_read(const request& r) { return r.descriptor_access != O_WRONLY; }
bool can_write(const request& r) { return r.descriptor_access != O_RDONLY; }

// The effective user, which none of the programs changes while it runs.
uid_t effective_user()
{
    static const uid_t user = ::geteuid();
    return user;
}

#ifdef F_OFD_SETLK
struct flock byte_range(short type, std::int64_t offset, std::int64_t length)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(offset);
    l.l_len = static_cast<off_t>(length);
    l.l_pid = 0;
    return l;
}

// Whether another party's lock on the range conflicts with a lock of type.
bool range_taken(int fd, short type, std::int64_t offset, std::int64_t length)
{
    struct flock l = byte_range(type, offset, length);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return true;
    return l.l_type != F_UNLCK;
}

bool lock_range(int fd, short type, std::int64_t offset, std::int64_t length)
{
    struct flock l = byte_range(type, offset, length);
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}
#endif

bool denies_read(sharing s) { return s == sharing::deny_read || s == sharing::deny_read_write; }

// --- dosemu2 -------------------------------------------------------------

// The folder of dosemu2's per-user lock bases: /tmp, where dosemu2 keeps
// them, unless SYSOPKIT_DOSEMU2_TMP names another one.
std::string dosemu2_base(uid_t uid)
{
    static const bool no_dosemu2 = [] {
        const char* said = std::getenv(dosemu2_variable);
        return said != nullptr && (std::strcmp(said, "no") == 0 || std::strcmp(said, "NO") == 0);
    }();
    if (no_dosemu2) return {};
    const char* folder = std::getenv(dosemu2_tmp_variable);
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/dosemu2_" + std::to_string(uid);
}

bool is_directory(const std::string& path, struct stat* out = nullptr)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (out) *out = st;
    return true;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The lock folders held right now, in plain memory, so that a signal that
// ends the process can still take our LCK.. files and empty folders away.
constexpr int most_held = 64;
struct held_entry {
    char lock_file[PATH_MAX];
    char path[PATH_MAX];
};
held_entry held_now[most_held];
volatile std::sig_atomic_t held_in_use[most_held] = {};

void release_all_on_signal()
{
    for (int i = 0; i < most_held; ++i) {
        if (!held_in_use[i]) continue;
        ::unlink(held_now[i].lock_file);
        ::rmdir(held_now[i].path);
    }
}

int remember(const std::string& lock_file, const std::string& path)
{
    if (lock_file.size() >= PATH_MAX || path.size() >= PATH_MAX) return -1;
    run_on_fatal_signal(release_all_on_signal);
    for (int i = 0; i < most_held; ++i) {
        if (held_in_use[i]) continue;
        std::memcpy(held_now[i].lock_file, lock_file.c_str(), lock_file.size() + 1);
        std::memcpy(held_now[i].path, path.c_str(), path.size() + 1);
        held_in_use[i] = 1;
        return i;
    }
    return -1;
}

void forget(int slot)
{
    if (slot >= 0) held_in_use[slot] = 0;
}

}  // namespace

namespace {

// While it lives, a signal that would end the run waits: a lock folder is
// taken or let go whole, and the cleanup on a signal always finds what the
// run made written down (a kill in between left a folder behind).
class signals_held {
public:
    signals_held()
    {
        sigset_t all;
        sigfillset(&all);
        // A fault of the program itself is never held.
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, fault);
        held_ = ::sigprocmask(SIG_BLOCK, &all, &before_) == 0;
    }
    ~signals_held()
    {
        if (held_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t before_{};
    bool held_ = false;
};

}  // namespace

struct held_directories::directory {
    std::string path;
    std::string lock_file;
    int lock_fd = -1;
    int dir_fd = -1;
    int slot = -1;  // in held_now

    directory() = default;
    directory(const directory&) = delete;
    directory& operator=(const directory&) = delete;
    // Released as dosemu2 releases one: the own LCK.. file goes, then the
    // folder, if nobody else's file is left in it.
    ~directory()
    {
        const signals_held held;
        forget(slot);
        if (!lock_file.empty()) ::unlink(lock_file.c_str());
        if (dir_fd >= 0) ::close(dir_fd);
        if (!path.empty()) ::rmdir(path.c_str());
        if (lock_fd >= 0) ::close(lock_fd);
    }
};

held_directories::held_directories() = default;
held_directories::~held_directories() = default;

namespace {

// A half-made folder (tmpXXXXXX) lives for microseconds while a run takes a
// lock folder; one this old was left by a run that was killed.
constexpr std::time_t half_made_stale_seconds = 2;

enum class flock_state { missing, free, held };

// Whether somebody holds a flock on the file or folder at path now.
flock_state flock_state_of(const std::string& path, int open_flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | open_flags);
    if (fd < 0) return flock_state::missing;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free ? flock_state::free : flock_state::held;
}

// An LCK.. file whose flock can be had belongs to no run that is alive.
bool lock_file_is_stale(const std::string& path)
{
    return flock_state_of(path, O_NOFOLLOW | O_NONBLOCK) == flock_state::free;
}

// The full paths of the entries of folder whose names start with prefix.
std::vector<std::string> entries_starting(const std::string& folder, const char* prefix)
{
    struct dir_closer {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::vector<std::string> found;
    std::unique_ptr<DIR, dir_closer> d(opendir(folder.c_str()));
    if (!d) return found;
    while (const dirent* entry = readdir(d.get()))
        if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0)
            found.push_back(folder + "/" + entry->d_name);
    return found;
}

bool old_enough(const struct stat& st) { return std::time(nullptr) - st.st_mtime >= half_made_stale_seconds; }

// Whether the name is one dosemu2 and our runs give a lock folder's file:
// LCK.. then a process number and "_". Other LCK.. files (a serial port's
// LCK..ttyS0) are never ours to remove.
bool is_run_lock_file_name(const std::string& path)
{
    const std::string name = base_name(path);
    std::size_t at = std::strlen("LCK..");
    const std::size_t digits_from = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    return at > digits_from && at < name.size() && name[at] == '_';
}

// A folder of the lock base itself, never a link to one elsewhere.
bool is_real_folder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the LCK.. files in folder that their owners left behind; in a
// half-made folder only those old enough, since a live run makes its file
// there a moment before it locks it.
void remove_stale_lock_files(const std::string& folder, bool half_made)
{
    if (!is_real_folder(folder)) return;
    for (const std::string& path : entries_starting(folder, "LCK..")) {
        struct stat st {};
        if (!is_run_lock_file_name(path)) continue;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (half_made && !old_enough(st))) continue;
        if (lock_file_is_stale(path)) ::unlink(path.c_str());
    }
}

// Once a run: the half-made folders that killed runs left in the base go,
// with their stale LCK.. files.
void sweep_half_made_folders(const std::string& base)
{
    static bool swept = false;
    if (swept) return;
    swept = true;
    for (const std::string& folder : entries_starting(base, "tmp")) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !old_enough(st)) continue;
        remove_stale_lock_files(folder, true);
        ::rmdir(folder.c_str());  // only when nothing of a live run is in it
    }
}

// Moves the remembered slot to new paths: the new one is filled before the
// old one is let go, so that a signal always finds whole paths.
int remember_instead(int slot, const std::string& lock_file, const std::string& path)
{
    const int moved = remember(lock_file, path);
    forget(slot);
    return moved;
}

// Takes the lock directory base/name, exclusively or shared.
std::unique_ptr<held_directories::directory> take_directory(const std::string& base, const std::string& name,
                                                            bool exclusive)
{
    const signals_held held;
    auto d = std::make_unique<held_directories::directory>();
    sweep_half_made_folders(base);
    const std::string parent = base + "/" + name.substr(0, name.find('/'));
    // The parent folder is made whenever it is not there: a dosemu2 that
    // ends takes its empty folders away (dosemu2_ex between two opens of
    // ours), and makes them again as it needs them. What a run repeats for
    // every open of the same file (TWINSCAN opens its report once an entry)
    // is done once: the target's stale LCK.. files are cleared the first
    // time only.
    ::mkdir(parent.c_str(), 0700);
    const std::string target = base + "/" + name;
    if (fault_wanted(file_op::lock, target)) return nullptr;
    // Nothing in the lock base is followed through a link: a lock folder
    // that is one (or anything but a folder) cannot be taken, and the open
    // is refused rather than files elsewhere touched.
    struct stat target_st {};
    if (!is_real_folder(parent) || (::lstat(target.c_str(), &target_st) == 0 && !S_ISDIR(target_st.st_mode)))
        return nullptr;
    static std::set<std::string> targets_cleared;
    if (targets_cleared.insert(target).second) remove_stale_lock_files(target, false);
    std::string temporary = base + "/tmpXXXXXX";
    if (::mkdtemp(temporary.data()) == nullptr) return nullptr;
    // From here on a signal that ends the run takes the half-made folder away.
    int slot = remember("", temporary);
    std::string lock_file = temporary + "/LCK.." + std::to_string(::getpid()) + "_XXXXXX";
    d->lock_fd = ::mkstemp(lock_file.data());
    if (d->lock_fd >= 0) slot = remember_instead(slot, lock_file, temporary);
    if (d->lock_fd < 0 || ::flock(d->lock_fd, LOCK_EX | LOCK_NB) != 0) {
        if (d->lock_fd >= 0) ::unlink(lock_file.c_str());
        ::rmdir(temporary.c_str());
        forget(slot);
        return nullptr;
    }
    bool moved_in = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!moved_in && errno == ENOENT) {
        // Somebody took the parent folder away since: make it again.
        ::mkdir(parent.c_str(), 0700);
        moved_in = ::rename(temporary.c_str(), target.c_str()) == 0;
    }
    if (moved_in) {
        d->lock_file = target + "/" + base_name(lock_file);
        slot = remember_instead(slot, d->lock_file, target);
    } else {
        // The directory is there already: only the file moves in.
        const std::string moved = target + "/" + base_name(lock_file);
        const bool in_place = ::rename(lock_file.c_str(), moved.c_str()) == 0;
        if (!in_place) ::unlink(lock_file.c_str());
        ::rmdir(temporary.c_str());
        if (!in_place) {
            forget(slot);
            return nullptr;
        }
        d->lock_file = moved;
        slot = remember_instead(slot, d->lock_file, target);
    }
    d->path = target;
    d->slot = slot;
    d->dir_fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d->dir_fd < 0 || !flock_briefly(d->dir_fd, exclusive ? LOCK_EX : LOCK_SH)) return nullptr;
    return d;
}

// Whether another open holds the lock directory base/name.
bool held_by_others(const std::string& base, const std::string& name)
{
    return flock_state_of(base + "/" + name, O_DIRECTORY | O_NOFOLLOW) == flock_state::held;
}

// dosemu2's name of a file's lock folders: its real path with every / as \.
// Empty when the file does not exist. The last few names are remembered,
// with the file they were worked out for, since a run opens the same files
// again and again.
std::string lock_name(const std::string& host_path, const struct stat& file_st)
{
    struct remembered {
        std::string host_path;
        dev_t device;
        ino_t inode;
        std::string name;
    };
    static std::vector<remembered> names;
    for (const remembered& r : names)
        if (r.host_path == host_path && r.device == file_st.st_dev && r.inode == file_st.st_ino) return r.name;
    char real[PATH_MAX];
    if (::realpath(host_path.c_str(), real) == nullptr) return {};
    std::string n = real;
    for (char& c : n)
        if (c == '/') c = '\\';
    if (names.size() >= 8) names.erase(names.begin());
    names.push_back({host_path, file_st.st_dev, file_st.st_ino, n});
    return n;
}

// --- dosemu2's sharing rule ------------------------------------------------
//
// An open under dosemu2 holds, beside the folder named after the file (its
// open mark), one folder a property: the kind of open (.compat for
// compatibility, .noncompat for any sharing mode), what it denies (.denyR,
// .denyW) and what it does (.R, .W). Whether a new open is let in depends
// only on which of these others hold; a refused read-only open is in two
// cases let in anyway, holding nothing but the open mark.

using marks = unsigned;
constexpr marks compat = 1U << 0, noncompat = 1U << 1, deny_r = 1U << 2, deny_w = 1U << 3, rd = 1U << 4, wr = 1U << 5;

struct mark_folder {
    marks bit;
    const char* suffix;
};
constexpr mark_folder mark_folders[] = {
    {compat, ".compat"}, {noncompat, ".noncompat"}, {deny_r, ".denyR"}, {deny_w, ".denyW"}, {rd, ".R"}, {wr, ".W"}};

struct dosemu2_rule {
    const char* mode;        // the DOS open: sharing mode, then access
    marks holds;             // what the open holds once let in
    marks refused_by;        // any of these held by others refuses it
    marks mark_only_needs;   // refused, it is let in with the open mark only
    marks mark_only_unless;  //   when all of these are held and none of those
};

// One row a DOS open mode of INT 21h AH=3Dh (sharing mode 0 compatibility,
// 1 deny all, 2 deny write, 3 deny read, 4 deny none; access 0 read,
// 1 write, 2 both), as two dosemu2 processes decide between them.
// clang-format off
constexpr dosemu2_rule dosemu2_rules[] = {
    // mode  holds                                  refused by                             mark only
    {"00", compat | rd,                             noncompat,                             noncompat, deny_r | wr},
    {"01", compat | wr,                             noncompat,                             0, 0},
    {"02", compat | rd | wr,                        noncompat,                             0, 0},
    {"10", noncompat | deny_r | deny_w | rd,        compat | deny_r | rd | wr,             0, 0},
    {"11", noncompat | deny_r | deny_w | wr,        compat | deny_w | rd | wr,             0, 0},
    {"12", noncompat | deny_r | deny_w | rd | wr,   compat | deny_r | deny_w | rd | wr,    0, 0},
    {"20", noncompat | deny_w | rd,                 compat | deny_r | wr,                  compat, wr},
    {"21", noncompat | deny_w | wr,                 compat | deny_w | wr,                  0, 0},
    {"22", noncompat | deny_w | rd | wr,            compat | deny_r | deny_w | wr,         0, 0},
    {"30", noncompat | deny_r | rd,                 compat | deny_r | rd,                  0, 0},
    {"31", noncompat | deny_r | wr,                 compat | deny_w | rd,                  0, 0},
    {"32", noncompat | deny_r | rd | wr,            compat | deny_r | deny_w | rd,         0, 0},
    {"40", noncompat | rd,                          compat | deny_r,                       compat, wr},
    {"41", noncompat | wr,                          compat | deny_w,                       0, 0},
    {"42", noncompat | rd | wr,                     compat | deny_r | deny_w,              0, 0},
};
// clang-format on

// The row of the DOS open that an open of ours stands for.
const dosemu2_rule& dosemu2_rule_for(const request& r)
{
    int dos_sharing = 0;
    switch (r.sharing) {
    case sharing::compatibility: dos_sharing = 0; break;
    case sharing::deny_read_write: dos_sharing = 1; break;
    case sharing::deny_read: dos_sharing = 3; break;
    case sharing::deny_none: dos_sharing = 4; break;
    }
    const int dos_access = r.reads && r.writes ? 2 : r.writes ? 1 : 0;
    return dosemu2_rules[dos_sharing * 3 + dos_access];
}

constexpr bool rows_in_mode_order()
{
    for (int i = 0; i < static_cast<int>(std::size(dosemu2_rules)); ++i)
        if (dosemu2_rules[i].mode[0] - '0' != i / 3 || dosemu2_rules[i].mode[1] - '0' != i % 3) return false;
    return true;
}
static_assert(rows_in_mode_order(), "dosemu2_rule_for reads a row by its mode's number");

// The lock base this run uses, or empty when no dosemu2 of ours has run;
// false (and note says why) when the file or base is another user's.
bool own_lock_base(const std::string& host_path, const struct stat& file_st, std::string& base, std::string& note)
{
    const uid_t me = effective_user();
    // Root must not make lock folders that a user's emulator cannot remove.
    if (me == 0 && file_st.st_uid != 0 && is_directory(dosemu2_base(file_st.st_uid))) {
        note = host_path + " belongs to the dosemu2 board of user " + std::to_string(file_st.st_uid) +
               "; run this program as that user.";
        return false;
    }
    base = dosemu2_base(me);
    struct stat base_st {};
    if (!is_directory(base, &base_st)) {
        base.clear();
        return true;
    }
    if (base_st.st_uid != me) {
        note = base + " belongs to another user; its lock folders are left alone.";
        return false;
    }
    return true;
}

// The folders the open holds by the rule, as others hold theirs now: the
// open mark and its properties, the mark alone, or none (refused).
bool folders_to_hold(const std::string& base, const std::string& n, const request& r,
                     std::vector<std::string>& suffixes)
{
    const dosemu2_rule& rule = dosemu2_rule_for(r);
    marks held_now = 0;
    for (const mark_folder& m : mark_folders)
        if (held_by_others(base, "dosemu2_sh/" + n + m.suffix)) held_now |= m.bit;
    const bool let_in = (held_now & rule.refused_by) == 0;
    const bool mark_only = !let_in && rule.mark_only_needs != 0 &&
                           (held_now & rule.mark_only_needs) == rule.mark_only_needs &&
                           (held_now & rule.mark_only_unless) == 0;
    if (!let_in && !mark_only) return false;
    suffixes = {""};
    for (const mark_folder& m : mark_folders)
        if (!mark_only && (rule.holds & m.bit) != 0) suffixes.push_back(m.suffix);
    return true;
}

bool take_dosemu2(const std::string& host_path, const struct stat& file_st, const request& r, held_directories& held,
                  std::string& note)
{
    std::string base;
    if (!own_lock_base(host_path, file_st, base, note)) return false;
    if (base.empty()) return true;  // no dosemu2 of ours has run
    const std::string n = lock_name(host_path, file_st);
    if (n.empty()) return false;

    // The decision and the taking are one step to every other open.
    const auto deciding = take_directory(base, "dosemu2_ex/" + n, true);
    std::vector<std::string> suffixes;
    if (!deciding || !folders_to_hold(base, n, r, suffixes)) return false;
    for (const std::string& suffix : suffixes) {
        auto d = take_directory(base, "dosemu2_sh/" + n + suffix, false);
        if (!d) {
            held.directories.clear();
            return false;
        }
        held.directories.push_back(std::move(d));
    }
    return true;
}

}  // namespace

}  // namespace platform::share

platform::dosemu2_lock_base platform::dosemu2_lock_base_state()
{
    dosemu2_lock_base state;
    state.folder = share::dosemu2_base(share::effective_user());
    state.looked_for = !state.folder.empty();
    state.present = state.looked_for && share::is_directory(state.folder);
    return state;
}

namespace platform::share {

bool may_remove_or_rename(const std::string& host_path)
{
    const std::string base = dosemu2_base(effective_user());
    if (!is_directory(base)) return true;
    struct stat file_st {};
    if (::stat(host_path.c_str(), &file_st) != 0) return true;
    const std::string n = lock_name(host_path, file_st);
    if (n.empty() || !held_by_others(base, "dosemu2_sh/" + n)) return true;
    errno = EACCES;
    return false;
}

bool flock_within(int fd, int operation, unsigned wait_ms)
{
    constexpr unsigned step_ms = 1;
    for (unsigned waited = 0;; waited += step_ms) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait_ms) return false;
        timespec step{0, static_cast<long>(step_ms) * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

bool take(int fd, const std::string& host_path, const struct stat& file, const request& r, held_directories& held,
          std::string& note)
{
    if (fault_wanted(file_op::lock, host_path)) {
        errno = EACCES;
        return false;
    }
    const bool exclusive = denies_read(r.sharing);
    // A host program that holds the whole file with flock is respected; the
    // board's own brief flock around a read or write is waited out.
    if (!flock_briefly(fd, exclusive ? LOCK_EX : LOCK_SH)) {
        errno = EACCES;
        return false;
    }
#ifdef F_OFD_SETLK
    ::flock(fd, LOCK_UN);
    // Our own lock, on a byte no data reaches, for as long as the file is open.
    const short own = exclusive ? (can_write(r) ? F_WRLCK : F_RDLCK) : (can_read(r) ? F_RDLCK : F_WRLCK);
    if (!lock_range(fd, own, own_lock_offset, 1)) {
        errno = EACCES;
        return false;
    }
    // DOSBox-X: its lock byte must allow our access; a deny-read open of
    // ours locks it for writing in turn.
    if (range_taken(fd, r.writes ? F_WRLCK : F_RDLCK, dosbox_lock_offset, 1) ||
        (exclusive && !lock_range(fd, can_write(r) ? F_WRLCK : F_RDLCK, dosbox_lock_offset, 1))) {
        errno = EACCES;
        return false;
    }
#endif
    // Without open-file-description locks the flock stays held instead.
    if (!take_dosemu2(host_path, file, r, held, note)) {
        errno = EACCES;
        return false;
    }
    return true;
}

void let_go(int fd)
{
#ifdef F_OFD_SETLK
    lock_range(fd, F_UNLCK, own_lock_offset, 1);
    lock_range(fd, F_UNLCK, dosbox_lock_offset, 1);
#endif
    ::flock(fd, LOCK_UN);
}

write_guard::write_guard(int fd, std::int64_t offset, std::int64_t length) : fd_(fd)
{
#ifdef F_OFD_SETLK
    // The board's emulator reads and writes under this very lock, so our
    // record write is whole to it; a record lock of another party on the
    // bytes means the record is in use.
    locked_ = flock_briefly(fd, LOCK_EX);
    ok_ = locked_ && !range_taken(fd, F_WRLCK, offset, length);
#else
    (void)offset;
    (void)length;
    ok_ = true;  // the whole-file flock of the open already keeps others out
#endif
}

write_guard::~write_guard()
{
    if (locked_) ::flock(fd_, LOCK_UN);
}

}  // namespace platform::share
