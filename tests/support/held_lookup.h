#pragma once
// A name look-up for SystemNetwork that waits until the test lets it answer, as
// a resolver that does not answer holds the system's look-up. Each look-up
// thread holds a share of the hold, so the test can tell when every one ended.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace hw::test {

class HeldLookUp {
public:
    HeldLookUp() = default;
    HeldLookUp(const HeldLookUp&) = delete;
    HeldLookUp& operator=(const HeldLookUp&) = delete;
    // Lets every look-up end, so none is left waiting on this test.
    ~HeldLookUp() { answer(0); }

    platform::SystemNetwork::NameLookup look_up() const {
        return [hold = hold_](const std::string& host) {
            std::unique_lock lock(hold->mutex);
            hold->asked_for.push_back(host);
            hold->answered.wait(lock, [&] { return hold->address.has_value(); });
            return *hold->address;
        };
    }
    // Every look-up, held or still to come, answers `address`.
    void answer(std::uint32_t address) {
        {
            std::lock_guard lock(hold_->mutex);
            hold_->address = address;
        }
        hold_->answered.notify_all();
    }
    std::vector<std::string> asked_for() const {
        std::lock_guard lock(hold_->mutex);
        return hold_->asked_for;
    }
    // Nothing but this object holds the hold: every look-up and every network
    // given one has ended.
    bool only_holder() const { return hold_.use_count() == 1; }

private:
    struct Hold {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<std::uint32_t> address;
        std::vector<std::string> asked_for;
    };
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
};

}  // namespace hw::test
