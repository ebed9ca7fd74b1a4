// Cleanup when the process is ended by a signal (Ctrl-C, SIGTERM, hang-up).
#pragma once

namespace platform {

/// Runs cleanup when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process,
/// before it dies of that signal. cleanup must be async-signal-safe.
void run_on_fatal_signal(void (*cleanup)());

}  // namespace platform
