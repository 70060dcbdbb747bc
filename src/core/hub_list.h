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
// worker thread, or a window call queued for the window thread. Each record
// counts its holders; the list counts the walks running, in one of two counters
// chosen by an epoch. reclaim() moves the epoch on only when the counter that
// the last move left behind is empty, so every walk counted before that move has
// ended; a record retired in epoch E is out of reach of every walk once the
// epoch is E + 2. New walks count in the other counter, so a move never waits
// for the walks running now, however busy the list is, and the moves made by
// one reclaim() count for the next: a walk that lasts keeps records allocated
// only until it ends. Counting keeps walks free of locks at two atomic steps
// each, where hazard pointers would cost a step per record met.

#include <array>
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
        const Walk walk(*this);
        for (Hub* hub = head_.load(); hub != nullptr; hub = hub->next.load()) visit(*hub);
    }

private:
    // Counts one walk while it lasts, in the counter of the epoch it read. Every
    // access of the epoch, the counters and the links is sequentially consistent.
    class Walk {
    public:
        explicit Walk(const HubList& list) : count_(list.walks_[list.walk_epoch_.load() & 1]) {
            count_.fetch_add(1);
        }
        ~Walk() { count_.fetch_sub(1); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        std::atomic<std::uint32_t>& count_;
    };

    void retire(Hub& hub);

    // A record out of the list, and the epoch it left in.
    struct Retired {
        std::unique_ptr<Hub> hub;
        std::uint32_t epoch;
    };

    std::atomic<Hub*> head_{nullptr};
    std::atomic<std::uint32_t> walk_epoch_{0};
    mutable std::array<std::atomic<std::uint32_t>, 2> walks_{};
    mutable std::mutex records_lock_;
    std::vector<std::unique_ptr<Hub>> records_;  // linked or just created
    std::vector<Retired> retired_;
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
