#pragma once
// The one process-wide state: the global settings, the hub list and the few
// values the window and the workers share. It is created once by the entry point
// and passed by reference; there is no global instance.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/fixed_text.h"
#include "core/hub_list.h"
#include "core/records.h"

namespace hw {

struct GlobalState {
    GlobalSettings settings;
    HubList hubs;
    // The hub open in the hub editor: null at start and once that hub is deleted.
    std::atomic<Hub*> selected_hub{nullptr};
    // Hubs on which the bot is logged in; changed only by atomic steps, never below 0.
    std::atomic<std::uint32_t> logged_in_count{0};
    // Held while a worker counts a rising line and searches for a twin, so two
    // records of one hub cannot both decide to give way at the same moment.
    std::mutex echo_loop_lock;
    // The font chooser's face name; not persisted.
    FixedText<32> font_face_name;
};

}  // namespace hw
