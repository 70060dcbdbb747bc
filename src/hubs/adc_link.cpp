/*
 * Moves bytes between a hub's connection and its ADC session, using the hub's command to end the
 * connection when a reply cannot be queued.
 */
#include "hubs/adc_link.h"

#include "adc/wire_form.h"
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

void AdcLink::greet(Hub& hub) {
    queue_or_drop(hub, adc::Session::greeting());
}

void AdcLink::take_received(Bridge& bridge, Hub& hub, std::size_t count) {
    output_.events.clear();
    output_.replies.clear();
    session_.receive(std::string_view(received_.data(), count), output_);
    // Replies are queued before the events are handled; if they do not fit, this chunk's events
    // are skipped.
    if (!output_.replies.empty() && !queue_or_drop(hub, output_.replies)) return;
    for (const HubEvent& event : output_.events) {
        take_hub_event(bridge, hub, event);
        if (hub.command.load(std::memory_order_acquire) != WorkerCommand::Run) return;
    }
}

void AdcLink::take_queued(std::string_view queued) {
    adc::append_wire_form(unsent_, queued, session_.own_sid());
}

void AdcLink::mark_sent(std::size_t count) {
    // Handles partial sends: of 10 bytes, mark_sent(4) leaves 6 in unsent(), and mark_sent(6) then
    // empties the buffer.
    sent_ += count;
    if (!has_unsent()) forget_unsent();
}

void AdcLink::forget_unsent() {
    unsent_.clear();
    sent_ = 0;
}

}  // namespace hw
