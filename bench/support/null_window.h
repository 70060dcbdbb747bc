#pragma once
// A window that shows nothing, for benchmarks that measure the bridge alone.

#include <string_view>

#include "console/window_operations.h"

namespace hw::bench {

class NullWindow final : public WindowOperations {
public:
    void set_status_text(const Hub&, std::string_view) override {}
    void append_console_text(std::string_view) override {}
    void add_to_hub_selector(Hub&, std::string_view) override {}
    void remove_from_hub_selector(const Hub&) override {}
    void uncheck_hub_item(Hub&) override {}
    void ignored_nicks_changed(const Hub&) override {}
    void update_title() override {}
};

}  // namespace hw::bench
