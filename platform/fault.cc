/*
 * Holds one process-wide fault hook that the platform's file operations check through fault_wanted
 * before they touch the system. fault_countdown installs a counting hook when built and clears it
 * when destroyed. The hook shares a flag with its fault_countdown, so fired() tells whether a
 * fault was delivered.
 */
#include "platform/fault.h"

#include <memory>
#include <utility>

namespace platform {

namespace {
fault_hook& installed_hook()
{
    // Built on first use, so the hook is ready before any file operation asks.
    static fault_hook hook;
    return hook;
}
}  // namespace

void set_fault_hook(fault_hook hook) { installed_hook() = std::move(hook); }

void clear_fault_hook() { installed_hook() = nullptr; }

std::string_view file_op_name(file_op op)
{
    switch (op) {
    case file_op::open: return "open";
    case file_op::stat: return "stat";
    case file_op::read: return "read";
    case file_op::write: return "write";
    case file_op::seek: return "seek";
    case file_op::sync: return "sync";
    case file_op::truncate: return "truncate";
    case file_op::rename: return "rename";
    case file_op::remove: return "remove";
    case file_op::lock: return "lock";
    case file_op::close: return "close";
    }
    return "?";
}

bool fault_wanted(file_op op, std::string_view host_path)
{
    const fault_hook& hook = installed_hook();
    // An empty hook means no operation is ever failed.
    return hook && hook(op, host_path);
}

fault_countdown::fault_countdown(file_op op, unsigned nth, bool persistent) : fired_(std::make_shared<bool>(false))
{
    set_fault_hook([op, nth, persistent, seen = 0u, fired = fired_](file_op what, std::string_view) mutable {
        if (what != op) return false;
        ++seen;
        // With nth = 3, only the third matching call fails; when persistent, the third and every
        // later one fail.
        const bool fail = persistent ? seen >= nth : seen == nth;
        if (fail) *fired = true;
        return fail;
    });
}

fault_countdown::fault_countdown(unsigned nth) : fired_(std::make_shared<bool>(false))
{
    // Counts operations of every kind, so nth = 1 fails the very first call.
    set_fault_hook([nth, seen = 0u, fired = fired_](file_op, std::string_view) mutable {
        const bool fail = ++seen >= nth;
        if (fail) *fired = true;
        return fail;
    });
}

fault_countdown::~fault_countdown() { clear_fault_hook(); }

}  // namespace platform
