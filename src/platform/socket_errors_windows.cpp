#include "platform/socket_errors.h"

namespace hw::platform {

// Winsock's own error numbers are the codes the status texts show.
std::uint32_t winsock_code(int error_number) {
    return error_number < 0 ? 10000u : static_cast<std::uint32_t>(error_number);
}

}  // namespace hw::platform
