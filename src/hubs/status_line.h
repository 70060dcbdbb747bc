#pragma once
// The hub editor's status line: where the selected hub's connection stands, as
// read from its state when the user selects the hub. The worker overwrites it
// with its own texts at each later change.

#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

struct Hub;
class WindowOperations;

// The first matching row wins: a socket error ("Error, code:" and the code, in
// words for refused and timed-out connects, with its meaning beside it for others; a TLS failure in words of its own),
// then logged in as operator or normal user, resolve error, banned,
// disconnected by the hub, resolving, connecting, connected, and "Not connected".
std::string status_line_text(std::uint32_t state, std::uint32_t last_error);
// The hub's status line: status_line_text with the reason of a failed connect
// attempt, and for an open TLS connection the key print it was made with.
std::string status_line_of(const Hub& hub);

// What the worker shows when a connect fails with `error`: "Error, code:" and
// the number with its meaning in brackets when known ("Error, code:10061
// (Connection refused)"), or the TLS failure in words, followed by ": " and
// `reason` when there is one.
std::string connect_failure_text(std::uint32_t error, std::string_view reason = {});
// What an open TLS connection adds to "Connected" and the logged-in texts.
std::string over_tls_text(std::string_view key_print);

void show_status_line(WindowOperations& window, const Hub& hub);

}  // namespace hw
