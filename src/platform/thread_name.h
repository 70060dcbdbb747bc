#pragma once
// Names the calling thread, so a worker reads as one in the system's tools.

namespace hw::platform {

// `name` is ASCII, 15 characters at most.
void name_this_thread(const char* name);

}  // namespace hw::platform
