#include "console/headless_window.h"

#include <string>

#include "console/terminal_text.h"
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
    console_.post(terminal_line(text));  // already UTF-8; what hub users wrote must not act on the terminal
}

void HeadlessWindow::add_to_hub_selector(Hub&, std::string_view) {}

void HeadlessWindow::remove_from_hub_selector(const Hub&) {}

void HeadlessWindow::uncheck_hub_item(Hub& hub) {
    hub.settings.flags.fetch_and(~hub_flag::kChecked, std::memory_order_relaxed);
}

void HeadlessWindow::ignored_nicks_changed(const Hub&) {}

void HeadlessWindow::update_title() {}

void HeadlessWindow::print_line(OutputQueue& output, std::string_view text) {
    // A status text can quote the hub (its name, why it closed the connection).
    std::string utf8;
    append_windows1252_as_utf8(utf8, text);
    std::string line;
    line.reserve(utf8.size() + 1);
    append_terminal_safe(line, utf8);
    line += '\n';
    output.post(std::move(line));
}

}  // namespace hw
