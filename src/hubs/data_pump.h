#pragma once
// The data pump of a connected hub. Each pass either receives (data waiting has
// priority) or sends: received bytes are shown and logged raw with "Sho&w
// everything", cut into commands at each "|" and handed to the protocol handler
// in arrival order; the send queue leaves whole, except that a queue starting
// with a chat command waits for the flood interval after the last emptying send
// unless the bot can flood the hub. The flood interval is measured on the clock,
// so incoming traffic does not stretch it.

#include <cstdint>

#include "hubs/receive_buffer.h"

namespace hw {

struct Bridge;
struct Hub;
namespace platform {
class Network;
}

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

class DataPump {
public:
    DataPump(Bridge& bridge, Hub& hub, platform::Network& network) : bridge_(bridge), hub_(hub), network_(network) {}

    // A new connection on `socket`: nothing received is held over.
    void start(int socket) {
        socket_ = socket;
        received_.clear();
    }
    // The socket, valid from start() until the connection ends; -1 without one.
    int socket() const { return socket_; }
    void stop() { socket_ = -1; }

    // One pass. `lost` is set when the hub closed the connection or a receive failed.
    struct Pass {
        bool lost = false;
        PassWait wait;
    };
    Pass pass();

    // Steps of 100 ms left before a chat command may leave (0: it may leave now).
    std::uint32_t send_delay() const;

private:
    // Receives while bytes are waiting; false when the connection is lost.
    bool receive();
    PassWait send();

    Bridge& bridge_;
    Hub& hub_;
    platform::Network& network_;
    int socket_ = -1;
    ReceiveBuffer received_;
    // From this moment on the clock a chat command may leave. Lives as long as
    // the worker and starts at 0, so the first chat command leaves at once.
    std::uint64_t chat_allowed_at_ms_ = 0;
};

}  // namespace hw
