#pragma once
// The ADC side of a connected hub's data pump: the session of the connection,
// the received bytes it turns into replies and events, and the bytes that left
// the send queue in ADC form but did not leave the socket yet.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "adc/session.h"

namespace hw {

struct Bridge;
struct Hub;

class AdcLink {
public:
    AdcLink(adc::LoginSettings login, adc::ClientIdentity identity) : session_(std::move(login), identity) {}

    // Queues the session's greeting, the first message of the connection, or
    // drops the connection when it does not fit.
    void greet(Hub& hub);

    // Where received bytes go before take_received().
    std::span<char> room() { return received_; }
    // Handles `count` bytes just received into room(): the session's replies are
    // queued, then its events go to the intake in order, until one asks the
    // worker to drop the connection.
    void take_received(Bridge& bridge, Hub& hub, std::size_t count);

    // Bytes on their way to the hub; `queued` are taken from the send queue
    // when none are left. All of them sent, the buffer is empty again.
    bool has_unsent() const { return sent_ < unsent_.size(); }
    void take_queued(std::string_view queued);
    std::string_view unsent() const { return std::string_view(unsent_).substr(sent_); }
    void mark_sent(std::size_t count);
    void forget_unsent();

    const adc::Session& session() const { return session_; }

private:
    adc::Session session_;
    std::array<char, 4096> received_{};
    std::string unsent_;
    std::size_t sent_ = 0;  // bytes of unsent_ that left already
    adc::SessionOutput output_;
};

}  // namespace hw
