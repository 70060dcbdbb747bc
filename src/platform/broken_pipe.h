#pragma once

namespace hw::platform {

// A write to a pipe or socket whose reader went away fails with EPIPE instead
// of ending the process: a closed output is not an error for the bridge. Call
// first in main.
void ignore_broken_pipe();

}  // namespace hw::platform
