#include "adc/wire_form.h"

#include <algorithm>

#include "protocol/queued_form.h"

namespace hw::adc {
namespace {

// A control byte other than TAB and the line ends: uhub drops a whole message
// that holds one (an escape sequence, a bell, a CTCP mark from IRC), and with
// it every line merged into it, so it leaves as "?", as a character the
// destination cannot hold does.
bool is_refused_control(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 && byte != '\t' && byte != '\r' && byte != '\n';
}

// The bytes that take more than copying: the queued form's escapes start with
// "&", line ends, what ADC escapes, and the control bytes hubs refuse.
bool is_special(char byte) {
    return byte == '&' || byte == ' ' || byte == '\r' || byte == '\n' || byte == '\\' || is_refused_control(byte);
}

// The text of a queued chat command, as the ADC escapes write it. Runs of
// ordinary bytes are copied whole.
void append_wire_text(std::string& wire, std::string_view text) {
    while (!text.empty()) {
        const std::size_t special =
            static_cast<std::size_t>(std::find_if(text.begin(), text.end(), is_special) - text.begin());
        wire.append(text.data(), special);
        text.remove_prefix(special);
        if (text.empty()) return;
        std::size_t length = 1;
        switch (text[0]) {
            case ' ':
                wire += "\\s";
                break;
            case '\\':
                wire += "\\\\";
                break;
            case '\r':
                // CR LF, or a lone CR or LF, ends a line.
                if (text.substr(1).starts_with('\n')) length = 2;
                [[fallthrough]];
            case '\n':
                wire += "\\n";
                break;
            default: {  // '&': one of the queued form's escapes, or itself; or a control byte
                if (is_refused_control(text[0])) {
                    wire += '?';
                    break;
                }
                const QueuedByte queued = queued_byte_at(text);
                wire += queued.byte;
                length = queued.length;
            }
        }
        text.remove_prefix(length);
    }
}

}  // namespace

void append_wire_form(std::string& wire, std::string_view queued, std::string_view sid) {
    for_each_queued_command(
        queued,
        [&](std::string_view command) {
            const std::size_t gap = command.find("> ");
            std::string_view text = gap == std::string_view::npos ? std::string_view() : command.substr(gap + 2);
            // An action is ADC's own: the text without the mark, flagged ME1.
            const bool is_action = text.starts_with(kActionMark);
            if (is_action) text.remove_prefix(kActionMark.size());
            wire += "BMSG ";
            wire += sid;
            wire += ' ';
            append_wire_text(wire, text);
            if (is_action) wire += " ME1";
            wire += '\n';
        },
        [&](std::string_view other) { wire += other; });
}

}  // namespace hw::adc
