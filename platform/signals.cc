#include "platform/signals.h"

#include "platform/file.h"
#include "platform/file_host.h"

#include <csignal>
#include <cstring>
#include <signal.h>

namespace platform {

namespace {

// The signals that end a program from outside: Ctrl-C, a request to stop, a
// hang-up, the timers and limits whose default is to end the process, every
// other signal whose default ends it (the power, the I/O and real-time
// ones), and an abort; Windows knows Ctrl-Break instead of most of them. A closed
// output pipe is no signal here (see prepare_standard_streams), and the
// faults of a broken program are left to the host and its debuggers.
// A write beyond a file-size limit is a failed write (SIGXFSZ is ignored
// from the start), not a signal that ends the program.
#ifdef SIGHUP
constexpr int fatal_signals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGSYS,  SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
#else
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGBREAK, SIGABRT};
#endif

constexpr int most_cleanups = 8;
void (*cleanups[most_cleanups])() = {};
volatile std::sig_atomic_t cleanup_count = 0;

bool ignored_now(int signal_number)
{
#ifdef SIGHUP
    struct sigaction now {};
    return ::sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
#else
    // No way to look without setting: set it back at once.
    void (*previous)(int) = std::signal(signal_number, SIG_IGN);
    if (previous != SIG_ERR) std::signal(signal_number, previous);
    return previous == SIG_IGN;
#endif
}

void on_signal(int signal_number)
{
    for (int i = 0; i < cleanup_count; ++i) cleanups[i]();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The temporary files to remove on a signal, in plain memory that the
// handler can read.
constexpr int most_temporaries = 4;
char temporary_paths[most_temporaries][max_host_path + 1];
volatile std::sig_atomic_t temporary_in_use[most_temporaries] = {};

void remove_temporaries()
{
    for (int i = 0; i < most_temporaries; ++i)
        if (temporary_in_use[i]) host::remove_now(temporary_paths[i]);
}

}  // namespace

void run_on_fatal_signal(void (*cleanup)())
{
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == cleanup) return;
    if (cleanup_count == most_cleanups) return;
    cleanups[cleanup_count] = cleanup;
    cleanup_count = cleanup_count + 1;
    if (cleanup_count == 1) {
        // A signal ignored when the program started was never going to end it.
        for (int signal_number : fatal_signals) handle_unless_ignored(signal_number, on_signal);
#ifdef SIGRTMIN
        // The real-time signals end a process too, when nobody handles them.
        for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
            handle_unless_ignored(signal_number, on_signal);
#endif
    }
}

void handle_unless_ignored(int signal_number, void (*handler)(int))
{
    if (!ignored_now(signal_number)) std::signal(signal_number, handler);
}

removal_on_signal::removal_on_signal(std::string_view dos_path)
{
    std::string host;
    if (!resolve_path(dos_path, host)) return;
    run_on_fatal_signal(remove_temporaries);
    for (int i = 0; i < most_temporaries; ++i) {
        if (temporary_in_use[i]) continue;
        std::memcpy(temporary_paths[i], host.c_str(), host.size() + 1);
        temporary_in_use[i] = 1;
        slot_ = i;
        return;
    }
}

removal_on_signal::~removal_on_signal() { release(); }

void removal_on_signal::release()
{
    if (slot_ >= 0) temporary_in_use[slot_] = 0;
    slot_ = -1;
}

}  // namespace platform
