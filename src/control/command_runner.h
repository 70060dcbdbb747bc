#pragma once
// Carries out a command from the command line in the current folder (the
// settings folder): through the bridge running there, or, with none running,
// on the settings file itself while holding the folder's lock.

#include <cstdio>

namespace hw {

struct CommandLine;

// Returns the exit status: 0, 1 for a failure, 2 for a usage error.
int run_command(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace hw
