// Cleanup when the process is ended by a signal (Ctrl-C, SIGTERM, hang-up).
#pragma once

namespace platform {

/// Runs cleanup when a signal from outside ends the process (Ctrl-C,
/// SIGTERM, a hang-up and every other one whose default ends it), before it
/// dies of that signal. cleanup must be async-signal-safe.
void run_on_fatal_signal(void (*cleanup)());

/// Gives the signal to handler, unless it was ignored when the program
/// started (nohup, a script's background job): then it stays ignored.
void handle_unless_ignored(int signal_number, void (*handler)(int));

}  // namespace platform
