// Cleanup when the process is ended by a signal (Ctrl-C, SIGTERM, hang-up).
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Runs cleanup when a signal from outside ends the process (Ctrl-C,
/// SIGTERM, a hang-up and every other one whose default ends it), before it
/// dies of that signal. cleanup must be async-signal-safe.
void run_on_fatal_signal(void (*cleanup)());

/// Gives the signal to handler, unless it was ignored when the program
/// started (nohup, a script's background job): then it stays ignored.
void handle_unless_ignored(int signal_number, void (*handler)(int));

/// While it lives, a signal that ends the process removes the file first:
/// a temporary file is not left behind by Ctrl-C or a request to stop.
class removal_on_signal {
public:
    explicit removal_on_signal(std::string_view dos_path);
    ~removal_on_signal();
    removal_on_signal(const removal_on_signal&) = delete;
    removal_on_signal& operator=(const removal_on_signal&) = delete;
    /// The file has taken its place (or is gone): leave it alone from now on.
    void release();

private:
    int slot_ = -1;
};

}  // namespace platform
