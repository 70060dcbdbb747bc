#include "console/headless_window.h"

#include "console/terminal_text.h"
#include "console/text_codec.h"
#include "console/window_title.h"
#include "core/records.h"

namespace hw {

HeadlessWindow::HeadlessWindow(OutputQueue& console, OutputQueue& events, std::string caption,
                               const std::atomic<std::uint32_t>& logged_in_count)
    : console_(console), events_(events), logged_in_count_(logged_in_count), title_(std::move(caption)) {}

void HeadlessWindow::set_status_text(const Hub& hub, std::string_view text) {
    std::string line = hub.settings.address.str();
    line += ": ";
    line += text;
    print_line(events_, line);
}

void HeadlessWindow::append_console_text(std::string_view text) {
    // A console line carries its own line ends, one or two; a terminal shows one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string line;  // already UTF-8; what hub users wrote must not act on the terminal
    line.reserve(text.size() + 1);
    append_terminal_safe(line, text);
    line += '\n';
    console_.post(std::move(line));
}

void HeadlessWindow::add_to_hub_selector(Hub&, std::string_view) {}

void HeadlessWindow::remove_from_hub_selector(const Hub&) {}

void HeadlessWindow::uncheck_hub_item(Hub& hub) {
    hub.settings.flags.fetch_and(~hub_flag::kChecked, std::memory_order_relaxed);
}

void HeadlessWindow::update_title() {
    std::lock_guard guard(lock_);
    title_ = title_with_count(logged_in_count_.load(), title_);
    print_line(events_, title_);
}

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
