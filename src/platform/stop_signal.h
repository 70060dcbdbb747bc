#pragma once
// How the system asks the bridge to stop: SIGINT and SIGTERM; on Windows
// Ctrl+C, Ctrl+Break, closing the console, logoff and shutdown. A stop request
// over the control channel asks the same way.

namespace hw::platform {

// Makes the stop requests wait for wait_for_stop_signal rather than end the
// process: blocks SIGINT and SIGTERM for the calling thread and every thread it
// starts afterwards, or takes the console's control events. Call first in main.
void block_stop_signals();

// Waits until a stop request arrives (or, with a timeout, until it passes);
// true when one came.
bool wait_for_stop_signal(int timeout_ms = -1);

// Asks this process to stop, as a stop request from the system does.
void request_stop();

// Whether a user's logoff is a stop request (the default): a service outlives
// the logoff of every user, and Windows tells it of each one.
void set_logoff_stops(bool stops);

}  // namespace hw::platform
