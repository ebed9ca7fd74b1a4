#include "platform/process.h"

#include "platform/file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct spawn_actions {
    posix_spawn_file_actions_t actions;
    spawn_actions() { posix_spawn_file_actions_init(&actions); }
    ~spawn_actions() { posix_spawn_file_actions_destroy(&actions); }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
};

struct spawn_attributes {
    posix_spawnattr_t attributes;
    spawn_attributes() { posix_spawnattr_init(&attributes); }
    ~spawn_attributes() { posix_spawnattr_destroy(&attributes); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
};

}  // namespace

program_end run_and_wait(const std::string& program, const std::vector<std::string>& args,
                         std::string_view working_dos_path, const file& output)
{
    program_end end;
    std::string working;
    if (!output.is_open() || !resolve_path(working_dos_path, working)) return end;

    spawn_actions actions;
    spawn_attributes attributes;
    // This process ignores SIGPIPE (run_program); the child starts with it
    // as a freshly started program has it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn_file_actions_adddup2(&actions.actions, output.fd_, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&actions.actions, output.fd_, STDERR_FILENO) != 0 ||
        posix_spawn_file_actions_addchdir_np(&actions.actions, working.c_str()) != 0)
        return end;

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& argument : args) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes, argv.data(), environ) != 0)
        return end;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return end;
    if (WIFEXITED(status)) {
        end.ended = program_end::how::exited;
        end.code = WEXITSTATUS(status);
    } else {
        end.ended = program_end::how::killed;
        end.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return end;
}

}  // namespace platform
