// Running the built programs: on a pipe or a pseudo-terminal, and under
// wine when the tests are pointed at the Windows build.
#include "tests/support.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <semaphore.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

namespace fs = std::filesystem;

bool permission_bits() { return true; }

bool superuser() { return ::geteuid() == 0; }

void set_environment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

std::string faketime_library()
{
    // The library built for the processor the programs are built for.
#if defined(__aarch64__)
    const char* const dirs[] = {"/usr/lib/aarch64-linux-gnu", "/usr/lib"};
#else
    const char* const dirs[] = {"/usr/lib/x86_64-linux-gnu", "/usr/lib"};
#endif
    for (const char* dir : dirs) {
        const fs::path candidate = fs::path(dir) / "faketime" / "libfaketime.so.1";
        if (fs::exists(candidate)) return candidate.string();
    }
    for (const auto& entry : fs::directory_iterator("/usr/lib")) {
        const fs::path candidate = entry.path() / "faketime" / "libfaketime.so.1";
        if (fs::exists(candidate)) return candidate.string();
    }
    throw std::runtime_error("libfaketime is missing: run make test, which installs it");
}

namespace {

// libfaketime makes a semaphore and a shared memory object in /dev/shm for
// every process it starts in, unless it is handed a pair to use, and only a
// process that ends normally takes its own away: the programs a test kills,
// and wine's own processes, would leave theirs behind for good (and a later
// process with the same number would fail to start). So the test process
// makes one pair, hands it to every program it runs, and removes it at exit.
class faketime_shared_pair {
public:
    faketime_shared_pair()
            : sem_name_("/sysopkit_faketime_sem_" + std::to_string(::getpid())),
              shm_name_("/sysopkit_faketime_shm_" + std::to_string(::getpid()))
    {
        remove();  // left by an earlier process with our number, if any
        sem_t* sem = ::sem_open(sem_name_.c_str(), O_CREAT | O_EXCL, 0600, 1);
        if (sem == SEM_FAILED) throw std::runtime_error("cannot make libfaketime's semaphore: " + sem_name_);
        ::sem_close(sem);
        const int fd = ::shm_open(shm_name_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        // libfaketime's shared state: one 64-bit count, zero at the start.
        const bool sized = fd >= 0 && ::ftruncate(fd, sizeof(std::uint64_t)) == 0;
        if (fd >= 0) ::close(fd);
        if (!sized) {
            remove();
            throw std::runtime_error("cannot make libfaketime's shared memory: " + shm_name_);
        }
    }
    ~faketime_shared_pair() { remove(); }
    faketime_shared_pair(const faketime_shared_pair&) = delete;
    faketime_shared_pair& operator=(const faketime_shared_pair&) = delete;

    std::string names() const { return sem_name_ + " " + shm_name_; }

private:
    void remove()
    {
        ::sem_unlink(sem_name_.c_str());
        ::shm_unlink(shm_name_.c_str());
    }
    std::string sem_name_;
    std::string shm_name_;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> faketime_env(const std::string& when)
{
    static const faketime_shared_pair shared;
    // Under AddressSanitizer the preloaded library comes first; that is fine here.
    // Where the clock cannot be fixed, the library is not even loaded: in
    // wine's 32-bit side it would wait for ever on a semaphore made by a
    // 64-bit process. The tests that need the date skip there.
    if (!clock_cannot_be_fixed().empty()) return {{"TZ", "UTC"}};
    return {{"LD_PRELOAD", faketime_library()},
            {"FAKETIME", when},
            {"FAKETIME_SHARED", shared.names()},
            {"TZ", "UTC"},
            {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
}

bool holds_locked_file(int pid, const std::string& name)
{
    std::error_code ignored;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const auto& entry : fs::directory_iterator(proc + "/fd", ignored)) {
        if (fs::read_symlink(entry.path(), ignored).filename() != name) continue;
        const std::string info = read_file(proc + "/fdinfo/" + entry.path().filename().string());
        if (info.find("OFDLCK ADVISORY  WRITE") != std::string::npos || info.find("FLOCK") != std::string::npos)
            return true;
    }
    return false;
}

namespace {

// Whether the program was built for the processor this test was built for
// (an ELF file of the same machine), to be run under the emulator that
// SYSOPKIT_EMULATOR names; the emulator, DOSBox-X and the host's own tools
// run as they are.
bool emulated(const std::string& program_path)
{
    const char* emulator = std::getenv("SYSOPKIT_EMULATOR");
    if (emulator == nullptr || *emulator == '\0') return false;
    std::ifstream in(program_path, std::ios::binary);
    unsigned char head[20] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != 0x7F || head[1] != 'E') return false;
#if defined(__aarch64__)
    constexpr unsigned machine = 183;  // EM_AARCH64
#else
    constexpr unsigned machine = 62;  // EM_X86_64
#endif
    return (head[18] | (head[19] << 8)) == machine;
}

[[noreturn]] void exec_child(const std::string& program_path, const run_options& options)
{
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    // A program of another processor's build runs under its emulator
    // (qemu-user), which hands a preloaded library on to the program only.
    const std::string emulator = emulated(program_path) ? std::getenv("SYSOPKIT_EMULATOR") : "";
    std::vector<std::string> emulator_args;
    if (!emulator.empty()) emulator_args.push_back(emulator);
    for (const auto& [name, value] : options.env) {
        if (!emulator.empty() && name == "LD_PRELOAD") {
            emulator_args.push_back("-E");
            emulator_args.push_back(name + "=" + value);
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    for (std::string& arg : emulator_args) argv.push_back(arg.data());
    // A Windows program runs under wine: SYSOPKIT_WINE names the loader for
    // the build under test (wine64 for the 64-bit one, so that it runs in a
    // prefix without wine's 32-bit side whether or not that is installed).
    const bool windows = program_path.ends_with(".exe");
    const char* wine_setting = std::getenv("SYSOPKIT_WINE");
    std::string wine = wine_setting != nullptr && *wine_setting != '\0' ? wine_setting : "wine";
    if (windows) {
        setenv("WINEDEBUG", "-all", 1);
        argv.push_back(wine.data());
    }
    argv.push_back(const_cast<char*>(program_path.c_str()));
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (options.error_to_null || !options.error_file.empty()) {
        const int null_fd = options.error_to_null
                                ? open("/dev/null", O_WRONLY)
                                : open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null_fd, STDERR_FILENO);
        if (null_fd != STDERR_FILENO) close(null_fd);
    }
    for (int fd : options.closed_streams) close(fd);
    if (!emulator.empty()) execvp(emulator.c_str(), argv.data());
    else if (windows) execvp(wine.c_str(), argv.data());
    else execv(program_path.c_str(), argv.data());
    _exit(127);
}

// A pipe whose two ends a started program does not inherit (it gets what
// it needs through dup2, which clears the flag on the copy).
bool pipe_closed_on_exec(int ends[2])
{
    if (pipe(ends) != 0) return false;
    return fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

struct piped_child {
    int pid;
    int to_child;    // its standard input
    int from_child;  // its standard output
};

// Starts the program with its standard output, and its standard input
// unless that is /dev/null, on pipes.
piped_child start_on_pipes(const std::string& program_path, const run_options& options)
{
    int in_pipe[2];
    int out_pipe[2];
    // Close-on-exec: a program started later must not keep this one's input
    // open, or closing it would never reach this one.
    if (!pipe_closed_on_exec(in_pipe) || !pipe_closed_on_exec(out_pipe)) throw std::runtime_error("pipe failed");
    const int pid = fork();
    if (pid == 0) {
        const int input = options.input_is_null ? open("/dev/null", O_RDONLY) : in_pipe[0];
        dup2(input, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        exec_child(program_path, options);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    return {pid, in_pipe[1], out_pipe[0]};
}

run_result wait_child(int pid, std::string out)
{
    run_result result;
    result.out = std::move(out);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

run_result run(const std::string& program_path, const run_options& options)
{
    const piped_child child = start_on_pipes(program_path, options);
    const int pid = child.pid;
    const int from_child = child.from_child;
    signal(SIGPIPE, SIG_IGN);

    std::string out;
    std::size_t written = 0;
    int to_child = child.to_child;
    if (options.input.empty()) {
        close(to_child);
        to_child = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    for (;;) {
        pollfd fds[2] = {{from_child, POLLIN, 0}, {to_child, POLLOUT, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);  // it hangs: the test sees the kill
            break;
        }
        const int ready = poll(fds, to_child >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        if (to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(to_child, options.input.data() + written, options.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == options.input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t n = read(from_child, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (to_child >= 0) close(to_child);
    close(from_child);
    return wait_child(pid, std::move(out));
}

run_result run_in(const std::string& program_path, const std::filesystem::path& dir, std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env, const std::string& keys)
{
    run_options options;
    options.args = std::move(args);
    options.cwd = dir.string();
    options.input = keys;
    options.input_is_null = keys.empty();
    options.env = std::move(env);
    return run(program_path, options);
}

running_program::running_program(kind how, const std::string& program_path, const run_options& options)
{
    signal(SIGPIPE, SIG_IGN);
    if (how == kind::terminal) {
        int master = -1;
        int slave = -1;
        termios settings{};
        cfmakeraw(&settings);
        settings.c_iflag |= ICRNL;
        settings.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VINTR] = 3;
        if (openpty(&master, &slave, nullptr, &settings, nullptr) != 0) throw std::runtime_error("openpty failed");
        termios now{};
        tcgetattr(slave, &now);
        initial_lflags_ = now.c_lflag;
        int out_pipe[2] = {-1, -1};
        if (options.output_on_pipe && !pipe_closed_on_exec(out_pipe)) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            close(master);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(options.output_on_pipe ? out_pipe[1] : slave, STDOUT_FILENO);
            dup2(slave, STDERR_FILENO);
            if (slave > STDERR_FILENO) close(slave);
            if (options.output_on_pipe) {
                close(out_pipe[0]);
                close(out_pipe[1]);
            }
            exec_child(program_path, options);
        }
        to_child_ = master;
        from_child_ = master;
        if (options.output_on_pipe) {
            close(out_pipe[1]);
            from_child_ = out_pipe[0];
        }
        terminal_slave_ = slave;
        return;
    }
    const piped_child child = start_on_pipes(program_path, options);
    pid_ = child.pid;
    to_child_ = child.to_child;
    from_child_ = child.from_child;
}

running_program::~running_program()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (to_child_ >= 0 && to_child_ != from_child_) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
    if (terminal_slave_ >= 0) close(terminal_slave_);
}

bool running_program::read_available(int timeout_ms)
{
    if (from_child_ < 0) {
        poll(nullptr, 0, timeout_ms);
        return false;
    }
    pollfd fd{from_child_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(from_child_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool running_program::wait_for(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        read_available(50);
    }
    return true;
}

void running_program::type(const std::string& keys)
{
    if (write(to_child_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot type to the program");
}

void running_program::send_signal(int signal_number) { kill(pid_, signal_number); }

void running_program::close_output()
{
    if (from_child_ >= 0 && from_child_ != to_child_) {
        close(from_child_);
        from_child_ = -1;
    }
}

void running_program::close_input()
{
    if (to_child_ >= 0 && to_child_ != from_child_ && terminal_slave_ < 0) {
        close(to_child_);
        to_child_ = -1;
    }
}

run_result running_program::finish()
{
    close_input();
    // On a terminal the output never reaches end of file while the parent
    // holds the slave, so read until the child is gone and nothing is left.
    int status = 0;
    for (;;) {
        read_available(20);
        const int done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
    }
    while (read_available(20)) {}
    pid_ = -1;
    run_result result;
    result.out = out_;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

unsigned long running_program::terminal_local_flags() const
{
    termios now{};
    tcgetattr(terminal_slave_, &now);
    return now.c_lflag;
}

}  // namespace testing_support
