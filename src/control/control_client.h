#pragma once
// The command's side of the control socket: sends one request to the bridge
// running on the folder and reads its reply, or follows its console text.

#include <cstdio>
#include <string>

#include "control/request.h"

namespace hw {

// Connects to the control socket at `path`; -1 with `problem` set when no bridge answers there.
int connect_to_bridge(const std::string& path, std::string& problem);

// Sends the request and reads the reply over a connected socket (which it closes).
Reply exchange_request(int socket, const Request& request);

// `tail`: after the bridge accepts, copies its console text to `out` until the
// bridge ends or the user stops the command. Returns the exit status.
int follow_console(int socket, std::FILE* out, std::FILE* err);

}  // namespace hw
