#pragma once
// A hub event as a line of text, for readable comparisons in tests.

#include <string>

#include "protocol/hub_events.h"

namespace hw::test {

// One event as a line of text: "chat <Hub-Security> [bot] hi".
std::string describe(const HubEvent& event);

}  // namespace hw::test
