#pragma once
// The HubList: hub records in configuration order, walked by every thread
// without a lock. Only the window thread (or the loader before it) links and
// unlinks; each change is one atomic pointer store. Records are owned by the
// list's arena and released only when the list itself goes at exit, so a worker
// or a walk that still holds an unlinked record never meets freed memory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/records.h"

namespace hw {

class HubList {
public:
    HubList() = default;
    HubList(const HubList&) = delete;
    HubList& operator=(const HubList&) = delete;

    Hub* head() const { return head_.load(std::memory_order_acquire); }
    static Hub* next_of(const Hub& hub) { return hub.next.load(std::memory_order_acquire); }

    // A zero-filled record with its own identity, not yet linked; null when memory
    // is exhausted. The creator fills its settings, then links it.
    Hub* create();
    void link_at_tail(Hub& hub);
    // Removes the record from the list; it stays allocated until exit.
    void unlink(Hub& hub);
    // Empties the list (the records stay allocated).
    void clear() { head_.store(nullptr, std::memory_order_release); }

    std::size_t count() const;
    // Position of `hub` in the list, or -1 when it is not linked.
    int position_of(const Hub& hub) const;
    Hub* at(std::size_t position) const;

    template <class Visit>
    void for_each(Visit&& visit) const {
        for (Hub* hub = head(); hub != nullptr; hub = next_of(*hub)) visit(*hub);
    }

private:
    std::atomic<Hub*> head_{nullptr};
    std::mutex arena_lock_;
    std::vector<std::unique_ptr<Hub>> arena_;
    std::uint32_t next_identity_ = 1;
};

}  // namespace hw
