/*
 * Drives the socket layer as a TLS client on the loopback address, with scripted hubs at the other
 * end. Usually a TLS front end stands between the two and passes bytes on to the fixture's plain
 * hub, so a test can script and inspect the hub's side in clear text. Connections are made in one
 * go with connect_now, or step by step with start_connect and continue_connect where the handshake
 * itself is tested. A wait comes before each receive, and would-block still has to be handled
 * after it, because a readable TLS socket need not hold any data for the caller.
 */
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>
#include <thread>

#include "hubs/key_print.h"
#include "platform/socket.h"
#include "platform/socket_errors.h"
#include "platform/wake_signal.h"
#include "support/connect_now.h"
#include "support/scripted_hub.h"
#include "support/tls_front_end.h"

namespace hw::platform {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// The digest the openssl tools computed for the test certificate.
CertificateDigest digest_of(const test::TestCertificate& certificate) {
    return parse_key_print(certificate.key_print()).value();
}

class TlsConnection : public ::testing::Test {
protected:
    test::TestCertificate certificate;
    // The greeting is 8 bytes long, and the tests rely on that length, for example when they split
    // it into reads of 3 and 5.
    test::ScriptedHub hub{test::HubScript{"$Lock x|", {}, false}};
    WakeSignal wake;

    // Receives until `count` bytes came or the connection ended.
    static std::string receive_bytes(Network& network, int socket, std::size_t count, WakeSignal& wake) {
        // The result can be longer than `count`, since one receive takes up to 256 bytes, or
        // shorter if the connection ends or ten seconds pass. Comparing it with the exact text
        // catches both.
        std::string bytes;
        char chunk[256];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            // Waiting in slices of 100 ms lets the loop look at the deadline again even when
            // nothing arrives.
            if (!network.wait(socket, false, wake, 100).readable) continue;
            const long n = network.receive(socket, chunk, sizeof chunk);
            // Would-block is tested before the check for an end, so that a record without
            // application data is not taken for the end of the connection.
            if (n == Network::kWouldBlock) continue;
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }
};

TEST_F(TlsConnection, CarriesTheHubsBytesBothWaysAndReportsTheKeyPrint) {
    test::TlsFrontEnd front(certificate, hub.port());
    SystemNetwork network;
    const ConnectOutcome outcome = test::connect_now(network, {kLoopback, front.port(), true, "127.0.0.1"});
    ASSERT_GE(outcome.socket, 0) << outcome.error;
    EXPECT_EQ(outcome.certificate, digest_of(certificate));

    EXPECT_EQ(receive_bytes(network, outcome.socket, 8, wake), "$Lock x|");
    EXPECT_EQ(network.send(outcome.socket, "$Key y|", 7), 7);
    EXPECT_TRUE(hub.wait_for_received(0, "$Key y|"));

    hub.close(0);
    char rest[16];
    // Starting from would-block makes the loop run at least once; any other result, data or end,
    // stops it.
    long n = Network::kWouldBlock;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (n == Network::kWouldBlock && std::chrono::steady_clock::now() < deadline) {
        if (network.wait(outcome.socket, false, wake, 100).readable) n = network.receive(outcome.socket, rest, sizeof rest);
    }
    EXPECT_LE(n, 0) << "the hub's close reaches the bot as the end of the connection";
    network.close(outcome.socket);
}

// A read returns one record at most: after a short one, bytes still held by the
// session or records still in the socket count as waiting.
TEST_F(TlsConnection, MoreRecordsWaitAfterAShortRead) {
    test::TlsFrontEnd front(certificate, hub.port());
    SystemNetwork network;
    const ConnectOutcome outcome = test::connect_now(network, {kLoopback, front.port(), true});
    ASSERT_GE(outcome.socket, 0) << outcome.error;
    char bytes[64];
    // The first read that gives bytes (the hub's session tickets give none).
    const auto receive_some = [&](std::size_t room) {
        long n = Network::kWouldBlock;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (n == Network::kWouldBlock && std::chrono::steady_clock::now() < deadline) {
            if (network.wait(outcome.socket, false, wake, 100).readable) n = network.receive(outcome.socket, bytes, room);
        }
        return n;
    };
    // Three of the lock's 8 bytes are taken here. The other 5 are already out of the socket, so
    // polling the socket alone would not show them.
    EXPECT_EQ(receive_some(3), 3);
    EXPECT_TRUE(network.more_after_short_read(outcome.socket)) << "the rest of the record is held decrypted";
    EXPECT_EQ(receive_some(sizeof bytes), 5);
    EXPECT_FALSE(network.more_after_short_read(outcome.socket));

    // Two records in the socket at once: the second is sent once the first arrived.
    const auto socket_bytes = [&] {
        // FIONREAD counts the bytes still encrypted in the kernel's buffer, which shows that a
        // record arrived without reading it.
        int count = 0;
        return ::ioctl(outcome.socket, FIONREAD, &count) == 0 ? count : -1;
    };
    hub.send(0, "$A|");
    ASSERT_TRUE(network.wait(outcome.socket, false, wake, 10000).readable);
    const int first_record = socket_bytes();
    hub.send(0, "$B|");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only growth past the first record's size proves that the second one is there too. Reading
    // earlier would leave it to chance whether a second record was waiting.
    while (socket_bytes() <= first_record && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // There is room for 64 bytes and both records are present, yet only the 3 bytes of "$A|" come
    // back.
    EXPECT_EQ(receive_some(sizeof bytes), 3);
    EXPECT_TRUE(network.more_after_short_read(outcome.socket)) << "the second record waits in the socket";
    EXPECT_EQ(receive_some(sizeof bytes), 3);
    EXPECT_EQ(std::string(bytes, 3), "$B|");
    EXPECT_FALSE(network.more_after_short_read(outcome.socket));
    network.close(outcome.socket);
}

TEST_F(TlsConnection, APinnedKeyPrintMustMatch) {
    test::TlsFrontEnd front(certificate, hub.port());
    SystemNetwork network;
    CertificateDigest another = digest_of(certificate);
    // One flipped bit at index 31 makes the digests differ nowhere else, so a comparison that
    // stopped before that byte would wrongly accept this one.
    another[31] ^= 1;
    const struct {
        const char* name;
        std::optional<CertificateDigest> pinned;
        std::uint32_t error;
    } cases[] = {
        {"not pinned", std::nullopt, 0},
        {"pinned, same digest", digest_of(certificate), 0},
        {"pinned, another digest", another, tls_failure::kKeyPrintMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fifth value is the pinned digest; with nullopt the connection is made whatever the
        // certificate's digest is.
        const ConnectOutcome outcome = test::connect_now(network, {kLoopback, front.port(), true, "", c.pinned});
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.certificate, digest_of(certificate)) << "the digest seen is reported either way";
        if (c.error == 0) {
            EXPECT_GE(outcome.socket, 0);
            EXPECT_EQ(receive_bytes(network, outcome.socket, 8, wake), "$Lock x|");
            network.close(outcome.socket);
        } else {
            EXPECT_EQ(outcome.socket, -1);
        }
    }
}

// The handshake goes on step by step: a hub that never answers it leaves the
// caller free to do other work and to give up by closing the attempt.
TEST_F(TlsConnection, AHandshakeThatNeverFinishesNeverBlocksTheCaller) {
    test::TlsFrontEnd front(certificate, hub.port(), test::TlsFault::NeverHandshake);
    SystemNetwork network;
    ConnectStep step = network.start_connect({kLoopback, front.port(), true});
    // Takes at most 50 turns of 100 ms, about five seconds, and stops as soon as the handshake has
    // begun or the attempt has ended.
    for (int k = 0; k < 50 && !step.handshaking && step.wait != ConnectWait::None; ++k) {
        // Waits for what the last step asked for: writability or readability.
        network.wait(step.outcome.socket, step.wait == ConnectWait::Writable, wake, 100);
        step = network.continue_connect(step.outcome.socket);
    }
    ASSERT_TRUE(step.handshaking);
    ASSERT_EQ(step.wait, ConnectWait::Readable) << "the hello left; the hub's answer is awaited";
    const int socket = step.outcome.socket;
    EXPECT_FALSE(network.wait(socket, false, wake, 200).readable);
    // Continuing without an answer from the hub changes nothing: the attempt still asks for
    // readability and returns at once.
    EXPECT_EQ(network.continue_connect(socket).wait, ConnectWait::Readable);

    // A write in the middle of the handshake needs the hub's answer first: the
    // socket taking bytes is no reason to try it again.
    EXPECT_EQ(network.send(socket, "x", 1), 0);
    EXPECT_FALSE(network.wait(socket, true, wake, 200).writable);
    network.close(socket);
}

TEST_F(TlsConnection, AFailedHandshakeSaysWhy) {
    SystemNetwork network;
    // A plain hub answers the hello with its lock.
    const ConnectOutcome plain = test::connect_now(network, {kLoopback, hub.port(), true});
    EXPECT_EQ(plain.socket, -1);
    EXPECT_EQ(plain.error, tls_failure::kHandshakeFailed);
    // This is OpenSSL's own reason text for an answer that does not start like a TLS record.
    EXPECT_EQ(plain.reason, "wrong version number");

    // A hub that closes the connection in the middle of the handshake.
    test::ScriptedHub silent(test::HubScript{"", {}, false});
    ConnectStep step = network.start_connect({kLoopback, silent.port(), true});
    while (step.wait != ConnectWait::None && !step.handshaking) step = network.continue_connect(step.outcome.socket);
    // The hub has to have accepted the connection before it can close it, so this comes before
    // close(0).
    ASSERT_TRUE(silent.wait_for_connections(1));
    silent.close(0);
    // The close is noticed only by going on with the attempt, here for up to 100 turns of 100 ms.
    for (int k = 0; k < 100 && step.wait != ConnectWait::None; ++k) {
        network.wait(step.outcome.socket, step.wait == ConnectWait::Writable, wake, 100);
        step = network.continue_connect(step.outcome.socket);
    }
    EXPECT_EQ(step.outcome.socket, -1);
    EXPECT_EQ(step.outcome.error, tls_failure::kHandshakeFailed);
    EXPECT_EQ(step.outcome.reason, "the hub closed the connection during the handshake");
}

TEST_F(TlsConnection, APeerClosingInTheMiddleOfARecordEndsTheConnection) {
    // The handshake still succeeds with this fault, so connect_now returns an open socket and the
    // cut shows up only in receive.
    test::TlsFrontEnd front(certificate, hub.port(), test::TlsFault::CloseInFirstRecord);
    SystemNetwork network;
    const ConnectOutcome outcome = test::connect_now(network, {kLoopback, front.port(), true});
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
