#pragma once

namespace hw::platform {

// Blocks SIGINT and SIGTERM for the calling thread and every thread it starts
// afterwards, so they can be taken by wait_for_stop_signal. Call first in main.
void block_stop_signals();

// Waits until SIGINT or SIGTERM arrives (or, with a timeout, until it passes);
// true when a signal came.
bool wait_for_stop_signal(int timeout_ms = -1);

}  // namespace hw::platform
