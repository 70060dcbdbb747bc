#pragma once
// The request runner of a bridge without a window: the control thread is the
// one thread that edits settings, so a request runs there, one at a time.

#include <mutex>

#include "control/control_server.h"

namespace hw {

class SerialRunner final : public RequestRunner {
public:
    Reply run(const std::function<Reply()>& work) override {
        std::lock_guard guard(lock_);
        return work();
    }

private:
    std::mutex lock_;
};

}  // namespace hw
