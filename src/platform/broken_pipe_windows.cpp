#include "platform/broken_pipe.h"

namespace hw::platform {

// Windows raises no signal for a write to a closed pipe or socket: the write
// fails with an error, which is what the bridge wants.
void ignore_broken_pipe() {}

}  // namespace hw::platform
