/*
 * Checks the words that describe a hub's connection. status_line_text turns a state word and an
 * error number into text, status_line_of also takes in what the Hub record holds (key print,
 * failure reason, address), and show_status_line hands the text to a window. No worker or socket
 * runs: each test stores the fields itself and compares the whole string, so a change of wording
 * has to be made here too.
 */
#include "hubs/status_line.h"

#include <gtest/gtest.h>

#include <atomic>

#include <vector>

#include "core/records.h"
#include "platform/socket_errors.h"
#include "support/recording_window.h"

namespace hw {
namespace {

using namespace hub_state;

// The states are bit sets, and several rows set more than one bit to pin which of them decides:
// kOperator wins over kNormalUser, and kBanSeen beside kConnected changes nothing. An error number
// without a known text is printed bare, as 10099 and 0 are.
TEST(StatusLine, FirstMatchingRowGivesTheText) {
    struct Case {
        std::uint32_t state;
        std::uint32_t last_error;
        const char* text;
    };
    const std::vector<Case> cases = {
        {kSocketError, 10061, "Error, code:Connection refused"},
        {kSocketError, 10060, "Error, code:Connection timeout"},
        {kSocketError, 10065, "Error, code:10065 (No route to host)"},
        {kSocketError, 10099, "Error, code:10099"},
        {kSocketError, 0, "Error, code:0"},
        {kSocketError, platform::tls_failure::kKeyPrintMismatch, "Error, TLS key print does not match"},
        {kSocketError, platform::tls_failure::kHandshakeFailed, "Error, TLS handshake failed"},
        {kSocketError | kConnected, 10061, "Connected"},  // not exactly the error value
        {kOperator | kNormalUser | kConnected, 0, "Connected, operator"},
        {kNormalUser | kConnected | kFirstChatSeen, 0, "Connected, normal user"},
        {kResolveError, 10061, "Error resolving hostname"},
        {kBanned | kBanSeen, 0, "Banned"},
        {kDroppedByHub, 0, "Disconnected by hub"},
        {kResolving, 0, "Resolving ..."},
        {kConnecting, 0, "Connecting ..."},
        {kConnected | kBanSeen | kSupportsIn, 0, "Connected"},
        {kNotConnected, 10061, "Not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(status_line_text(c.state, c.last_error), c.text);
    }
}

TEST(StatusLine, ShownForTheHubItIsAbout) {
    Hub hub;
    hub.state.store(kSocketError);
    hub.last_error.store(10060);
    const std::atomic<std::uint32_t> no_logins{0};
    test::RecordingWindow window(no_logins);
    show_status_line(window, hub);
    const auto calls = window.calls();
    // An ASSERT, because reading calls[0] from an empty vector would be undefined.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, test::RecordingWindow::Kind::StatusText);
    // Compares addresses: the call has to name this very Hub object, not an equal one.
    EXPECT_EQ(calls[0].hub, &hub);
    EXPECT_EQ(calls[0].text, "Error, code:Connection timeout");
}

// The key print is added only while the state is a connected one and the print is not empty. A hub
// that dropped the connection still has its print stored, yet the text leaves it out.
TEST(StatusLine, AnOpenTlsConnectionNamesItsKeyPrint) {
    const struct {
        std::uint32_t state;
        const char* key_print;
        const char* text;
    } cases[] = {
        {kConnected, "SHA256/ABC", "Connected over TLS, key print SHA256/ABC"},
        {kOperator | kConnected, "SHA256/ABC", "Connected, operator over TLS, key print SHA256/ABC"},
        {kConnected, "", "Connected"},
        {kDroppedByHub, "SHA256/ABC", "Disconnected by hub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Hub hub;
        hub.state.store(c.state);
        hub.tls_key_print.assign(c.key_print);
        EXPECT_EQ(status_line_of(hub), c.text);
    }
}

// The reason follows the code's own text after a colon, and an empty reason adds no colon. While
// connecting, a code and a reason still stored are both ignored.
TEST(StatusLine, AFailedConnectSaysWhyWhenItsCodeDoesNot) {
    const struct {
        std::uint32_t state;
        std::uint32_t last_error;
        const char* reason;
        const char* text;
    } cases[] = {
        {kSocketError, platform::tls_failure::kHandshakeFailed, "wrong version number",
         "Error, TLS handshake failed: wrong version number"},
        {kSocketError, platform::winsock::kConnectionRefused, "", "Error, code:Connection refused"},
        {kConnecting, platform::tls_failure::kHandshakeFailed, "left from the attempt before", "Connecting ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Hub hub;
        hub.state.store(c.state);
        hub.last_error.store(c.last_error);
        hub.connect_failure.assign(c.reason);
        EXPECT_EQ(status_line_of(hub), c.text);
    }
}

// The state is the same in all rows, so the address alone picks the text. The last one has a
// usable port, 411, and falls back to the general message.
TEST(StatusLine, AnAddressThatCannotBeConnectedToSaysWhy) {
    const struct {
        const char* address;
        const char* text;
    } cases[] = {
        {"adc://hub.example", "The address has no port: ADC hubs have no default one"},
        {"adc://hub.example:70000", "The address's port is above 65535"},
        {"no-such-host.example:411", "Error resolving hostname"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Hub hub;
        hub.settings.address.assign(c.address);
        hub.state.store(kResolveError);
        EXPECT_EQ(status_line_of(hub), c.text);
    }
}

}  // namespace
}  // namespace hw
