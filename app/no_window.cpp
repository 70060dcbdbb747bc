// The program built without Qt, for servers: it runs only with --headless.

#include "app/window_run.h"

namespace hw {

bool has_window() { return false; }

void run_window(int&, char**, GlobalState&) {}

}  // namespace hw
