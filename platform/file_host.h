// What the host-neutral file code asks of each host. Inside the platform
// layer only.
#pragma once

namespace platform::host {

/// Removes a file at once; safe to call from a signal handler.
void remove_now(const char* host_path);

}  // namespace platform::host
