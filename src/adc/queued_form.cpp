/*
 * Converts chat between the queue's NMDC-style form and ADC wire syntax. Received lines are
 * written with NMDC escapes, so a '|' in a nick or text cannot end the command early. On the way
 * out, append_wire_form() walks the queue command by command, undoes those escapes and applies the
 * ADC ones. Both directions share one escape table, which keeps them inverse to each other.
 */
#include "adc/queued_form.h"

#include <array>

namespace hw::adc {
namespace {

struct NmdcEscape {
    char byte;
    std::string_view written;
};

constexpr std::array<NmdcEscape, 3> kNmdcEscapes{{{'|', "&#124;"}, {'$', "&#36;"}, {'&', "&amp;"}}};

// The byte an NMDC escape at the start of `text` stands for, and its length.
std::pair<char, std::size_t> nmdc_unescaped(std::string_view text) {
    // `text` must not be empty, because a byte that starts no escape is returned as itself with
    // length 1.
    for (const NmdcEscape& escape : kNmdcEscapes) {
        if (text.starts_with(escape.written)) return {escape.byte, escape.written.size()};
    }
    return {text[0], 1};
}

// The text of a queued chat command, as the ADC escapes write it.
void append_wire_text(std::string& wire, std::string_view text) {
    // Decoded output is not scanned again: "&amp;#36;" gives "&" and then the plain characters
    // "#36;", so a sender's literal "&#36;" survives.
    for (std::size_t at = 0; at < text.size();) {
        auto [byte, length] = nmdc_unescaped(text.substr(at));
        if (byte == '\r') {
            byte = '\n';
            // Counting the LF with its CR keeps one line end from becoming two newlines.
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

void append_queued_text(std::string& out, std::string_view text) {
    for (char byte : text) {
        if (byte == '\n') {
            out += "\r\n";
            continue;
        }
        bool escaped = false;
        for (const NmdcEscape& escape : kNmdcEscapes) {
            if (byte != escape.byte) continue;
            out += escape.written;
            escaped = true;
        }
        if (!escaped) out += byte;
    }
}

void append_queued_chat_line(std::string& out, std::string_view sender, std::string_view text, bool is_action) {
    out += '<';
    // The sender is escaped like the text; only the closing '|' added below is a bare one.
    append_queued_text(out, sender);
    out += "> ";
    if (is_action) out += "/me ";
    append_queued_text(out, text);
    out += '|';
}

// With the SID AAAB, `<bot> a&#36;|` leaves as `BMSG AAAB a$` and a newline. `queued` has to begin
// at the start of a command, since its first byte decides how it is read.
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
        // A chat command ends at '|' and not at a newline, as its text may hold CR LF. Without a
        // '|', the rest of the queue is taken as the command.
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
