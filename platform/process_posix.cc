#include "platform/process.h"

#include "platform/file.h"
#include "platform/signals.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <stdlib.h>
#endif

extern char** environ;

namespace platform {

std::string program_dir(std::string_view)
{
    std::string path;
#if defined(__APPLE__)
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> raw(size + 1);
    if (_NSGetExecutablePath(raw.data(), &size) != 0) return {};
    std::vector<char> real(PATH_MAX + 1);
    if (realpath(raw.data(), real.data()) == nullptr) return {};
    path = real.data();
#else
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    path.assign(buffer.data(), static_cast<std::size_t>(n));
#endif
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

std::string environment_value(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::string() : std::string(value);
}

bool set_environment_value(const std::string& name, const std::string& value)
{
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string last_failure_reason() { return std::strerror(errno); }

namespace {

// The program run now, for a signal that ends this one: it goes too,
// instead of living on with the terminal (ROLLCALL at its prompt).
volatile std::sig_atomic_t running_child = 0;

void end_running_child()
{
    if (running_child > 0) ::kill(static_cast<pid_t>(running_child), SIGTERM);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void become(const std::string& program, char* const argv[], int output_fd, const std::string& working,
                         pid_t parent, int report_fd)
{
#if defined(__linux__)
    // Ended with its runner, even when the runner is killed outright.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    // This process ignores SIGPIPE (run_program); the child starts with it
    // as a freshly started program has it.
    ::signal(SIGPIPE, SIG_DFL);
    if (::dup2(output_fd, STDOUT_FILENO) < 0 || ::dup2(output_fd, STDERR_FILENO) < 0 || ::chdir(working.c_str()) != 0) {
        const int error = errno;
        (void)!::write(report_fd, &error, sizeof error);
        ::_exit(127);
    }
    ::execve(program.c_str(), argv, environ);
    // Why it could not start, for the runner (the pipe closes on a good exec).
    const int error = errno;
    (void)!::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

program_end run_and_wait(const std::string& program, const std::vector<std::string>& args,
                         std::string_view working_dos_path, const file& output)
{
    program_end end;
    std::string working;
    if (!output.is_open() || !resolve_path(working_dos_path, working)) return end;

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& argument : args) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int report[2] = {-1, -1};
    if (::pipe(report) != 0) return end;
    ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(report[1], F_SETFD, FD_CLOEXEC);
    run_on_fatal_signal(end_running_child);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return end;
    }
    if (pid == 0) become(program, argv.data(), output.fd_, working, parent, report[1]);
    running_child = pid;
    ::close(report[1]);
    int start_error = 0;
    ssize_t told = 0;
    while ((told = ::read(report[0], &start_error, sizeof start_error)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            running_child = 0;
            return end;
        }
    }
    running_child = 0;
    if (told == static_cast<ssize_t>(sizeof start_error)) {
        errno = start_error;  // for the runner's message
        return end;
    }
    if (WIFEXITED(status)) {
        end.ended = program_end::how::exited;
        end.code = WEXITSTATUS(status);
    } else {
        end.ended = program_end::how::killed;
        end.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        end.killed_by = "signal " + std::to_string(end.code);
    }
    return end;
}

}  // namespace platform
