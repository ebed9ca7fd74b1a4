// FLAGRUN: runs one of the six programs for a batch file that cannot see a
// host program's exit code (a board in DOSBox-X or dosemu2), and leaves the
// outcome as files the batch file tests with IF EXIST.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace flagrun {

/// The flag left instead of any EXITn.FLG when the program failed, could
/// not be run or gave no answer.
constexpr std::string_view failure_flag_name = "FAIL.FLG";

/// The flag left for exit code n: "EXITn.FLG".
std::string flag_name(int exit_code);

/// True for a name flag_name gives, in any case ("exit2.flg").
bool is_flag_name(std::string_view name);

/// The host file name of the program a batch file names (GATEKEEP,
/// gatekeep.exe, ...), or empty when it is none of the six.
std::string program_file_name(std::string_view typed);

/// The whole program; args[0] is its own path. Returns the exit code.
int run(const std::vector<std::string>& args);

}  // namespace flagrun
