#include "platform/signals.h"

#include <csignal>

namespace platform {

namespace {

// The signals that end a program from outside: Ctrl-C, a request to stop,
// a hang-up; Windows knows Ctrl-Break instead of the last two.
#ifdef SIGHUP
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#else
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGBREAK};
#endif

constexpr int most_cleanups = 4;
void (*cleanups[most_cleanups])() = {};
volatile std::sig_atomic_t cleanup_count = 0;

void on_signal(int signal_number)
{
    for (int i = 0; i < cleanup_count; ++i) cleanups[i]();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void run_on_fatal_signal(void (*cleanup)())
{
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == cleanup) return;
    if (cleanup_count == most_cleanups) return;
    cleanups[cleanup_count] = cleanup;
    cleanup_count = cleanup_count + 1;
    if (cleanup_count == 1)
        for (int signal_number : fatal_signals) std::signal(signal_number, on_signal);
}

}  // namespace platform
