// GATEKEEP: compares the on-line caller's security level with a target and
// answers lower, equal or higher as exit code 0, 1 or 2.
#pragma once

#include <string>
#include <vector>

namespace gatekeep {

/// The whole program; args[0] is its own path. Returns the exit code.
int run(const std::vector<std::string>& args);

}  // namespace gatekeep
