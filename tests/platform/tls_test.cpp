#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/key_print.h"
#include "platform/socket.h"
#include "platform/socket_errors.h"
#include "platform/wake_signal.h"
#include "support/scripted_hub.h"
#include "support/tls_front_end.h"

namespace hw::platform {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(KeyPrint, Base32AsRfc4648WithoutPadding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},           {"f", "MY"},          {"fo", "MZXQ"},         {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"}, {std::string_view("\xff\x00", 2), "74AA"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(base32_text(bytes_of(bytes)), text);
    }
}

TEST(KeyPrint, WrittenPrintsMatchWithoutRegardToCaseOrPadding) {
    const std::string seen = "SHA256/MZXW6YTBOI";
    const struct {
        const char* written;
        bool matches;
    } cases[] = {
        {"SHA256/MZXW6YTBOI", true},    {"sha256/mzxw6ytboi", true}, {"SHA256/MZXW6YTBOI======", true},
        {"SHA256/MZXW6YTBOJ", false},   {"SHA256/MZXW6YTBO", false}, {"MZXW6YTBOI", false},
        {"SHA1/MZXW6YTBOIAB", false},   {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(key_print_matches(c.written, seen), c.matches);
    }
    EXPECT_FALSE(key_print_matches("", ""));
}

class TlsConnection : public ::testing::Test {
protected:
    test::TestCertificate certificate;
    test::ScriptedHub hub{test::HubScript{"$Lock x|", {}, false}};
    WakeSignal wake;

    // Receives until `count` bytes came or the connection ended.
    static std::string receive_bytes(Network& network, int socket, std::size_t count, WakeSignal& wake) {
        std::string bytes;
        char chunk[256];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (!network.wait(socket, false, wake, 100).readable) continue;
            const long n = network.receive(socket, chunk, sizeof chunk);
            if (n == Network::kWouldBlock) continue;
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }
};

TEST_F(TlsConnection, CarriesTheHubsBytesBothWaysAndReportsTheKeyPrint) {
    test::TlsFrontEnd front(certificate, hub.port());
    PosixNetwork network;
    const ConnectOutcome outcome = network.connect({kLoopback, front.port(), true, "127.0.0.1", ""});
    ASSERT_GE(outcome.socket, 0) << outcome.error;
    EXPECT_EQ(outcome.key_print, certificate.key_print());

    EXPECT_EQ(receive_bytes(network, outcome.socket, 8, wake), "$Lock x|");
    EXPECT_EQ(network.send(outcome.socket, "$Key y|", 7), 7);
    EXPECT_TRUE(hub.wait_for_received(0, "$Key y|"));

    hub.close(0);
    char rest[16];
    long n = Network::kWouldBlock;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (n == Network::kWouldBlock && std::chrono::steady_clock::now() < deadline) {
        if (network.wait(outcome.socket, false, wake, 100).readable) n = network.receive(outcome.socket, rest, sizeof rest);
    }
    EXPECT_LE(n, 0) << "the hub's close reaches the bot as the end of the connection";
    network.close(outcome.socket);
}

TEST_F(TlsConnection, APinnedKeyPrintMustMatch) {
    test::TlsFrontEnd front(certificate, hub.port());
    PosixNetwork network;
    const struct {
        const char* name;
        std::string key_print;
        std::uint32_t error;
    } cases[] = {
        {"pinned, same print", certificate.key_print(), 0},
        {"pinned, same print in lower case", "sha256/" + [&] {
             std::string lower = certificate.key_print().substr(7);
             for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return lower;
         }(), 0},
        {"pinned, another print", "SHA256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
         tls_failure::kKeyPrintMismatch},
        {"pinned, not a print at all", "nonsense", tls_failure::kKeyPrintMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectOutcome outcome = network.connect({kLoopback, front.port(), true, "", c.key_print});
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.key_print, certificate.key_print()) << "the print seen is reported either way";
        if (c.error == 0) {
            EXPECT_GE(outcome.socket, 0);
            EXPECT_EQ(receive_bytes(network, outcome.socket, 8, wake), "$Lock x|");
            network.close(outcome.socket);
        } else {
            EXPECT_EQ(outcome.socket, -1);
        }
    }
}

TEST_F(TlsConnection, AHandshakeThatNeverFinishesTimesOutLikeAConnect) {
    test::TlsFrontEnd front(certificate, hub.port(), test::TlsFault::NeverHandshake);
    PosixNetwork network(300);
    const auto start = std::chrono::steady_clock::now();
    const ConnectOutcome outcome = network.connect({kLoopback, front.port(), true, "", ""});
    EXPECT_EQ(outcome.socket, -1);
    EXPECT_EQ(outcome.error, winsock::kTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(TlsConnection, APlainHubRefusesTheHandshake) {
    PosixNetwork network(5000);
    const ConnectOutcome outcome = network.connect({kLoopback, hub.port(), true, "", ""});
    EXPECT_EQ(outcome.socket, -1);
    EXPECT_EQ(outcome.error, tls_failure::kHandshakeFailed);
}

TEST_F(TlsConnection, APeerClosingInTheMiddleOfARecordEndsTheConnection) {
    test::TlsFrontEnd front(certificate, hub.port(), test::TlsFault::CloseInFirstRecord);
    PosixNetwork network;
    const ConnectOutcome outcome = network.connect({kLoopback, front.port(), true, "", ""});
    ASSERT_GE(outcome.socket, 0) << outcome.error;
    char bytes[64];
    long n = Network::kWouldBlock;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (n == Network::kWouldBlock && std::chrono::steady_clock::now() < deadline) {
        if (network.wait(outcome.socket, false, wake, 100).readable) n = network.receive(outcome.socket, bytes, sizeof bytes);
    }
    EXPECT_EQ(n, Network::kFailed) << "half a record is not data, and the cut is not a clean close";
    network.close(outcome.socket);
}

}  // namespace
}  // namespace hw::platform
