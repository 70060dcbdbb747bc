/*
 * Turns a hub's state bits and last error code into the text the user reads. status_line_of()
 * takes the base text from status_line_text() and appends details that fit the state: the reason
 * of a failed connect, or the key print, redirect and login note of an open connection.
 * connect_failure_text() draws on the same TLS and socket tables but keeps the number for refused
 * and timed-out connects, where status_line_text() leaves it out.
 */
#include "hubs/status_line.h"

#include <array>
#include <string_view>

#include "console/window_operations.h"
#include "core/records.h"
#include "core/text_helpers.h"
#include "hubs/hub_address.h"
#include "platform/socket_errors.h"
#include "protocol/hub_login.h"

namespace hw {
namespace {

// Codes in this short form need a row in kReasons too, or their text would end at the colon.
constexpr std::uint32_t kConnectionRefused = 10061;
constexpr std::uint32_t kConnectionTimeout = 10060;

// A row applies when its bit is set, whatever other bits accompany it, so the order of the rows
// decides between several set bits.
struct StateRow {
    std::uint32_t bit;
    std::string_view text;
};

// Rows after the socket error, in the order they are tested.
constexpr std::array<StateRow, 9> kStateRows = {{
    {hub_state::kWrongPassword, "Disconnected by hub: wrong password"},
    {hub_state::kOperator, "Connected, operator"},
    {hub_state::kNormalUser, "Connected, normal user"},
    {hub_state::kResolveError, "Error resolving hostname"},
    {hub_state::kBanned, "Banned"},
    {hub_state::kDroppedByHub, "Disconnected by hub"},
    {hub_state::kResolving, "Resolving ..."},
    {hub_state::kConnecting, "Connecting ..."},
    {hub_state::kConnected, "Connected"},
}};

// The TLS failures in words; empty for a socket code.
std::string_view tls_failure_text(std::uint32_t code) {
    // TLS failures arrive in the same error value as socket codes, so callers ask here first and
    // take an empty result as "look it up as a socket code".
    switch (code) {
        case platform::tls_failure::kHandshakeFailed:
            return "Error, TLS handshake failed";
        case platform::tls_failure::kKeyPrintMismatch:
            return "Error, TLS key print does not match";
        default:
            return {};
    }
}

// What the common Windows Sockets codes mean, so a number never stands alone.
std::string_view socket_error_reason(std::uint32_t code) {
    namespace ws = platform::winsock;
    static constexpr struct {
        std::uint32_t code;
        std::string_view reason;
    } kReasons[] = {
        {ws::kAccessDenied, "Permission denied"},
        {ws::kTooManyOpenSockets, "Too many open sockets"},
        {ws::kAddressNotAvailable, "Address not available"},
        {ws::kNetworkDown, "Network is down"},
        {ws::kNetworkUnreachable, "Network unreachable"},
        {ws::kConnectionAborted, "Connection aborted"},
        {ws::kConnectionReset, "Connection reset by the hub"},
        {ws::kNoBufferSpace, "No buffer space"},
        {ws::kTimedOut, "Connection timeout"},
        {ws::kConnectionRefused, "Connection refused"},
        {ws::kHostDown, "Host is down"},
        {ws::kHostUnreachable, "No route to host"},
    };
    for (const auto& [known, reason] : kReasons)
        if (known == code) return reason;
    // Empty tells numbered_error_text() to show the number without brackets.
    return {};
}

// "Error, code:" and the number, with what it means beside it when that is known.
std::string numbered_error_text(std::uint32_t code) {
    // For example, 10054 becomes "Error, code:10054 (Connection reset by the hub)".
    std::string text = "Error, code:" + decimal_text(code);
    if (const std::string_view reason = socket_error_reason(code); !reason.empty())
        text += " (" + std::string(reason) + ")";
    return text;
}

std::string socket_error_text(std::uint32_t code) {
    if (const std::string_view tls = tls_failure_text(code); !tls.empty()) return std::string(tls);
    // Refused and timed-out connects read as the reason alone, after "Error, code:".
    if (code == kConnectionRefused || code == kConnectionTimeout)
        return "Error, code:" + std::string(socket_error_reason(code));
    return numbered_error_text(code);
}

}  // namespace

std::string status_line_text(std::uint32_t state, std::uint32_t last_error) {
    // A socket error counts only when it is the whole state; combined with other bits, the rows
    // below decide.
    if (state == hub_state::kSocketError) return socket_error_text(last_error);
    // With both kConnected and kOperator set, the operator row is reached first and gives
    // "Connected, operator"; plain "Connected" is left for a state with none of the earlier bits.
    for (const StateRow& row : kStateRows) {
        if ((state & row.bit) != 0) return std::string(row.text);
    }
    return "Not connected";
}

std::string status_line_of(const Hub& hub) {
    // Loaded once, so each test below judges the same state even if the worker changes it
    // meanwhile.
    const std::uint32_t state = hub.load_state();
    if (state == hub_state::kResolveError) {
        // An address that cannot be connected to says why, as the worker showed it.
        std::string address_error = parse_hub_address(hub.settings.address.str()).error;
        // When the address parses without an error, the lookup itself failed and the general
        // resolve text below is used.
        if (!address_error.empty()) return address_error;
    }
    std::string text = status_line_text(state, hub.last_error.load(std::memory_order_relaxed));
    if (state == hub_state::kSocketError) {
        const std::string reason = hub.connect_failure.str();
        if (!reason.empty()) text += ": " + reason;
    }
    // The parts are appended in reading order, such as "Connected, operator over TLS, key print X,
    // redirected to Y". The login note comes last because with_login_note() is given the text
    // built so far.
    if (has_open_connection(state)) {
        const std::string key_print = hub.tls_key_print.str();
        if (!key_print.empty()) text += over_tls_text(key_print);
        const std::string redirect = hub.redirected_to.str();
        if (!redirect.empty()) text += ", redirected to " + redirect;
        text = with_login_note(text, hub);
    }
    return text;
}

std::string connect_failure_text(std::uint32_t error, std::string_view reason) {
    const std::string_view tls = tls_failure_text(error);
    // A TLS failure replaces the numbered form entirely; the reason, when there is one, follows
    // either form.
    std::string text = tls.empty() ? numbered_error_text(error) : std::string(tls);
    if (!reason.empty()) text += ": " + std::string(reason);
    return text;
}

std::string over_tls_text(std::string_view key_print) {
    // The leading space belongs to the result, as callers append it directly to a state text.
    return std::string(" over TLS, key print ") + std::string(key_print);
}

void show_status_line(WindowOperations& window, const Hub& hub) { window.set_status_text(hub, status_line_of(hub)); }

}  // namespace hw
