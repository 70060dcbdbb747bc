/*
 * Lets a peer through when its user id equals the expected one or is 0, root.
 */
#include "platform/local_socket.h"

namespace hw::platform::local_socket {

bool peer_allowed(std::uint32_t peer, std::uint32_t own) { return peer == own || peer == 0; }

}  // namespace hw::platform::local_socket
