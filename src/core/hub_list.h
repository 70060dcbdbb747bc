#pragma once
// The HubList: hub records in configuration order, walked by every thread
// without a lock. Only the thread that edits settings (the window thread, or the
// control thread of a bridge without a window, or the loader before either)
// creates, links and unlinks; each change of the list is one atomic pointer
// store.
//
// A record that leaves the list is retired, and freed by reclaim() once nothing
// can reach it any more. Two things can: a walk that began before the record
// left (a worker relaying into every hub), and a holder (HubHold): the hub's own
// worker thread, or a window call queued for the window thread. The list counts
// the walks running and each record its holders; reclaim() frees the retired
// records without a holder at a moment when no walk runs. A walk that starts
// after that moment reads the list as the unlinks left it, so it cannot meet a
// retired record. Counting keeps walks free of locks at two atomic steps each,
// where hazard pointers would cost a step per record met; walks are short and
// workers spend most of their time waiting on their sockets, so moments without
// a walk come often, and a reclaim that finds none waits for the next one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/records.h"

namespace hw {

// The most hubs one bridge holds: every way of adding hubs refuses more.
inline constexpr std::size_t kMostHubs = 1000;

class HubList {
public:
    HubList() = default;
    HubList(const HubList&) = delete;
    HubList& operator=(const HubList&) = delete;

    // The first record of the list, or null; for the editing thread and tests.
    Hub* head() const { return head_.load(); }

    // A zero-filled record with its own identity, not yet linked; null when memory
    // is exhausted. The creator fills its settings, then links it.
    Hub* create();
    void link_at_tail(Hub& hub);
    // Removes the record from the list and retires it: it stays allocated until
    // reclaim() finds that nothing can reach it.
    void unlink(Hub& hub);
    // The list becomes the records of `order`, in that order (each created by this
    // list and either linked or just created); every other linked record is retired.
    void relink(const std::vector<Hub*>& order);
    // Retires every record.
    void clear() { relink({}); }

    // Frees each retired record that no walk and no holder can reach; returns how
    // many retired records are still waiting. Only the editing thread calls it,
    // between its operations, for it may still use a record it unlinked during one.
    std::size_t reclaim();
    // Records allocated: linked, just created, or retired and not yet freed.
    std::size_t allocated() const;

    std::size_t count() const;
    // Position of `hub` in the list, or -1 when it is not linked.
    int position_of(const Hub& hub) const;
    Hub* at(std::size_t position) const;

    // Visits every linked record. A record met here may be unlinked meanwhile; it
    // stays allocated until the walk ends, but a visitor that keeps it past its
    // visit takes a HubHold.
    template <class Visit>
    void for_each(Visit&& visit) const {
        const Walk walk(walks_);
        for (Hub* hub = head_.load(); hub != nullptr; hub = hub->next.load()) visit(*hub);
    }

private:
    // Counts one walk while it lasts. Every access of the count and of the links
    // is sequentially consistent: when reclaim() reads no walk after an unlink, a
    // walk that starts later reads the links as the unlink left them.
    class Walk {
    public:
        explicit Walk(std::atomic<std::uint32_t>& walks) : walks_(walks) { walks_.fetch_add(1); }
        ~Walk() { walks_.fetch_sub(1); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        std::atomic<std::uint32_t>& walks_;
    };

    void retire(Hub& hub);

    std::atomic<Hub*> head_{nullptr};
    mutable std::atomic<std::uint32_t> walks_{0};
    mutable std::mutex records_lock_;
    std::vector<std::unique_ptr<Hub>> records_;  // linked or just created
    std::vector<std::unique_ptr<Hub>> retired_;
    std::uint32_t next_identity_ = 1;
};

// Keeps a record allocated while it lives, whether or not the record stays in
// the list: a hub's worker thread holds its hub, a queued window call the hub it
// names. Taken only by one who can already reach the record (from a walk, or
// another hold).
class HubHold {
public:
    explicit HubHold(const Hub& hub) : hub_(&hub) { hub.holders.fetch_add(1); }
    HubHold(const HubHold& other) : hub_(other.hub_) {
        if (hub_ != nullptr) hub_->holders.fetch_add(1);
    }
    HubHold(HubHold&& other) noexcept : hub_(std::exchange(other.hub_, nullptr)) {}
    HubHold& operator=(const HubHold&) = delete;
    HubHold& operator=(HubHold&&) = delete;
    ~HubHold() {
        if (hub_ != nullptr) hub_->holders.fetch_sub(1);
    }

private:
    const Hub* hub_;
};

}  // namespace hw
