#pragma once
// The system's socket calls that SystemNetwork and the wake-up handle rest on,
// one implementation per system. A socket is named by an int (a descriptor; on
// Windows a SOCKET, whose values are small handles); -1 is none. Errors are
// Windows Sockets codes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/network.h"

namespace hw::platform::socket_calls {

// The IPv4 address of a dotted text ("10.0.0.5"), host byte order; false for anything else.
bool parse_dotted(const std::string& host, std::uint32_t& address);
// The first IPv4 address of a name, 0 when there is none.
std::uint32_t look_up(const std::string& host);
// Starts a non-blocking TCP connection: the socket, with `in_progress` when the
// connect goes on; -1 with `error` when it failed at once.
int start_tcp(std::uint32_t address, std::uint16_t port, bool& in_progress, std::uint32_t& error);
// Whether a connect in progress has finished, one way or the other, without waiting.
bool connect_finished(int socket);
// How a finished connect went: 0, or the error code.
std::uint32_t connect_error(int socket);
// As Network::receive and Network::send on a plain socket.
long receive(int socket, char* into, std::size_t room);
long send(int socket, const char* bytes, std::size_t length);
// The bytes waiting to be read.
std::size_t waiting_bytes(int socket);
void close(int socket);

struct PollEntry {
    int socket = -1;
    bool for_reading = false;
    bool for_writing = false;
    // Results: readable includes a hang-up or an error, which the next receive reports.
    bool readable = false;
    bool writable = false;
};
// Waits until one entry is ready or timeout_ms passed (-1: no limit); the
// count of ready entries, 0 on timeout, -1 on an error. Interrupted waits go on.
int poll(std::span<PollEntry> entries, int timeout_ms);

}  // namespace hw::platform::socket_calls
