// What the tests share: a scratch folder, fixture records, and a way to run
// a built program with keys on a pipe or a pseudo-terminal.
#pragma once

#include "common/user_record.h"
#include "platform/file.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// A fresh folder, removed with everything in it when the test ends.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);

/// Opens a file through the platform layer with the access and flags given,
/// sharing in compatibility mode.
platform::file open_for(const std::string& path, platform::access access, bool create = false, bool truncate = false);
std::string read_file(const std::filesystem::path& path);

/// Runs part of a program in this process with dir as the current folder,
/// and hands back its exit code and what it printed.
struct captured_run {
    int code;
    std::string out;
};
captured_run run_in_folder(const std::filesystem::path& dir, const std::function<int()>& body);

/// A record built field by field from the layout of USERS.DAT; every byte
/// that no field names is filled with a pattern, so that a test can see it
/// is kept.
struct fixture_user {
    std::string name;
    std::string city;
    std::string phone;
    std::int16_t level = 10;
    std::string password = "SECRET";
    std::string birth_date = "01-02-70";
    std::string last_call = "01-01-80";
    std::int16_t call_count = 1;
    std::uint16_t time_remaining = 60;
    std::int16_t expert_level = 0;
    std::int16_t locked_out = 0;
    std::int32_t files_uploaded = 0;
    std::int32_t files_downloaded = 0;
    std::int32_t kbytes_uploaded = 0;
    std::int32_t kbytes_downloaded = 0;
    std::int32_t messages_posted = 0;
};
common::user_record make_record(const fixture_user& user);
std::string users_file(const std::vector<fixture_user>& users);

/// Path of a built program (build/bin/NAME), or of the Windows build's
/// NAME.exe when SYSOPKIT_WINDOWS_BIN names its folder; such a program is
/// run under wine.
std::string program(const std::string& name);

/// Sets a variable of this process's environment, which the programs it
/// starts inherit.
void set_environment(const std::string& name, const std::string& value);

/// The folder that stands for /tmp in dosemu2's lock convention for this
/// test process and the programs it starts: a private one, so that no test
/// reads or writes the machine's /tmp/dosemu2_<uid>.
std::filesystem::path dosemu2_tmp();

/// True when the tests run the Windows build under wine.
bool windows_programs();

/// Why a program run under an emulator (SYSOPKIT_EMULATOR, qemu-user for
/// the ARM build) cannot do what a test needs, or empty when not emulated:
/// without the host's binfmt_misc such a program cannot start another.
std::string emulated_programs_cannot_start_others();

/// Why the clock cannot be fixed from outside for the programs under test,
/// or empty when it can. Debian's libfaketime does not reach the 32-bit
/// Windows build under wine (wine's 32-bit side reads the clock through the
/// 64-bit-time calls, which that library does not catch).
std::string clock_cannot_be_fixed();

/// The Windows build's helper that holds a file with a sharing mode
/// (tests/hold_file.exe), run under wine.
std::string windows_file_holder();

/// True where files carry POSIX permission bits (not on Windows, whose
/// rights live in access lists).
bool permission_bits();

/// True when the tests run as the superuser (root), whom POSIX permission
/// bits do not stop.
bool superuser();

/// Path of libfaketime, which fixes the clock of a program run by a test.
std::string faketime_library();

/// Environment that runs a program with its clock at a fixed time (libfaketime's
/// "@YYYY-MM-DD hh:mm:ss"), in UTC.
std::vector<std::pair<std::string, std::string>> faketime_env(const std::string& when);

/// Whether process pid has a file of that name open with our write lock
/// on it (the lock an exclusive open takes last), as /proc tells.
bool holds_locked_file(int pid, const std::string& name);

/// Text as the programs write it: every LF as CR LF.
std::string crlf(const std::string& text);

/// The lines of a file with CR LF line ends; a last piece without its
/// CR LF comes out as a line marked "(no CR LF) ", so a torn file never
/// equals a whole one.
std::vector<std::string> crlf_lines(const std::string& text);

/// Lines joined into a file, each ending in CR LF.
std::string crlf_join(const std::vector<std::string>& lines);

/// TWINSCAN.RPT's line of one caller, CR LF at its end, 109 wide: name at
/// column 1, city 32, phone 63, birth date 76, password 85, level 101.
std::string report_line(const std::string& name, const std::string& city, const std::string& phone,
                        const std::string& birth, const std::string& password, const std::string& level);

/// TRIBBS.SYS of a call as the board writes it: its first seven lines (node,
/// name, password, level, two flags, minutes left).
std::string tribbs_sys(const std::string& name, const std::string& password, const std::string& level,
                       const std::string& minutes);

struct run_result {
    int exit_code = -1;  ///< -1 when the program did not exit normally
    int signal = 0;
    std::string out;  ///< standard output, as bytes
};

struct run_options {
    std::vector<std::string> args;
    std::string cwd;
    std::string input;                                     ///< written to standard input, then closed
    bool input_is_null = false;                            ///< standard input from /dev/null
    std::vector<std::pair<std::string, std::string>> env;  ///< added to the environment
    std::vector<int> closed_streams;                       ///< standard streams (0, 1, 2) closed when it starts
    bool error_to_null = false;                            ///< standard error on the null device
    std::string error_file;                                ///< standard error into this file (made anew), when given
    bool output_on_pipe = false;                           ///< on a terminal: standard output on a pipe instead
    /// run: the program is killed (SIGKILL) when it has not ended by then.
    std::chrono::milliseconds time_limit = std::chrono::minutes(5);
};

/// Runs a program to its end with the input on a pipe.
run_result run(const std::string& program_path, const run_options& options);

/// Runs a program to its end in folder dir with the arguments, the keys on
/// a pipe (no keys: input from the null device) and the environment
/// additions.
run_result run_in(const std::string& program_path, const std::filesystem::path& dir, std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {}, const std::string& keys = "");

/// What keeps a test from running the real DOSBox-X (its binary named by
/// SYSOPKIT_DOSBOX_X), or empty when it can run.
std::string dosbox_x_missing();

/// A configuration that runs DOSBox-X headless and quick, with drive C on
/// drive_c (every look at a folder seen afresh, so files made on the host
/// show at once), the extra lines of its [dos] section, and the commands of
/// its autoexec, after which it ends.
std::string dosbox_x_config(const std::filesystem::path& drive_c, const std::string& dos_lines,
                            const std::vector<std::string>& commands);

/// How the tests start the real DOSBox-X with the configuration file
/// config, in folder cwd: headless, its log on the null device.
run_options dosbox_x_options(const std::filesystem::path& config, const std::filesystem::path& cwd);

/// What keeps a test from running the real dosemu2 (its bin/dosemu named by
/// SYSOPKIT_REAL_DOSEMU2), or empty when it can. dosemu2 keeps its locks
/// under a /tmp it names itself: only root can give it a private one.
std::string dosemu2_missing();

/// What a real dosemu2 is started in, headless, its shell being the
/// command.com in drive C's folder.
struct dosemu2_run {
    std::filesystem::path home;      ///< its HOME; .dosemu/dosemurc is written there
    std::filesystem::path drive_c;   ///< drive C's host folder
    std::filesystem::path drive_e;   ///< drive E's host folder, or empty for none
    std::filesystem::path lock_tmp;  ///< the folder it sees as /tmp (its lock base's parent)
    /// A folder that keeps its own path inside (it holds home and the
    /// drives), mounted there when it lies under /tmp.
    std::filesystem::path shared;
    std::string unix_exec;             ///< $_unix_exec, when its unix command may run one
    bool as_nobody = false;            ///< runs as uid 65534 (unix is refused to root)
    bool own_process_numbers = false;  ///< in a PID namespace of its own
};

/// Writes its dosemurc and says how to start it: /usr/bin/unshare with these
/// options puts it in a mount namespace whose /tmp is lock_tmp. DOS_DRIVE_C
/// in its environment names drive C, as the example configuration has it.
run_options dosemu2_options(const dosemu2_run& run);

/// The file name that a DOS program inside dosemu2 made in dir: dosemu2
/// makes new files in lower case, so name as given or in lower case,
/// whichever is there (name as given when neither is).
std::filesystem::path made_in_dosemu2(const std::filesystem::path& dir, const std::string& name);

/// A program running on the far end of a pipe or a pseudo-terminal, for
/// tests that type a key only after seeing a prompt.
class running_program {
public:
    enum class kind { pipe, terminal };
    running_program(kind how, const std::string& program_path, const run_options& options);
    ~running_program();
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;

    /// Reads output until it holds text (true) or the time runs out (false).
    bool wait_for(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
    void type(const std::string& keys);
    /// Ends the program's input (on a pipe): every key wait is ENTER.
    void close_input();
    /// Stops reading its output: the reader of the pipe goes away.
    void close_output();
    void send_signal(int signal_number);
    int pid() const { return pid_; }
    /// Waits for the end, collecting the rest of the output.
    run_result finish();
    const std::string& out() const { return out_; }
    /// On a terminal: the terminal's settings now, to compare with
    /// those before the run (local flags).
    unsigned long terminal_local_flags() const;
    unsigned long initial_local_flags() const { return initial_lflags_; }

private:
    bool read_available(int timeout_ms);
    int pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    int terminal_slave_ = -1;
    unsigned long initial_lflags_ = 0;
    std::string out_;
};

}  // namespace testing_support
