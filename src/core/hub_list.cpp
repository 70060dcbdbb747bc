#include "core/hub_list.h"

#include <algorithm>
#include <new>
#include <thread>

namespace hw {

namespace {
// How often reclaim() lets other threads run while it waits for the walks that
// began before its last move of the epoch to end.
constexpr int kMostWalkWaits = 100;
// Moves of the epoch after a record's retirement that put it out of every walk's reach.
constexpr std::uint32_t kEpochsToFree = 2;
}  // namespace

Hub* HubList::create() {
    std::unique_ptr<Hub> hub(new (std::nothrow) Hub{});
    if (!hub) return nullptr;
    std::lock_guard guard(records_lock_);
    hub->identity = next_identity_++;
    try {
        records_.push_back(std::move(hub));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return records_.back().get();
}

void HubList::link_at_tail(Hub& hub) {
    hub.next.store(nullptr);
    Hub* tail = head();
    if (tail == nullptr) {
        head_.store(&hub);
        return;
    }
    while (Hub* after = tail->next.load()) tail = after;
    tail->next.store(&hub);
}

void HubList::unlink(Hub& hub) {
    Hub* after = hub.next.load();
    if (head() == &hub) {
        head_.store(after);
    } else {
        for (Hub* walk = head(); walk != nullptr; walk = walk->next.load()) {
            if (walk->next.load() == &hub) {
                walk->next.store(after);
                break;
            }
        }
    }
    retire(hub);
}

void HubList::relink(const std::vector<Hub*>& order) {
    std::vector<Hub*> leaving;
    for (Hub* hub = head(); hub != nullptr; hub = hub->next.load())
        if (std::find(order.begin(), order.end(), hub) == order.end()) leaving.push_back(hub);
    // Each record's link is cleared as it is linked, so a walk that meets the list
    // meanwhile ends early at worst, never loops.
    head_.store(nullptr);
    for (Hub* hub : order) link_at_tail(*hub);
    for (Hub* hub : leaving) retire(*hub);
}

void HubList::retire(Hub& hub) {
    std::lock_guard guard(records_lock_);
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [&hub](const std::unique_ptr<Hub>& record) { return record.get() == &hub; });
    if (found == records_.end()) return;  // retired already
    // Room first, so the move cannot fail halfway; without room the record stays
    // where it is, allocated until the list goes.
    try {
        retired_.reserve(retired_.size() + 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    retired_.push_back(Retired{std::move(*found), walk_epoch_.load()});
    records_.erase(found);
}

std::size_t HubList::reclaim() {
    std::lock_guard guard(records_lock_);
    if (retired_.empty()) return 0;
    // Only this thread moves the epoch, so it cannot change between these reads.
    const auto moves_since = [this](const Retired& retired) { return walk_epoch_.load() - retired.epoch; };
    for (int wait = 0; moves_since(retired_.back()) < kEpochsToFree;) {
        // The counter the last move left behind: the walks in it began before that move.
        const std::uint32_t epoch = walk_epoch_.load();
        if (walks_[(epoch + 1) & 1].load() == 0) {
            walk_epoch_.store(epoch + 1);
        } else if (++wait == kMostWalkWaits) {
            break;  // the moves made so far count for the next reclaim
        } else {
            std::this_thread::yield();
        }
    }
    // Walks first, holders after: a walker that took a hold before its walk ended
    // is seen in the holders.
    std::erase_if(retired_, [&](const Retired& retired) {
        return moves_since(retired) >= kEpochsToFree && retired.hub->holders.load() == 0;
    });
    return retired_.size();
}

std::size_t HubList::allocated() const {
    std::lock_guard guard(records_lock_);
    return records_.size() + retired_.size();
}

std::size_t HubList::count() const {
    std::size_t n = 0;
    for_each([&n](const Hub&) { ++n; });
    return n;
}

int HubList::position_of(const Hub& hub) const {
    int position = -1, at = 0;
    for_each([&](const Hub& walk) {
        if (&walk == &hub && position < 0) position = at;
        ++at;
    });
    return position;
}

Hub* HubList::at(std::size_t position) const {
    Hub* found = nullptr;
    std::size_t k = 0;
    for_each([&](Hub& walk) {
        if (k++ == position) found = &walk;
    });
    return found;
}

}  // namespace hw
