#pragma once
// The Windows Sockets error codes the status texts show, and the one table that
// maps the system's error numbers onto them.

#include <cstdint>

namespace hw::platform {

namespace winsock {
inline constexpr std::uint32_t kInterrupted = 10004;
inline constexpr std::uint32_t kAccessDenied = 10013;
inline constexpr std::uint32_t kBadAddress = 10014;
inline constexpr std::uint32_t kInvalidArgument = 10022;
inline constexpr std::uint32_t kTooManyOpenSockets = 10024;
inline constexpr std::uint32_t kWouldBlock = 10035;
inline constexpr std::uint32_t kInProgress = 10036;
inline constexpr std::uint32_t kAlreadyInProgress = 10037;
inline constexpr std::uint32_t kNotASocket = 10038;
inline constexpr std::uint32_t kProtocolNotSupported = 10043;
inline constexpr std::uint32_t kAddressFamilyNotSupported = 10047;
inline constexpr std::uint32_t kAddressInUse = 10048;
inline constexpr std::uint32_t kAddressNotAvailable = 10049;
inline constexpr std::uint32_t kNetworkDown = 10050;
inline constexpr std::uint32_t kNetworkUnreachable = 10051;
inline constexpr std::uint32_t kConnectionAborted = 10053;
inline constexpr std::uint32_t kConnectionReset = 10054;
inline constexpr std::uint32_t kNoBufferSpace = 10055;
inline constexpr std::uint32_t kAlreadyConnected = 10056;
inline constexpr std::uint32_t kNotConnected = 10057;
inline constexpr std::uint32_t kTimedOut = 10060;
inline constexpr std::uint32_t kConnectionRefused = 10061;
inline constexpr std::uint32_t kHostDown = 10064;
inline constexpr std::uint32_t kHostUnreachable = 10065;
}  // namespace winsock

// Failures of the TLS layer, beside the socket codes (outside their range).
namespace tls_failure {
inline constexpr std::uint32_t kHandshakeFailed = 20001;
inline constexpr std::uint32_t kKeyPrintMismatch = 20002;
}  // namespace tls_failure

// The Windows Sockets code for a system error number; one the table does not
// know becomes 10000 plus the number, so it still reads as a socket error.
std::uint32_t winsock_code(int error_number);

}  // namespace hw::platform
