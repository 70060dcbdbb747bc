/*
 * Creates hub records, owns them in the arena and links them into a chain that readers walk
 * without a lock. A record goes through create, has its settings filled, and is then linked, since
 * linking makes it visible to other threads.
 */
#include "core/hub_list.h"

#include <new>

namespace hw {

Hub* HubList::create() {
    std::unique_ptr<Hub> hub(new (std::nothrow) Hub{});
    if (!hub) return nullptr;
    std::lock_guard guard(arena_lock_);
    hub->identity = next_identity_++;
    try {
        arena_.push_back(std::move(hub));
    } catch (const std::bad_alloc&) {
        // The failed push_back leaves `hub` as owner, so the record is freed here; its identity
        // number is not reused.
        return nullptr;
    }
    return arena_.back().get();
}

void HubList::link_at_tail(Hub& hub) {
    hub.next.store(nullptr, std::memory_order_relaxed);
    Hub* tail = head();
    if (tail == nullptr) {
        head_.store(&hub, std::memory_order_release);
        return;
    }
    while (Hub* after = next_of(*tail)) tail = after;
    // The release store publishes the filled record to walkers that load the pointer with acquire.
    tail->next.store(&hub, std::memory_order_release);
}

void HubList::unlink(Hub& hub) {
    // The removed record keeps its own `next`, so a walk standing on it can carry on.
    Hub* after = next_of(hub);
    if (head() == &hub) {
        head_.store(after, std::memory_order_release);
        return;
    }
    for (Hub* walk = head(); walk != nullptr; walk = next_of(*walk)) {
        if (next_of(*walk) == &hub) {
            walk->next.store(after, std::memory_order_release);
            return;
        }
    }
}

std::size_t HubList::count() const {
    std::size_t n = 0;
    for_each([&n](const Hub&) { ++n; });
    return n;
}

int HubList::position_of(const Hub& hub) const {
    int position = 0;
    for (Hub* walk = head(); walk != nullptr; walk = next_of(*walk), ++position)
        if (walk == &hub) return position;
    return -1;
}

Hub* HubList::at(std::size_t position) const {
    Hub* walk = head();
    for (; walk != nullptr && position > 0; --position) walk = next_of(*walk);
    // Null when the position is past the end.
    return walk;
}

}  // namespace hw
