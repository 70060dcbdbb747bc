/*
 * Carries data both ways between a hub's worker and its line session. Received bytes and timer
 * ticks go into the session, and deliver() queues the replies and hands on the events that result.
 * Outgoing bytes are appended to unsent_, release() moves released_ forward over them, and
 * mark_sent() moves sent_ after it, so sent_ stays at or below released_ as long as callers report
 * no more than unsent() offered.
 */
#include "hubs/session_link.h"

#include <algorithm>

#include "core/bridge.h"
#include "core/global_state.h"
#include "core/records.h"
#include "protocol/event_intake.h"
#include "protocol/hub_reply.h"

namespace hw {
namespace {

// Queues a message whole or drops the connection: the hub waits for it.
bool queue_or_drop(Hub& hub, std::string_view message) {
    HubReply reply(hub);
    reply.put(message);
    if (reply.queue()) return true;
    hub.command.store(WorkerCommand::Drop, std::memory_order_release);
    return false;
}

}  // namespace

void SessionLink::greet(Hub& hub) {
    queue_or_drop(hub, session_->first_message());
}

void SessionLink::take_received(Bridge& bridge, Hub& hub, std::size_t count, std::uint64_t now_ms) {
    last_received_ms_ = now_ms;
    heard_ = true;
    output_.events.clear();
    output_.replies.clear();
    session_->receive(std::string_view(received_.data(), count), output_);
    deliver(bridge, hub);
}

void SessionLink::tick(Bridge& bridge, Hub& hub, std::uint64_t now_ms) {
    if (!heard_) {
        last_received_ms_ = now_ms;  // the connection's start counts as hearing from the hub
        heard_ = true;
    }
    output_.events.clear();
    output_.replies.clear();
    const std::uint64_t wait_ms = std::uint64_t{bridge.state.settings.reconnect_seconds.load()} * 1000;
    // The min() keeps the unsigned silence from wrapping: with the last receive at 5000 and now at
    // 4990 it is 0, not a huge number.
    session_->tick(SessionClock{now_ms, now_ms - std::min(now_ms, last_received_ms_), wait_ms}, output_);
    deliver(bridge, hub);
}

void SessionLink::deliver(Bridge& bridge, Hub& hub) {
    if (!output_.replies.empty() && !queue_or_drop(hub, output_.replies)) return;
    for (const HubEvent& event : output_.events) {
        take_hub_event(bridge, hub, event);
        // Any command other than Run, set by an event or from outside, leaves the remaining events
        // undelivered.
        if (hub.command.load(std::memory_order_acquire) != WorkerCommand::Run) return;
    }
}

void SessionLink::take_queued(std::string_view queued) {
    session_->append_wire_form(unsent_, queued);
}

std::uint64_t SessionLink::release(std::uint64_t now_ms, bool unpaced) {
    const std::optional<LinePacing> pacing = session_->pacing();
    if (unpaced || !pacing) {
        released_ = unsent_.size();
        return 0;
    }
    // A leaky bucket: each line adds its interval to the pacing's clock, and a
    // line leaves while that clock is less than a burst ahead of now.
    const std::uint64_t burst_ms = std::uint64_t{pacing->burst} * pacing->interval_ms;
    paced_until_ms_ = std::max(paced_until_ms_, now_ms);
    while (released_ < unsent_.size()) {
        // With a burst of 4 and an interval of 2000, an idle clock at 10000 lets four lines go and
        // stands at 18000; the fifth would need 20000 > 18000, so 12000 is returned as its time.
        if (paced_until_ms_ + pacing->interval_ms > now_ms + burst_ms) return paced_until_ms_ + pacing->interval_ms - burst_ms;
        const std::size_t newline = unsent_.find('\n', released_);
        released_ = newline == std::string::npos ? unsent_.size() : newline + 1;
        paced_until_ms_ += pacing->interval_ms;
    }
    return 0;
}

void SessionLink::mark_sent(std::size_t count) {
    sent_ += count;
    if (!has_unsent()) forget_unsent();
}

void SessionLink::forget_unsent() {
    // paced_until_ms_ is left alone, so emptying the buffer does not grant a fresh burst.
    unsent_.clear();
    sent_ = 0;
    released_ = 0;
}

}  // namespace hw
