#pragma once
// One reply of the protocol handler to its own hub. It is built straight into
// the hub's SendBuffer under the hub's SendLock, held for this reply alone, and
// queued whole, or not at all when it does not fit behind what is queued.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/records.h"
#include "core/send_buffer.h"

namespace hw {

class HubReply {
public:
    explicit HubReply(Hub& hub);
    HubReply(const HubReply&) = delete;
    HubReply& operator=(const HubReply&) = delete;

    void put(std::string_view text);
    void put(char byte);

    // Lets `write(out, room)` write straight into the queue; it returns the number
    // of bytes it wrote, or no value when its text does not fit in `room` bytes.
    template <class Write>
    void put_with(Write&& write) {
        if (!fits_) return;
        const std::optional<std::size_t> written = write(bytes() + end_, kSendQueueLimit - end_);
        if (written && *written <= kSendQueueLimit - end_) {
            end_ += static_cast<std::uint32_t>(*written);
        } else {
            fits_ = false;
        }
    }

    // Queues the reply when all of it fit and wakes the hub's worker once the lock
    // is released; returns whether it was queued. Nothing can be put afterwards.
    bool queue();

private:
    char* bytes() { return guard_.buffer().bytes.data(); }

    SendLockGuard guard_;
    std::uint32_t end_;
    bool fits_ = true;
};

}  // namespace hw
