#include "console/headless_window.h"

#include <string>

#include "console/text_codec.h"
#include "core/records.h"

namespace hw {

void HeadlessWindow::set_status_text(const Hub& hub, std::string_view text) {
    std::string line = hub.settings.address.str();
    line += ": ";
    line += text;
    print_line(events_, line);
}

void HeadlessWindow::append_console_text(std::string_view text) {
    // A console line carries its own line ends, one or two; a terminal shows one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string line(text);  // already UTF-8
    line += '\n';
    console_.post(std::move(line));
}

void HeadlessWindow::add_to_hub_selector(Hub&, std::string_view) {}

void HeadlessWindow::remove_from_hub_selector(const Hub&) {}

void HeadlessWindow::uncheck_hub_item(Hub& hub) {
    hub.settings.flags.fetch_and(~hub_flag::kChecked, std::memory_order_relaxed);
}

void HeadlessWindow::update_title() {}

void HeadlessWindow::print_line(OutputQueue& output, std::string_view text) {
    // Converted straight into the line that is queued, room for its '\n' taken
    // at once, so a plain-text line costs one allocation and one copy.
    std::string line;
    line.reserve(text.size() + 1);
    append_windows1252_as_utf8(line, text);
    line += '\n';
    output.post(std::move(line));
}

}  // namespace hw
