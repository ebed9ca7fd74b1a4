/*
 * Windows side of the running program: it finds its own folder as DOS programs did, reads and sets
 * environment variables through the C run-time, and runs another program to its end. run_and_wait
 * joins the arguments into one command line with append_argument, hands the child inheritable
 * copies of the output file's handle and of standard input through inheritable_handle, waits
 * without limit, and sorts the final status into an exit or a crash.
 */
#include "platform/process.h"

#include "platform/ascii.h"
#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <windows.h>

namespace platform {

std::string program_dir(std::string_view own_file_name)
{
    std::vector<char> buffer(32768);
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result of 0 is a failure, and one equal to the buffer's size is a cut-off path; either
    // gives an empty folder.
    if (n == 0 || n >= buffer.size()) return {};
    std::string path(buffer.data(), n);
    // As DOS programs found their folder: the upper-cased path, cut where
    // the program's own file name first occurs.
    upcase_ascii(path);
    // The search is case-sensitive, so own_file_name matches only when given upper-cased:
    // "BOARDSUM.EXE" in "C:\BBS\BOARDSUM.EXE" leaves "C:\BBS\".
    const std::size_t at = path.find(own_file_name);
    if (at != std::string::npos) path.resize(at);
    return path;
}

std::string environment_value(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::string() : std::string(value);
}

bool set_environment_value(const std::string& name, const std::string& value)
{
    return _putenv_s(name.c_str(), value.c_str()) == 0;
}

std::string last_failure_reason()
{
    char text[256] = {};
    if (strerror_s(text, sizeof text, errno) != 0) return "unknown reason";
    return text;
}

namespace {

// One argument as the C run-time of the child splits its command line
// again: quoted when it holds a blank or a quote, backslashes doubled only
// before a quote.
void append_argument(std::string& line, const std::string& argument)
{
    if (!line.empty()) line += ' ';
    // An empty argument is quoted as well, so it reaches the child as "" instead of vanishing.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
        // a\\\"b; anywhere else they stay single.
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// Owns an inheritable duplicate of a handle, so the child gets it while the original keeps its own
// inheritance; it stays null for a null or invalid original and is closed when it leaves scope,
// after the child has ended.
class inheritable_handle {
public:
    explicit inheritable_handle(HANDLE original)
    {
        if (original != nullptr && original != INVALID_HANDLE_VALUE)
            DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &handle_, 0, TRUE,
                            DUPLICATE_SAME_ACCESS);
    }
    ~inheritable_handle()
    {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    inheritable_handle(const inheritable_handle&) = delete;
    inheritable_handle& operator=(const inheritable_handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace

program_end run_and_wait(const std::string& program, const std::vector<std::string>& args,
                         std::string_view working_dos_path, const file& output)
{
    program_end end;
    std::string working;
    if (!output.is_open() || !resolve_path(working_dos_path, working)) return end;
    inheritable_handle out(reinterpret_cast<HANDLE>(_get_osfhandle(output.fd_)));
    inheritable_handle in(GetStdHandle(STD_INPUT_HANDLE));
    // Only the output is required; a missing standard input leaves hStdInput null.
    if (out.get() == nullptr) return end;

    std::string line;
    for (const std::string& argument : args) append_argument(line, argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = out.get();
    PROCESS_INFORMATION process{};
    // Inheriting handles is what passes the duplicates on; the command line goes as a writable
    // buffer because CreateProcessA may change it.
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, working.c_str(), &startup,
                        &process))
        return end;
    CloseHandle(process.hThread);
    DWORD code = 0;
    const bool waited =
        WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // A failed wait or status read leaves the end as not_started.
    if (!waited) return end;
    // A status with both top bits set is the system's error status (an
    // access violation, a stack overflow): the program crashed and gave no
    // exit code of its own.
    if ((code & 0xC0000000u) == 0xC0000000u) {
        char status[16];
        std::snprintf(status, sizeof status, "0x%08lX", static_cast<unsigned long>(code));
        end.ended = program_end::how::killed;
        end.code = static_cast<int>(code);
        end.killed_by = std::string("status ") + status;
        return end;
    }
    end.ended = program_end::how::exited;
    end.code = static_cast<int>(code);
    return end;
}

}  // namespace platform
