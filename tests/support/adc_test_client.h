#pragma once
// An ADC session on a real socket for tests, until the hub worker runs ADC hubs:
// connects to a hub on loopback, sends the greeting, feeds every received byte
// to the session and sends its replies, and records its events as text.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adc/session.h"
#include "protocol/hub_events.h"
#include "support/describe_event.h"

namespace hw::test {

class AdcTestClient {
public:
    AdcTestClient(std::uint16_t port, adc::LoginSettings settings);
    ~AdcTestClient();
    AdcTestClient(const AdcTestClient&) = delete;
    AdcTestClient& operator=(const AdcTestClient&) = delete;

    // Sends the bot's chat command; false before the hub gave a SID.
    bool say(std::string_view text);
    // Sends bytes as they are, as another client would.
    void send_raw(std::string_view bytes) { send_all(bytes); }
    // The SID the hub gave; empty before.
    std::string own_sid() const;

    std::vector<std::string> events() const;
    adc::SessionState state() const;
    // The hub closed the connection.
    bool closed() const { return closed_; }

    bool wait_for_event(std::string_view text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void run();
    void send_all(std::string_view bytes);

    int fd_ = -1;
    adc::Session session_;
    mutable std::mutex lock_;  // the session and the events
    std::mutex write_lock_;    // the reader's replies and the test's chat do not interleave
    std::vector<std::string> events_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closed_{false};
    std::thread reader_;
};

}  // namespace hw::test
