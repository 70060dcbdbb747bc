#include "adc/wire_form.h"

#include <algorithm>

#include "protocol/queued_form.h"

namespace hw::adc {
namespace {

// The bytes that take more than copying: the queued form's escapes start with
// "&", line ends, and what ADC escapes.
bool is_special(char byte) {
    return byte == '&' || byte == ' ' || byte == '\r' || byte == '\n' || byte == '\\';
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
            default: {  // '&': one of the queued form's escapes, or itself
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
            wire += "BMSG ";
            wire += sid;
            wire += ' ';
            append_wire_text(wire, gap == std::string_view::npos ? std::string_view() : command.substr(gap + 2));
            wire += '\n';
        },
        [&](std::string_view other) { wire += other; });
}

}  // namespace hw::adc
