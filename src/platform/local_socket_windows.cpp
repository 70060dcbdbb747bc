#include "platform/local_socket.h"

namespace hw::platform::local_socket {
namespace {

// The named pipe that takes the control socket's place on Windows is not built
// yet: the bridge runs without a control channel, and commands edit the
// settings file while no bridge runs.
constexpr char kNotBuilt[] = "this Windows build has no control channel yet";

}  // namespace

int listen_at(const std::string&, int, Made&, std::string& problem) {
    problem = kNotBuilt;
    return -1;
}

void remove(const std::string&, const Made&) {}

int accept(int) { return -1; }

int connect_to(const std::string&, std::string& problem) {
    problem = kNotBuilt;
    return -1;
}

bool peer_may_control(int) { return false; }

long receive(int, char*, std::size_t) { return -1; }

long send(int, const char*, std::size_t) { return -1; }

void close(int) {}

}  // namespace hw::platform::local_socket
