/*
 * Plays the network from public fields that the test sets, and records what the worker asked for.
 * Calls return at once without sleeping, and connects, whether started or continued, draw their
 * steps from one shared queue.
 */
#include "support/fake_network.h"

#include <algorithm>
#include <cstring>

namespace hw::test {

std::shared_ptr<const platform::LookupAnswer> FakeNetwork::start_resolve(const std::string& host) {
    resolved.push_back(host);
    // Runs after the host is recorded but before its look-up is added, so the hook does not yet
    // find this one in `lookups`.
    if (during_resolve) during_resolve();
    lookups.push_back(std::make_shared<platform::LookupAnswer>());
    if (answers_at_once) {
        const auto found = addresses.find(host);
        // A host missing from the table is answered with address 0.
        lookups.back()->give(found == addresses.end() ? 0 : found->second);
    }
    return lookups.back();
}

platform::ConnectStep FakeNetwork::start_connect(const platform::ConnectTarget& target) {
    connects.emplace_back(target.address, target.port);
    targets.push_back(target);
    if (during_connect) during_connect();
    return next_connect_step();
}

platform::ConnectStep FakeNetwork::continue_connect(int /*socket*/) {
    ++connect_continuations;
    return next_connect_step();
}

platform::ConnectStep FakeNetwork::next_connect_step() {
    if (connect_steps.empty()) return platform::ConnectStep{platform::ConnectWait::None, false, connect_outcome};
    platform::ConnectStep step = connect_steps.front();
    connect_steps.pop_front();
    return step;
}

long FakeNetwork::receive(int /*socket*/, char* into, std::size_t room) {
    // A set failure wins over queued chunks, which stay in the queue.
    if (receive_fails) return kFailed;
    if (incoming.empty()) return peer_closed ? 0 : kWouldBlock;
    std::string& chunk = incoming.front();
    // With room for 4, the chunk "abcdef" gives "abcd" and leaves "ef" at the front for the next
    // call.
    const std::size_t n = std::min(room, chunk.size());
    std::memcpy(into, chunk.data(), n);
    chunk.erase(0, n);
    if (chunk.empty()) incoming.pop_front();
    return static_cast<long>(n);
}

long FakeNetwork::send(int /*socket*/, const char* bytes, std::size_t length) {
    if (send_fails) return kFailed;
    if (!writable) return 0;
    // With accepts_per_send at 3, a send of 10 bytes keeps 3 and returns 3, so the caller has to
    // offer the other 7 again.
    const std::size_t n = accepts_per_send < 0 ? length : std::min(length, static_cast<std::size_t>(accepts_per_send));
    sent.append(bytes, n);
    return static_cast<long>(n);
}

bool FakeNetwork::sends_from_any_thread(int /*socket*/) { return plain; }

bool FakeNetwork::more_after_short_read(int /*socket*/) { return !incoming.empty(); }

platform::Readiness FakeNetwork::wait(int socket, bool for_writing, platform::WakeSignal& /*wake*/, int /*timeout_ms*/) {
    ++waits;
    platform::Readiness readiness;
    if (socket < 0) return readiness;
    // A close or a failure counts as readable too, so that the worker calls receive() and learns
    // of it.
    readiness.readable = !incoming.empty() || peer_closed || receive_fails;
    readiness.writable = for_writing && writable;
    return readiness;
}

void FakeNetwork::close(int socket) {
    if (socket >= 0) closed.push_back(socket);
}

}  // namespace hw::test
