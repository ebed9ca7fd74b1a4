// ANSIPAGE: the board's ANSI screens (BOARDSUM's .ANS bulletins among them)
// as self-contained web pages.
// Usage: ansipage [OPTION]... [FILE]...; exit 0 done, 1 a file could not be
// read or written, 2 a wrong command line.
#pragma once

#include <string>
#include <vector>

namespace ansipage {

/// The whole program; args[0] is its own path. Returns the exit code.
int run(const std::vector<std::string>& args);

}  // namespace ansipage
