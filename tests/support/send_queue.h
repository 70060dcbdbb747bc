#pragma once
// Reading and presetting a hub's send queue in tests, under its SendLock.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/records.h"

namespace hw::test {

// The queued bytes.
std::string queued(Hub& hub);
// Replaces the queue by `bytes`.
void set_queue(Hub& hub, std::string_view bytes);
// Appends `bytes` to the queue as an appender does, waking the hub's worker.
void append_to_queue(Hub& hub, std::string_view bytes);
// A non-chat command of exactly `length` bytes ("$" ... "|"), length >= 2.
std::string filler_command(std::size_t length);

}  // namespace hw::test
