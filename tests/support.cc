/*
 * Test helpers for scratch folders, fixture user records, captured in-process runs, CR LF text,
 * and the skip checks and start options for DOSBox-X, dosemu2, wine and emulated builds. A skip
 * check returns an empty string when the test can run, or else the reason it cannot. Two static
 * objects at namespace scope set environment variables while the test binary starts up, before any
 * test runs, so every program a test launches inherits them. One points SYSOPKIT_DOSEMU2_TMP at a
 * private scratch folder and the other sets SYSOPKIT_SHARING_WAIT_MS to 0.
 */
#include "tests/support.h"

#include "common/bytes.h"
#include "platform/ascii.h"
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef SYSOPKIT_BIN_DIR
#error "SYSOPKIT_BIN_DIR must name the folder of the built programs"
#endif

namespace testing_support {

namespace fs = std::filesystem;

// Makes up to 100 random names under the system temp folder and keeps the first that
// create_directory makes anew; a name that already exists returns false, so it just costs another
// try. The engine is static, so it is seeded once per process and shared by every temp_dir.
temp_dir::temp_dir()
{
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "sysopkit-test-" + std::to_string(random() % 1000000000000ULL);
        const fs::path candidate = fs::temp_directory_path() / name;
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no scratch folder could be made");
}

// Every filesystem call takes an error_code, so the destructor never throws, even when the folder
// is already gone.
temp_dir::~temp_dir()
{
    std::error_code ignored;
    // Read-only files and folders left by a test must not block the cleanup.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

// Replaces any existing content; a failure to open or to write leaves the stream failed and is
// reported as an exception.
void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Fields of open_options not set here keep their defaults.
platform::file open_for(const std::string& path, platform::access access, bool create, bool truncate)
{
    platform::open_options o;
    o.access = access;
    o.create = create;
    o.truncate = truncate;
    return platform::file::open(path, o);
}

// A file that cannot be opened inserts no characters, so it comes back as an empty string rather
// than an error.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The current folder is process-wide, so it is restored after the body. console_flush must come
// before GetCapturedStdout, or output still buffered by the platform layer would be missing from
// the capture.
captured_run run_in_folder(const fs::path& dir, const std::function<int()>& body)
{
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    ::testing::internal::CaptureStdout();
    const int code = body();
    platform::console_flush();
    captured_run result{code, ::testing::internal::GetCapturedStdout()};
    fs::current_path(previous);
    return result;
}

common::user_record make_record(const fixture_user& user)
{
    common::user_record record;
    // Background pattern cycles through 31 values: byte 0 is 0xA0, byte 30 is 0xBE, byte 31 wraps
    // back to 0xA0. Bytes no field covers, and bytes after a string's terminator, keep it.
    for (std::size_t i = 0; i < common::record_size; ++i) record.bytes[i] = static_cast<unsigned char>(0xA0 + i % 31);
    auto put = [&record](std::size_t offset, std::size_t width, const std::string& text) {
        // Keeps at most width-1 characters so the NUL stays inside the field: a 40-character name
        // in the 31-byte name field gives 30 characters plus a NUL at offset 30.
        const std::size_t n = std::min(text.size(), width - 1);
        std::memcpy(record.bytes.data() + offset, text.data(), n);
        record.bytes[offset + n] = 0;
    };
    put(0, 31, user.name);        // name
    put(31, 16, user.password);   // password
    put(47, 31, user.city);       // city
    put(78, 13, user.phone);      // phone
    put(91, 9, user.birth_date);  // birth date
    put(100, 9, user.last_call);  // last call date
    // Numbers are written little-endian; a negative value is stored as its two's-complement bit
    // pattern through the unsigned cast.
    auto put16 = [&record](std::size_t offset, int value) {
        common::put_u16le(record.bytes.data() + offset, static_cast<std::uint16_t>(value));
    };
    auto put32 = [&record](std::size_t offset, std::int32_t value) {
        common::put_u32le(record.bytes.data() + offset, static_cast<std::uint32_t>(value));
    };
    put16(133, user.level);              // security level
    put16(135, user.call_count);         // call count
    put16(137, user.time_remaining);     // time remaining
    put16(145, user.expert_level);       // expert level
    put16(147, user.locked_out);         // locked out
    put32(165, user.files_uploaded);     // files uploaded
    put32(169, user.files_downloaded);   // files downloaded
    put32(173, user.kbytes_uploaded);    // kbytes uploaded
    put32(177, user.kbytes_downloaded);  // kbytes downloaded
    put32(181, user.messages_posted);    // messages posted
    return record;
}

// Records follow in vector order, one record_size block each; an empty vector gives an empty file.
std::string users_file(const std::vector<fixture_user>& users)
{
    std::string bytes;
    for (const fixture_user& user : users) {
        const common::user_record record = make_record(user);
        bytes.append(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
    }
    return bytes;
}

namespace {

// Made before any test runs, and named to every program a test starts.
struct private_dosemu2_tmp {
    temp_dir folder;
    private_dosemu2_tmp() { set_environment("SYSOPKIT_DOSEMU2_TMP", folder.str()); }
};

// A function-local static, made on first call, so dosemu2_tmp works even if another file's static
// initializer calls it before made_at_start is set.
const private_dosemu2_tmp& private_tmp()
{
    static const private_dosemu2_tmp made;
    return made;
}

// Forces creation during static initialization, so the variable is in the environment before any
// test starts a program.
const private_dosemu2_tmp& made_at_start = private_tmp();

// A file held by another process is refused at once in the programs a test
// starts, as the tests of refusals expect; the tests of the wait itself
// name the wait they want.
struct refusals_at_once {
    refusals_at_once() { set_environment("SYSOPKIT_SHARING_WAIT_MS", "0"); }
};
// Also runs at static initialization; a test that wants a wait sets the variable again itself.
const refusals_at_once refusals_set_at_start;

}  // namespace

fs::path dosemu2_tmp() { return private_tmp().folder.path(); }

std::string emulated_programs_cannot_start_others()
{
    const char* emulator = std::getenv("SYSOPKIT_EMULATOR");
    if (emulator == nullptr || *emulator == '\0') return {};
    return std::string("the programs run under ") + emulator +
           ", where a program cannot start another without the host's binfmt_misc";
}

bool windows_programs()
{
    const char* dir = std::getenv("SYSOPKIT_WINDOWS_BIN");
    return dir != nullptr && *dir != '\0';
}

namespace {

// True when the Windows build under test is the 32-bit one: the machine
// field of its programs' PE header is 0x014c (x86) rather than 0x8664.
bool windows_programs_are_32_bit()
{
    // Reads the PE offset from bytes 60 and 61 of the DOS header. The signature must be present
    // and the 16-bit machine field after it must be 0x014c. Example: an offset of 0x80 puts
    // "PE\0\0" at 128 and the machine at 132 and 133.
    if (!windows_programs()) return false;
    std::ifstream exe(std::string(std::getenv("SYSOPKIT_WINDOWS_BIN")) + "/gatekeep.exe", std::ios::binary);
    std::string head(4096, '\0');
    exe.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(head[at])); };
    const std::size_t pe = byte(60) | (byte(61) << 8);
    // Needs at least the 64-byte DOS header, plus the signature and machine field within what was
    // read; otherwise the build counts as not 32-bit.
    if (exe.gcount() < 64 || pe + 6 > static_cast<std::size_t>(exe.gcount())) return false;
    return head.compare(pe, 4, std::string("PE\0\0", 4)) == 0 && (byte(pe + 4) | (byte(pe + 5) << 8)) == 0x014c;
}

}  // namespace

std::string clock_cannot_be_fixed()
{
    // Cached for the process, so gatekeep.exe is read only once.
    static const bool windows_32_bit = windows_programs_are_32_bit();
    if (windows_32_bit)
        return "Debian's libfaketime does not reach the 32-bit Windows build under wine (its 32-bit side reads the "
               "clock through the 64-bit-time calls); the 64-bit build runs this test";
    return {};
}

// Expects SYSOPKIT_WINDOWS_BIN to be set, so it is meant only where windows_programs() is true.
std::string windows_file_holder()
{
    return std::string(std::getenv("SYSOPKIT_WINDOWS_BIN")) + "/../tests/hold_file.exe";
}

// Checks run in order and the first reason found is returned.
std::string dosbox_x_missing()
{
    if (windows_programs()) return "DOSBox-X's conventions are for POSIX hosts";
    const char* binary = std::getenv("SYSOPKIT_DOSBOX_X");
    if (binary == nullptr || *binary == '\0')
        return "no DOSBox-X given: SYSOPKIT_DOSBOX_X names its binary (CI unpacks ../shared/tools/dosbox-x)";
    if (!std::filesystem::exists(binary)) return std::string("SYSOPKIT_DOSBOX_X names no file: ") + binary;
    return {};
}

// dos_lines is spliced in verbatim at the end of [dos], so each of its lines must end in a
// newline. Each command gets a newline, and the final exit ends the session: {"dir"} yields
// "...c:\ndir\nexit\n".
std::string dosbox_x_config(const std::filesystem::path& drive_c, const std::string& dos_lines,
                            const std::vector<std::string>& commands)
{
    // Without "noprompt" it asks about its working folder when its input
    // is not a terminal.
    std::string config = "[dosbox]\nworking directory option=noprompt\nmemsize=16\nfastbioslogo=true\n"
                         "startbanner=false\n[cpu]\ncore=normal\ncycles=fixed 20000\n[mixer]\nnosound=true\n"
                         "[dos]\nshare=true\n" +
                         dos_lines + "[autoexec]\nmount c \"" + drive_c.string() + "\" -nocachedir\nc:\n";
    for (const std::string& command : commands) config += command + "\n";
    return config + "exit\n";
}

run_options dosbox_x_options(const std::filesystem::path& config, const std::filesystem::path& cwd)
{
    // DOSBox-X reads and writes a configuration of its own in the user's
    // folder: here a home of the test process's, gone at its exit.
    static const temp_dir home;
    run_options o;
    o.args = {"-conf", config.string(), "-nogui", "-nomenu", "-exit"};
    o.cwd = cwd.string();
    o.env = {{"SDL_VIDEODRIVER", "dummy"},
             {"SDL_AUDIODRIVER", "dummy"},
             {"HOME", home.str()},
             {"XDG_CONFIG_HOME", (home / ".config").string()},
             {"XDG_DATA_HOME", (home / ".local").string() + "/share"}};
    o.error_to_null = true;  // its log
    return o;
}

std::string dosemu2_missing()
{
    if (windows_programs()) return "dosemu2 runs on POSIX hosts";
    const char* dosemu = std::getenv("SYSOPKIT_REAL_DOSEMU2");
    if (dosemu == nullptr || *dosemu == '\0')
        return "no dosemu2 given: SYSOPKIT_REAL_DOSEMU2 names its bin/dosemu (make test unpacks "
               "../shared/tools/dosemu2)";
    if (!std::filesystem::exists(dosemu)) return std::string("SYSOPKIT_REAL_DOSEMU2 names no file: ") + dosemu;
    if (!superuser())
        return "dosemu2 keeps its locks under a /tmp it names itself; only root can give it this test's "
               "private one (a mount namespace)";
    return {};
}

// fs::canonical throws unless shared, drive_c and a given drive_e already exist. DOSEMU takes
// SYSOPKIT_REAL_DOSEMU2, which dosemu2_missing has checked.
run_options dosemu2_options(const dosemu2_run& run)
{
    namespace fs = std::filesystem;
    fs::create_directories(run.home / ".dosemu");
    // The CPU emulated (no /dev/kvm), no sound.
    write_file(run.home / ".dosemu" / "dosemurc",
               "$_cpu_vm = \"emulated\"\n$_cpu_vm_dpmi = \"emulated\"\n$_sound = (off)\n$_layout = \"us\"\n" +
                   (run.unix_exec.empty() ? std::string() : "$_unix_exec = \"" + run.unix_exec + "\"\n"));
    run_options o;
    o.env = {{"HOME", run.home.string()},
             {"LOCK_TMP", run.lock_tmp.string()},
             {"SHARED", fs::canonical(run.shared).string()},
             {"C_DRIVE", fs::canonical(run.drive_c).string()},
             {"E_DRIVE", run.drive_e.empty() ? std::string() : fs::canonical(run.drive_e).string()},
             {"DOSEMU", std::getenv("SYSOPKIT_REAL_DOSEMU2")}};
    o.input_is_null = true;
    o.error_to_null = true;
    o.args = {"-m"};
    // Gives the run a PID namespace of its own, with a forked child as its first process.
    if (run.own_process_numbers) o.args.insert(o.args.end(), {"-p", "--fork"});
    // The programs inside see /tmp as dosemu2 does, never the test's own
    // lock folder setting.
    o.args.insert(o.args.end(),
                  {"sh", "-c",
                   "mount --make-rprivate / && case \"$SHARED\" in /tmp/*) mkdir -p \"$LOCK_TMP${SHARED#/tmp}\" && "
                   "mount --bind \"$SHARED\" \"$LOCK_TMP${SHARED#/tmp}\";; esac && mount --rbind \"$LOCK_TMP\" /tmp && "
                   "exec " +
                       std::string(run.as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                       "env -u SYSOPKIT_DOSEMU2_TMP DOS_DRIVE_C=\"$C_DRIVE\" \"$DOSEMU\" -td --Fdrive_c \"$C_DRIVE\"" +
                       (run.drive_e.empty() ? "" : " -d \"$E_DRIVE\"")});
    return o;
}

std::filesystem::path made_in_dosemu2(const std::filesystem::path& dir, const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) c = platform::ascii_lower(c);
    // "OUT.TXT" gives dir/OUT.TXT if that exists, dir/out.txt if only that exists, and dir/OUT.TXT
    // when neither does.
    return std::filesystem::exists(dir / name) || !std::filesystem::exists(dir / lower) ? dir / name : dir / lower;
}

std::string program(const std::string& name)
{
    // The Windows build, run under wine, when the tests are pointed at it.
    if (windows_programs()) return std::string(std::getenv("SYSOPKIT_WINDOWS_BIN")) + "/" + name + ".exe";
    return std::string(SYSOPKIT_BIN_DIR) + "/" + name;
}

// "a\r\nb" gives {"a", "(no CR LF) b"}, "a\r\n" gives {"a"} and "" gives none. A lone LF stays
// inside its line.
std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("(no CR LF) " + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string crlf_join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// resize pads with spaces and also cuts an over-long field, so each column keeps its place. A
// 40-character name is cut to 31, and the city always starts at index 31 (column 32).
std::string report_line(const std::string& name, const std::string& city, const std::string& phone,
                        const std::string& birth, const std::string& password, const std::string& level)
{
    std::string line = name;
    line.resize(31, ' ');
    line += city;
    line.resize(62, ' ');
    line += phone;
    line.resize(75, ' ');
    line += birth;
    line.resize(84, ' ');
    line += password;
    line.resize(100, ' ');
    line += level;
    line.resize(109, ' ');
    return line + "\r\n";
}

std::string tribbs_sys(const std::string& name, const std::string& password, const std::string& level,
                       const std::string& minutes)
{
    // "5" is the node line; the two "Y" lines are the flags.
    return crlf_join({"5", name, password, level, "Y", "Y", minutes});
}

// A CR is put before every LF, with no check for one already there, so "\r\n" becomes "\r\r\n".
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace testing_support
