// Test seam of the platform layer: lets a test make one chosen file
// operation fail, the way a full disk or a yanked network share would.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace platform {

/// The file operations a test can make fail.
/// lock: taking a sharing lock of an open (ours, and each of dosemu2's lock
/// folders) or the lock around a record write; close: closing a file, which
/// is where a network share tells of data it could not write.
enum class file_op { open, stat, read, write, seek, sync, truncate, rename, remove, lock, close };

/// Decides whether one operation on one host path fails. Called before the
/// operation touches the system; returning true makes it fail with EIO.
using fault_hook = std::function<bool(file_op op, std::string_view host_path)>;

/// Installs a hook for the rest of the process (or until cleared). Tests only.
void set_fault_hook(fault_hook hook);
void clear_fault_hook();

/// Installs a hook for as long as it lives; the hook goes however the
/// scope ends (a failed assertion included).
class scoped_fault_hook {
public:
    explicit scoped_fault_hook(fault_hook hook) { set_fault_hook(std::move(hook)); }
    ~scoped_fault_hook() { clear_fault_hook(); }
    scoped_fault_hook(const scoped_fault_hook&) = delete;
    scoped_fault_hook& operator=(const scoped_fault_hook&) = delete;
};

/// The operation's name, for messages.
std::string_view file_op_name(file_op op);

/// True when the installed hook wants this operation to fail.
bool fault_wanted(file_op op, std::string_view host_path);

/// A hook that fails the nth call (counted from 1) of one kind of operation,
/// and every later one too when persistent. The countdown style lets a test
/// rerun the same work for n = 1, 2, 3, ... until it succeeds.
class fault_countdown {
public:
    fault_countdown(file_op op, unsigned nth, bool persistent = false);
    /// Every operation of any kind fails from the nth of all on, as when a
    /// disk or a network share goes away for good.
    explicit fault_countdown(unsigned nth);
    ~fault_countdown();
    fault_countdown(const fault_countdown&) = delete;
    fault_countdown& operator=(const fault_countdown&) = delete;

    /// Whether the fault was actually delivered.
    bool fired() const { return *fired_; }

private:
    std::shared_ptr<bool> fired_;
};

}  // namespace platform
