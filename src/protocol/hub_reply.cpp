#include "protocol/hub_reply.h"

#include <cstring>

namespace hw {

HubReply::HubReply(Hub& hub) : guard_(hub), end_(guard_.buffer().length) {
    // A queue filled to its limit leaves no room; anything put is then dropped.
    if (end_ > kSendQueueLimit) fits_ = false;
}

void HubReply::put(std::string_view text) {
    if (!fits_) return;
    if (text.size() > kSendQueueLimit - end_) {
        fits_ = false;
        return;
    }
    if (!text.empty()) std::memcpy(bytes() + end_, text.data(), text.size());
    end_ += static_cast<std::uint32_t>(text.size());
}

void HubReply::put(char byte) {
    put(std::string_view(&byte, 1));
}

bool HubReply::queue() {
    if (!fits_) return false;
    fits_ = false;
    guard_.buffer().length = end_;
    guard_.wake_worker_on_release();
    return true;
}

}  // namespace hw
