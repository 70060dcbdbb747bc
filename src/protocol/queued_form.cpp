#include "protocol/queued_form.h"

#include <array>

namespace hw {
namespace {

struct Escape {
    char byte;
    std::string_view written;
};

constexpr std::array<Escape, 3> kEscapes{{{'|', "&#124;"}, {'$', "&#36;"}, {'&', "&amp;"}}};

}  // namespace

std::string_view queued_escape_of(char byte) {
    for (const Escape& escape : kEscapes) {
        if (byte == escape.byte) return escape.written;
    }
    return {};
}

QueuedByte queued_byte_at(std::string_view text) {
    for (const Escape& escape : kEscapes) {
        if (text.starts_with(escape.written)) return {escape.byte, escape.written.size()};
    }
    return {text[0], 1};
}

void append_queued_text(std::string& out, std::string_view text) {
    for (char byte : text) {
        const std::string_view escape = queued_escape_of(byte);
        if (byte == '\n') {
            out += "\r\n";
        } else if (!escape.empty()) {
            out += escape;
        } else {
            out += byte;
        }
    }
}

void append_queued_chat_line(std::string& out, std::string_view sender, std::string_view text, bool is_action) {
    out += '<';
    append_queued_text(out, sender);
    out += "> ";
    if (is_action) out += "/me ";
    append_queued_text(out, text);
    out += '|';
}

}  // namespace hw
