// DURATION: how long a program ran. "-START" stamps the time in
// DURATION.TIM in the current directory; "-END log" reads the stamp back,
// deletes it and appends the elapsed time and the date to the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duration {

/// The log line of an elapsed time ending at a local date: hours not
/// wrapped at 24, year less 1900; ends in "\n".
std::string elapsed_line(std::uint32_t elapsed_seconds, int year, int month, int day);

/// The whole program with the clock at now_seconds. Returns the exit code.
int run_with(const std::vector<std::string>& args, std::int64_t now_seconds);

/// The program: args[0] is its own path.
int run(const std::vector<std::string>& args);

}  // namespace duration
