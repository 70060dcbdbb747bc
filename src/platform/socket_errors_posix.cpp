/*
 * Turns errno values into Windows Sockets codes by walking one constant table, with a computed
 * code for a number the table lacks.
 */
#include "platform/socket_errors.h"

#include <cerrno>
#include <cstddef>

namespace hw::platform {
namespace {

// One row of the table. Several system errors may share a code, so a code cannot be turned back
// into one errno: ECONNRESET and EPIPE both give 10054.
struct ErrorPair {
    int error_number;
    std::uint32_t code;
};

// errno -> Windows Sockets code.
constexpr ErrorPair kErrorTable[] = {
    {EINTR, winsock::kInterrupted},
    {EACCES, winsock::kAccessDenied},
    {EPERM, winsock::kAccessDenied},
    {EFAULT, winsock::kBadAddress},
    {EINVAL, winsock::kInvalidArgument},
    {EMFILE, winsock::kTooManyOpenSockets},
    {ENFILE, winsock::kTooManyOpenSockets},
    {EAGAIN, winsock::kWouldBlock},
    {EINPROGRESS, winsock::kInProgress},
    {EALREADY, winsock::kAlreadyInProgress},
    {ENOTSOCK, winsock::kNotASocket},
    {EBADF, winsock::kNotASocket},
    {EPROTONOSUPPORT, winsock::kProtocolNotSupported},
    {EAFNOSUPPORT, winsock::kAddressFamilyNotSupported},
    {EADDRINUSE, winsock::kAddressInUse},
    {EADDRNOTAVAIL, winsock::kAddressNotAvailable},
    {ENETDOWN, winsock::kNetworkDown},
    {ENETUNREACH, winsock::kNetworkUnreachable},
    {ECONNABORTED, winsock::kConnectionAborted},
    {ECONNRESET, winsock::kConnectionReset},
    {EPIPE, winsock::kConnectionReset},
    {ENOBUFS, winsock::kNoBufferSpace},
    {ENOMEM, winsock::kNoBufferSpace},
    {EISCONN, winsock::kAlreadyConnected},
    {ENOTCONN, winsock::kNotConnected},
    {ETIMEDOUT, winsock::kTimedOut},
    {ECONNREFUSED, winsock::kConnectionRefused},
    {EHOSTDOWN, winsock::kHostDown},
    {EHOSTUNREACH, winsock::kHostUnreachable},
};

}  // namespace

// ECONNREFUSED is found in the table and gives 10061; a number without a row, say 200, gives
// 10200. Negative numbers count as 0 and give 10000, which keeps the sum from wrapping around.
std::uint32_t winsock_code(int error_number) {
    for (const ErrorPair& pair : kErrorTable) {
        if (pair.error_number == error_number) return pair.code;
    }
    return 10000u + static_cast<std::uint32_t>(error_number < 0 ? 0 : error_number);
}

}  // namespace hw::platform
