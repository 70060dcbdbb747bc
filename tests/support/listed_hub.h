#pragma once
// A hub linked at the end of the list, as a loaded settings file gives it: the
// windows' tests start from such lists.

#include <cstdint>
#include <string>

#include "core/global_state.h"

namespace hw::test {

Hub& add_hub(GlobalState& state, const std::string& address, const std::string& alias,
             std::uint32_t flags = hub_flag::kGet | hub_flag::kSend | hub_flag::kChecked);

}  // namespace hw::test
