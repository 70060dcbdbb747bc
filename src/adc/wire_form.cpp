#include "adc/wire_form.h"

#include "protocol/queued_form.h"

namespace hw::adc {
namespace {

// The text of a queued chat command, as the ADC escapes write it.
void append_wire_text(std::string& wire, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto [byte, length] = queued_byte_at(text.substr(at));
        if (byte == '\r') {
            byte = '\n';
            if (text.substr(at + 1).starts_with('\n')) ++length;
        }
        at += length;
        switch (byte) {
            case ' ': wire += "\\s"; break;
            case '\n': wire += "\\n"; break;
            case '\\': wire += "\\\\"; break;
            default: wire += byte;
        }
    }
}

}  // namespace

void append_wire_form(std::string& wire, std::string_view queued, std::string_view sid) {
    while (!queued.empty()) {
        if (queued[0] != '<') {
            const std::size_t newline = queued.find('\n');
            const std::size_t length = newline == std::string_view::npos ? queued.size() : newline + 1;
            wire += queued.substr(0, length);
            queued.remove_prefix(length);
            continue;
        }
        const std::size_t bar = queued.find('|');
        const std::string_view command = queued.substr(0, bar);
        queued.remove_prefix(bar == std::string_view::npos ? queued.size() : bar + 1);
        const std::size_t gap = command.find("> ");
        wire += "BMSG ";
        wire += sid;
        wire += ' ';
        append_wire_text(wire, gap == std::string_view::npos ? std::string_view() : command.substr(gap + 2));
        wire += '\n';
    }
}

}  // namespace hw::adc
