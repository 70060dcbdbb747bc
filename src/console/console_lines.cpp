#include "console/console_lines.h"

#include "console/day_logs.h"
#include "console/window_operations.h"
#include "core/global_state.h"
#include "core/text_helpers.h"
#include "protocol/bridge.h"

namespace hw {
namespace {

// Builds the hub's line with the current clock stamp and hands it on.
void show_line(Bridge& bridge, const Hub& hub, std::string_view text, ConsoleLineEnd end) {
    std::array<char, decltype(hub.prefix)::capacity> prefix{};
    const std::size_t prefix_length = hub.prefix.copy_to(prefix.data());
    ConsoleLineArea area;
    const DateTexts dates = bridge.logs.date_texts();
    console_append(bridge, build_console_line(area, dates.clock_stamp_view(),
                                              std::string_view(prefix.data(), prefix_length), text, end));
}

}  // namespace

std::string_view build_console_line(ConsoleLineArea& area, std::string_view clock_stamp,
                                    std::string_view prefix, std::string_view text, ConsoleLineEnd end) {
    TextWriter line(area.data(), area.size());
    line.put(clock_stamp.substr(0, 8));
    TextWriter body(area.data(), line.position() + kConsoleBodyRoom, line.position());
    body.put(prefix);
    body.put(':');
    body.put(' ');
    for (char byte : text) body.put(byte == '\0' ? ' ' : byte);
    line = TextWriter(area.data(), area.size(), body.position());
    line.put(end == ConsoleLineEnd::WithEmptyLine ? "\r\n\r\n" : "\r\n");
    line.terminate();
    return line.view();
}

void console_plain(Bridge& bridge, const Hub& hub, std::string_view text) {
    if (!bridge.state.settings.has_option(option::kUpdateWindow)) return;
    show_line(bridge, hub, text, ConsoleLineEnd::Single);
}

void console_status(Bridge& bridge, const Hub& hub, std::string_view text) {
    const GlobalSettings& settings = bridge.state.settings;
    if (!settings.has_option(option::kUpdateWindow)) return;
    const bool show_everything = settings.has_option(option::kShowEverything);
    if (!show_everything && !is_logged_in(hub.load_state())) return;
    show_line(bridge, hub, text, show_everything ? ConsoleLineEnd::WithEmptyLine : ConsoleLineEnd::Single);
}

void console_verbose(Bridge& bridge, const Hub& hub, std::string_view text) {
    const GlobalSettings& settings = bridge.state.settings;
    if (!settings.has_option(option::kUpdateWindow) || !settings.has_option(option::kShowEverything)) return;
    show_line(bridge, hub, text, ConsoleLineEnd::WithEmptyLine);
}

void console_append(Bridge& bridge, std::string_view line) {
    if (!bridge.state.settings.has_option(option::kUpdateWindow)) return;
    bridge.window.append_console_text(line);
}

}  // namespace hw
