#pragma once
// The bridge with its window, kept apart from the entry point so that a build
// for servers, without Qt, links the same program without it.

#include "core/global_state.h"

namespace hw {

// Whether this build has the window.
bool has_window();

// Runs the bridge with the window until the user leaves it (the caller saves).
void run_window(int& argc, char** argv, GlobalState& state);

}  // namespace hw
