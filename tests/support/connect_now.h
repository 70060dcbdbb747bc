#pragma once
// A connection made the way a test wants it: started and taken on step by step
// until it stands or fails, waiting on the socket in between, as a worker does
// between its passes.

#include "platform/network.h"

namespace hw::test {

// The attempt's end; an attempt still waiting after `timeout_ms` is closed and
// reported as 10060.
platform::ConnectOutcome connect_now(platform::Network& network, const platform::ConnectTarget& target,
                                     int timeout_ms = 10000);

}  // namespace hw::test
