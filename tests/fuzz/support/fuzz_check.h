#pragma once
// The invariants a harness asserts: a broken one aborts, which the fuzzer
// reports as a finding with the input that broke it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/records.h"
#include "core/send_buffer.h"

namespace hw::fuzz {

// Each invariant's text names it; the fuzzer's stack trace shows where.
inline void require(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

// A hub's queue never exceeds 16,383 bytes and ends with '|' unless empty.
inline std::string_view require_sound_queue(Hub& hub) {
    SendLockGuard guard(hub);
    const SendBuffer& queue = guard.buffer();
    require(queue.length <= kSendQueueLimit, "a queue holds at most 16,383 bytes");
    require(queue.length == 0 || queue.bytes[queue.length - 1] == '|', "a queue ends with '|'");
    return {queue.bytes.data(), queue.length};
}

}  // namespace hw::fuzz
