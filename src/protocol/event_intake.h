#pragma once
// The intake of a hub whose session reports events (src/protocol/hub_events.h)
// rather than NMDC commands: each event takes the same steps as its NMDC
// counterpart. Chat lines, kick notices and private messages are written in the
// NMDC form of the send queue (protocol/queued_form.h) and go through the same chat
// intake, so every filter, the learning, the echo-loop check and the relay hold
// for them alike.

#include "protocol/hub_events.h"

namespace hw {

struct Bridge;
struct Hub;

// Called on the hub's worker thread with no SendLock held, like handle_command.
void take_hub_event(Bridge& bridge, Hub& hub, const HubEvent& event);

}  // namespace hw
