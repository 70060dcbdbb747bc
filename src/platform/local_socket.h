#pragma once
// The control channel's transport: a stream endpoint of the settings folder
// that only processes of the same user reach (a UNIX domain socket in the
// folder, or on Windows a named pipe whose name comes from the folder's path).
// The bridge listens on it; a command connects to it. Connections are named by
// an int, as sockets are, and waited on with local_socket::poll.

#include <cstdint>
#include <span>
#include <string>

#include "platform/socket_calls.h"

namespace hw::platform::local_socket {

// Which endpoint was made, so that only it is removed at the end.
struct Made {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
};

// Listens at `path` (replacing an endpoint left by a bridge that ended: the
// caller holds the folder's lock), non-blocking; -1 with `problem` on failure.
int listen_at(const std::string& path, int backlog, Made& made, std::string& problem);
// Removes the endpoint at `path` if it is still the one made.
void remove(const std::string& path, const Made& made);
// A waiting connection, non-blocking; -1 when none.
int accept(int listener);
// Connects to the endpoint at `path`; -1 with `problem` on failure. Only an
// endpoint served by the folder's owner (or by root) is trusted.
int connect_to(const std::string& path, std::string& problem);
// The rule on both ends: a bridge takes commands only from its own user and
// root, and a command trusts only a bridge of the folder's owner or root.
bool peer_allowed(std::uint32_t peer, std::uint32_t own);
// Whether the process at the other end of an accepted connection may control this one.
bool peer_may_control(int connection);
// Lets the machine's administrators in as well (or no more), for a bridge run
// as a system service under an account of its own (Windows: the pipe's
// security and the check of each command's user; elsewhere root is let in
// already). Call before listening.
void admit_administrators(bool admitted);

// A blocking or non-blocking receive and send: the count, 0 when the peer
// closed (receive) or nothing was taken (send), -1 on an error, -2 when it would wait.
long receive(int connection, char* into, std::size_t room);
long send(int connection, const char* bytes, std::size_t length);
void close(int connection);

// Waits on endpoints and connections from here together with sockets (the
// wake-up handles), as socket_calls::poll does.
int poll(std::span<socket_calls::PollEntry> entries, int timeout_ms);

}  // namespace hw::platform::local_socket
