// Plays the board's emulator for the sharing tests: opens a file the way
// DOSBox-X or dosemu2 shares it with the host, holds it until its standard
// input ends, and says whether the open was allowed.
//
//   emulator_side dosbox FILE XY
//       DOSBox-X's open with the mode of INT 21h AH=3Dh in hex (X the
//       sharing mode: 0 compatibility, 1 deny all, 2 deny write, 3 deny
//       read, 4 deny none; Y the access: 0 read, 1 write, 2 both), decided
//       and held as DOSBox-X does it on the host (see dosbox_open below).
//   emulator_side dosbox-open FILE XY
//       exit 0 when DOSBox-X would let that open in now.
//   emulator_side dosemu2 FILE compat|denynone|denywrite|denyread|exclusive R|W|RW
//       dosemu2's open: decided under dosemu2_ex/<N> from what others hold
//       in dosemu2_sh, by the table measured with the real one; then the
//       dosemu2_sh folders of the open held.
//   emulator_side dosemu2-io FILE
//       exit 0 when dosemu2 could take its whole-file flock around a read now.
//   emulator_side record-lock FILE OFFSET LENGTH
//       a record lock (write) on those bytes, held.
//
// Prints "held" when it holds something, "refused" when the open was
// refused (exit 1). Written from the emulators' published behaviour.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr off_t dosbox_byte = 0x100000000LL;

void wait_for_end_of_input()
{
    std::puts("held");
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {}
}

int refused()
{
    std::puts("refused");
    return 1;
}

struct flock range(short type, off_t start, off_t length)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return l;
}

// --- DOSBox-X -------------------------------------------------------------------
//
// As measured against a real DOSBox-X: its sharing lives in one classic
// lock on the byte 0x100000000, tested and taken without waiting.
//
//   first, by access   read: refused by a write lock; read and write:
//                      refused by any lock; write only: no test
//   then, by sharing   compatibility, deny write: refused by a write lock;
//                      deny read: refused by a read lock (a write lock
//                      found instead lets it in); deny all: by any lock;
//                      deny none: no test
//   lock it takes      deny all: read lock for read, else write lock;
//                      deny write: read lock unless write-only;
//                      deny read: write lock unless read-only; else none

// The type of the lock another process holds on the byte that conflicts with
// a lock of type, or F_UNLCK.
short lock_found(int fd, short type)
{
    struct flock l = range(type, dosbox_byte, 1);
    if (fcntl(fd, F_GETLK, &l) != 0) return F_WRLCK;
    return l.l_type;
}

// Decides DOSBox-X's open of fd with the mode byte; takes its lock when let in.
bool dosbox_open(int fd, unsigned mode, bool hold)
{
    const unsigned sharing = mode >> 4;
    const unsigned access = mode & 0xF;
    const short any = lock_found(fd, F_WRLCK);
    const short write_lock = lock_found(fd, F_RDLCK);
    if (access == 0 && write_lock != F_UNLCK) return false;
    if (access == 2 && any != F_UNLCK) return false;
    switch (sharing) {
    case 0:
    case 2:
        if (write_lock != F_UNLCK) return false;
        break;
    case 3:
        if (any == F_RDLCK) return false;
        break;
    case 1:
        if (any != F_UNLCK) return false;
        break;
    default: break;
    }
    short take = F_UNLCK;
    if (sharing == 1) take = access == 0 ? F_RDLCK : F_WRLCK;
    if (sharing == 2 && access != 1) take = F_RDLCK;
    if (sharing == 3 && access != 0) take = F_WRLCK;
    if (hold && take != F_UNLCK) {
        struct flock l = range(take, dosbox_byte, 1);
        fcntl(fd, F_SETLK, &l);  // as DOSBox-X: a failure is ignored
    }
    return true;
}

// --- dosemu2 lock folders -----------------------------------------------------

// Where the programs look for it too: SYSOPKIT_DOSEMU2_TMP stands for /tmp.
std::string base()
{
    const char* folder = std::getenv("SYSOPKIT_DOSEMU2_TMP");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/dosemu2_" + std::to_string(getuid());
}

struct lock_folder {
    std::string path;
    std::string own_file;
    int file_fd = -1;
    int dir_fd = -1;
    ~lock_folder()
    {
        if (!own_file.empty()) unlink(own_file.c_str());
        if (dir_fd >= 0) close(dir_fd);
        if (!path.empty()) rmdir(path.c_str());
        if (file_fd >= 0) close(file_fd);
    }
};

std::unique_ptr<lock_folder> take(const std::string& name, bool exclusive)
{
    auto f = std::make_unique<lock_folder>();
    mkdir((base() + "/" + name.substr(0, name.find('/'))).c_str(), 0700);
    std::string temporary = base() + "/emuXXXXXX";
    if (!mkdtemp(temporary.data())) return nullptr;
    std::string lck = temporary + "/LCK.." + std::to_string(getpid()) + "_XXXXXX";
    f->file_fd = mkstemp(lck.data());
    flock(f->file_fd, LOCK_EX);
    const std::string leaf = lck.substr(lck.rfind('/') + 1);
    f->path = base() + "/" + name;
    if (rename(temporary.c_str(), f->path.c_str()) == 0) {
        f->own_file = f->path + "/" + leaf;
    } else {
        f->own_file = f->path + "/" + leaf;
        rename(lck.c_str(), f->own_file.c_str());
        rmdir(temporary.c_str());
    }
    f->dir_fd = open(f->path.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 50; ++i) {
        if (flock(f->dir_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return f;
        usleep(1000);
    }
    return nullptr;
}

bool held(const std::string& name)
{
    const int fd = open((base() + "/" + name).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return taken;
}

// --- dosemu2's decisions -------------------------------------------------------
//
// As measured with the real dosemu2 (2.0pre9 with the fdpp kernel), one
// INT 21h AH=3Dh open mode a row, numbered sharing mode then access ("00"
// compatibility read ... "42" deny none read-write).

// clang-format off
const char* const dos_modes[] = {"00", "01", "02", "10", "11", "12", "20", "21",
                                 "22", "30", "31", "32", "40", "41", "42"};

// The folders one open of the mode holds beside the one named after the file.
const char* const folders_held[] = {
    ".compat .R",        ".compat .W",        ".compat .R .W",
    ".noncompat .denyR .denyW .R", ".noncompat .denyR .denyW .W", ".noncompat .denyR .denyW .R .W",
    ".noncompat .denyW .R", ".noncompat .denyW .W", ".noncompat .denyW .R .W",
    ".noncompat .denyR .R", ".noncompat .denyR .W", ".noncompat .denyR .R .W",
    ".noncompat .R",     ".noncompat .W",     ".noncompat .R .W",
};

// A second dosemu2's open (column, in the order of dos_modes) beside one that
// holds the file in the row's mode: y let in, m let in holding only the
// folder named after the file, n refused.
const char* const beside_held[] = {
    "yyynnnmnnnnnmnn", "yyynnnnnnnnnnnn", "yyynnnnnnnnnnnn",  // 00 01 02
    "nnnnnnnnnnnnnnn", "nnnnnnnnnnnnnnn", "nnnnnnnnnnnnnnn",  // 10 11 12
    "mnnnnnynnnnnynn", "nnnnnnnnnynnynn", "nnnnnnnnnnnnynn",  // 20 21 22
    "nnnnnnnynnnnnyn", "nnnnnnnnnnynnyn", "nnnnnnnnnnnnnyn",  // 30 31 32
    "mnnnnnyyynnnyyy", "nnnnnnnnnyyyyyy", "nnnnnnnnnnnnyyy",  // 40 41 42
};
// clang-format on

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The mode whose folders are exactly those others hold now: opens that are
// let in beside each other together hold the folders of one mode. -1 when
// they hold none (or only the folders named after the file); -2 when what
// they hold is no mode's.
int mode_held_by_others(const std::string& n)
{
    std::vector<std::string> held_now;
    for (const char* suffix : {".compat", ".noncompat", ".denyR", ".denyW", ".R", ".W"})
        if (held("dosemu2_sh/" + n + suffix)) held_now.push_back(suffix);
    if (held_now.empty()) return -1;
    for (int mode = 0; mode < 15; ++mode) {
        std::vector<std::string> of_mode = words(folders_held[mode]);
        if (std::is_permutation(of_mode.begin(), of_mode.end(), held_now.begin(), held_now.end())) return mode;
    }
    return -2;
}

int dosemu2_open(const char* file, const std::string& sharing, const std::string& access)
{
    char real[PATH_MAX];
    if (!realpath(file, real)) return refused();
    std::string n = real;
    for (char& c : n)
        if (c == '/') c = '\\';
    mkdir(base().c_str(), 0700);
    static const char* const sharing_words[] = {"compat", "exclusive", "denywrite", "denyread", "denynone"};
    static const char* const access_words[] = {"R", "W", "RW"};
    int mode = -1;
    for (int s = 0; s < 5; ++s)
        for (int a = 0; a < 3; ++a)
            if (sharing == sharing_words[s] && access == access_words[a]) mode = s * 3 + a;
    if (mode < 0) return 2;
    std::vector<std::unique_ptr<lock_folder>> holding;
    {
        auto deciding = take("dosemu2_ex/" + n, true);
        if (!deciding) return refused();
        const int others = mode_held_by_others(n);
        const char verdict = others == -1 ? 'y' : others == -2 ? 'n' : beside_held[others][mode];
        if (verdict == 'n') return refused();
        std::vector<std::string> folders = {""};
        if (verdict == 'y')
            for (const std::string& suffix : words(folders_held[mode])) folders.push_back(suffix);
        for (const auto& suffix : folders) {
            auto f = take("dosemu2_sh/" + n + suffix, false);
            if (!f) return refused();
            holding.push_back(std::move(f));
        }
    }
    wait_for_end_of_input();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string what = argv[1];
    const char* file = argv[2];
    if ((what == "dosbox" || what == "dosbox-open") && argc == 4) {
        const int fd = open(file, O_RDWR);
        if (fd < 0) return 2;
        const bool hold = what == "dosbox";
        if (!dosbox_open(fd, static_cast<unsigned>(std::strtoul(argv[3], nullptr, 16)), hold)) return refused();
        if (hold) wait_for_end_of_input();
        return 0;
    }
    if (what == "dosemu2" && argc == 5) return dosemu2_open(file, argv[3], argv[4]);
    if (what == "dosemu2-io") {
        const int fd = open(file, O_RDONLY);
        if (fd < 0) return 2;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refused();
        flock(fd, LOCK_UN);
        return 0;
    }
    if (what == "record-lock" && argc == 5) {
        const int fd = open(file, O_RDWR);
        struct flock l = range(F_WRLCK, std::atoll(argv[3]), std::atoll(argv[4]));
        if (fd < 0 || fcntl(fd, F_SETLK, &l) != 0) return refused();
        wait_for_end_of_input();
        return 0;
    }
    return 2;
}
