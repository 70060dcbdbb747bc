#pragma once
// The data pump of a connected hub. Each pass receives what is waiting (data
// waiting has priority), then sends, unless what it received ended the
// connection or changed the worker's command. Received bytes are shown and
// logged raw with "Sho&w everything", then, from an NMDC hub, cut into commands
// at each "|" and handed to the protocol handler in arrival order, or, from an
// ADC or IRC hub, handed to the connection's session. The send queue leaves whole
// (an ADC or IRC hub's in its session's form, an IRC hub's lines paced unless
// the bot can flood the hub), except that a queue starting with a chat command
// waits for the flood interval after the last emptying send unless the bot can
// flood the hub. The flood interval is measured on the clock, so incoming
// traffic does not stretch it.

#include <cstdint>
#include <optional>

#include "core/send_buffer.h"
#include "adc/session.h"
#include "hubs/session_link.h"
#include "irc/session.h"
#include "hubs/receive_buffer.h"
#include "nmdc/listed_users.h"
#include "platform/network.h"

namespace hw {

struct Bridge;
struct Hub;

// The longest wait of a connected worker with nothing to send: received data
// and queued bytes end it at once (appenders wake the worker), and so does a
// WorkerCommand written from another thread (toggle_connection wakes the worker).
// A bound all the same, so a mailbox write that wakes nobody is still seen.
inline constexpr int kIdleWaitMs = 1000;

// What the worker waits for after a pass: at most `wait_ms`, and also for the
// socket to take bytes when `for_writing`. 0 runs the next pass at once.
struct PassWait {
    int wait_ms = 0;
    bool for_writing = false;
};

// While a plain connection is open the pump is the queue's SendBuffer::sender
// (for an ADC or IRC hub from the moment its session's wire form is settled): a thread that appends
// to an empty queue (the relay) may send it at once through the same code,
// under the SendLock. Not under TLS, whose session must not be written while
// the worker reads it. A session's bytes not yet sent are kept under the SendLock too.
class DataPump final : private QueueSender {
public:
    DataPump(Bridge& bridge, Hub& hub, platform::Network& network) : bridge_(bridge), hub_(hub), network_(network) {}
    // No other thread sends through a pump that is gone.
    ~DataPump();
    DataPump(const DataPump&) = delete;
    DataPump& operator=(const DataPump&) = delete;

    // A new connection on `socket`: nothing received is held over, anything
    // queued before it is discarded.
    void start(int socket);
    // A new connection to an ADC hub; its greeting is queued by greet_hub().
    void start_adc(int socket, adc::LoginSettings login, const adc::ClientIdentity& identity);
    // A new connection to an IRC server; its first message is queued by greet_hub().
    void start_irc(int socket, irc::LoginSettings login);
    // Queues the session's first message after the queue was reset for the connection.
    void greet_hub() {
        if (link_) link_->greet(hub_);
    }
    // The socket, valid from start() until close(); -1 without one.
    int socket() const { return socket_; }
    // Ends the connection: no other thread sends on the socket any more, then it is closed.
    void close();

    // One pass. `seen` is what the wait right before it saw of the socket; without
    // one the pass looks at the socket itself. `lost` is set when the hub closed
    // the connection or a receive failed.
    struct Pass {
        bool lost = false;
        PassWait wait;
    };
    Pass pass(const std::optional<platform::Readiness>& seen = std::nullopt);

    // Steps of 100 ms left before a chat command may leave (0: it may leave now).
    std::uint32_t send_delay() const;

private:
    // The connection on `socket` begins, for the ADC session already made or none.
    void open(int socket);
    // Receives until nothing more is waiting; false when the connection is lost.
    bool receive();
    PassWait send();
    // With the SendLock held: the wait when nothing may leave now (an empty
    // queue, or a chat command first within the flood interval).
    std::optional<PassWait> held_back(const SendBuffer& queue, std::uint64_t now) const;
    // With the SendLock held: sends what the socket takes of an NMDC hub's queue.
    PassWait send_queued(SendBuffer& queue, std::uint64_t now);
    bool send_queue_now(SendBuffer& queue) override;
    // With the SendLock held: a session's queue into the session's form, and sent.
    PassWait send_queue_in_session_form(SendBuffer& queue, std::uint64_t now);
    // With the SendLock held: sends what the session released of its queue.
    PassWait send_session_bytes(std::uint64_t now);
    // Makes the pump the queue's sender once the session's wire form is settled.
    void offer_session_sending();
    // With the SendLock held.
    PassWait after_emptying_send(std::uint64_t now);

    Bridge& bridge_;
    Hub& hub_;
    platform::Network& network_;
    int socket_ = -1;
    ReceiveBuffer received_;  // an NMDC hub's
    ListedUsers users_;       // an NMDC hub's, of the connection
    std::optional<SessionLink> link_;  // an ADC or IRC hub's, from its start until the connection ends
    bool session_sender_offered_ = false;  // the pump is the session's queue sender; valid while link_ is
    // From this moment on the clock a chat command may leave; touched only under
    // the SendLock, as the relay's thread sends too. Lives as long as the worker
    // and starts at 0, so the first chat command leaves at once.
    std::uint64_t chat_allowed_at_ms_ = 0;
};

}  // namespace hw
