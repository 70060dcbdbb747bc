/*
 * Puts lines about a hub into the console window. console_plain(), console_status() and
 * console_verbose() differ in the conditions they set; a line that passes goes through
 * show_line(), which collects stamp and prefix, and build_console_line(), which writes it as UTF-8
 * into a fixed area. console_append() hands it to the window.
 */
#include "console/console_lines.h"

#include <algorithm>
#include <span>

#include "console/day_logs.h"
#include "console/window_operations.h"
#include "core/bridge.h"
#include "core/global_state.h"
#include "core/text_helpers.h"
#include "relay/text_conversion.h"

namespace hw {
namespace {

// Builds the hub's line with the current clock stamp and hands it on.
void show_line(Bridge& bridge, const Hub& hub, std::string_view text, ConsoleLineEnd end) {
    std::array<char, decltype(hub.prefix)::capacity> prefix{};
    const std::size_t prefix_length = hub.prefix.copy_to(prefix.data());
    // The line is built in this local area and the view handed on points into it, so it has to be
    // used before the function returns.
    ConsoleLineArea area;
    const DateTexts dates = bridge.logs.date_texts();
    console_append(bridge, build_console_line(area, bridge.conversion, hub_encoding(hub.settings),
                                              dates.clock_stamp_view(),
                                              std::string_view(prefix.data(), prefix_length), text, end));
}

// Writes `part` converted to UTF-8 and returns the position after it.
std::size_t put_in_utf8(const TextConversion& conversion, HubEncoding encoding, std::string_view part,
                        ConsoleLineArea& area, std::size_t at) {
    return at + conversion.convert(encoding, HubEncoding::Utf8, part, std::span(area).subspan(at));
}

}  // namespace

std::string_view build_console_line(ConsoleLineArea& area, const TextConversion& conversion,
                                    HubEncoding text_encoding, std::string_view clock_stamp,
                                    std::string_view prefix, std::string_view text, ConsoleLineEnd end) {
    // One budget in source bytes, before conversion, spent in order by prefix, separator and text:
    // with 100, a prefix of 10 leaves 88 for the text. A prefix that uses it up leaves the other
    // two empty.
    std::size_t room = kConsoleBodyRoom;
    const auto take = [&room](std::string_view part) {
        part = part.substr(0, room);
        room -= part.size();
        return part;
    };
    const std::string_view shown_prefix = take(prefix);
    const std::string_view separator = take(": ");
    // Cut before the conversion and by the text's own encoding, so that no half character reaches
    // it.
    const std::string_view shown_text = TextConversion::cut_at_character(text_encoding, text, room);

    TextWriter stamp(area.data(), area.size());
    stamp.put(clock_stamp.substr(0, 8));
    // The prefix is converted on its own because its encoding is fixed, while the text has the
    // hub's.
    std::size_t at = put_in_utf8(conversion, HubEncoding::Windows1252, shown_prefix, area, stamp.position());
    TextWriter middle(area.data(), area.size(), at);
    middle.put(separator);
    const std::size_t text_start = middle.position();
    at = put_in_utf8(conversion, text_encoding, shown_text, area, text_start);
    // A NUL would end the line early for a reader that takes it as a C string. Swapping one byte
    // for one keeps the length.
    std::replace(area.begin() + static_cast<std::ptrdiff_t>(text_start), area.begin() + static_cast<std::ptrdiff_t>(at),
                 '\0', ' ');
    TextWriter line(area.data(), area.size(), at);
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
    // Before login a status line shows only with the show-everything option.
    if (!show_everything && !is_logged_in(hub.load_state())) return;
    show_line(bridge, hub, text, show_everything ? ConsoleLineEnd::WithEmptyLine : ConsoleLineEnd::Single);
}

void console_verbose(Bridge& bridge, const Hub& hub, std::string_view text) {
    const GlobalSettings& settings = bridge.state.settings;
    if (!settings.has_option(option::kUpdateWindow) || !settings.has_option(option::kShowEverything)) return;
    show_line(bridge, hub, text, ConsoleLineEnd::WithEmptyLine);
}

void console_append(Bridge& bridge, std::string_view line) {
    // The functions above have tested this already, before building the line; the test here covers
    // a line handed in directly.
    if (!bridge.state.settings.has_option(option::kUpdateWindow)) return;
    bridge.window.append_console_text(line);
}

}  // namespace hw
