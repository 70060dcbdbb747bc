#pragma once
// The hub editor's status line: where the selected hub's connection stands, as
// read from its state when the user selects the hub. The worker overwrites it
// with its own texts at each later change.

#include <cstdint>
#include <string>

namespace hw {

struct Hub;
class WindowOperations;

// The first matching row wins: a socket error ("Error, code:" and the code, in
// words for refused and timed-out connects), then logged in as operator or
// normal user, resolve error, banned, disconnected by the hub, resolving,
// connecting, connected, and "Not connected".
std::string status_line_text(std::uint32_t state, std::uint32_t last_error);

void show_status_line(WindowOperations& window, const Hub& hub);

}  // namespace hw
