// The running program and the programs it runs: where it lives, and running
// another one to its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class file;

/// What the host's executable files end in.
#if defined(_WIN32)
constexpr std::string_view executable_suffix = ".exe";
#else
constexpr std::string_view executable_suffix = "";
#endif

/// The folder of the running program, with a trailing separator, where
/// files that belong beside it are found. On POSIX hosts: the folder of the
/// executable. On Windows: the program's own path as the system gives it,
/// upper-cased and cut just before own_file_name ("BOARDSUM.EXE"), or
/// whole when the name does not occur, as DOS programs did.
std::string program_dir(std::string_view own_file_name);

/// The value of the environment variable name, or empty when it is not set.
std::string environment_value(const std::string& name);

/// Sets the environment variable name for this process and the programs it
/// runs from now on. False when the host refuses.
bool set_environment_value(const std::string& name, const std::string& value);

/// The host's words for the reason the last failed call failed (errno).
std::string last_failure_reason();

/// How a program run by run_and_wait ended.
struct program_end {
    enum class how { exited, killed, not_started };
    how ended = how::not_started;
    int code = 0;  ///< the exit code when it exited, the signal when it was killed
    /// What ended a killed program, in the host's words: "signal 9", or on
    /// Windows the crash's status, "status 0xC0000005".
    std::string killed_by;
};

/// Runs the program at the host path program with args (its own name
/// first, each handed over as it is, through no shell), in the folder at
/// working_dos_path, with its standard output and standard error going to
/// output and standard input shared; waits for its end.
program_end run_and_wait(const std::string& program, const std::vector<std::string>& args,
                         std::string_view working_dos_path, const file& output);

}  // namespace platform
