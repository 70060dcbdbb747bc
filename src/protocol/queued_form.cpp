#include "protocol/queued_form.h"

#include <algorithm>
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
        // Only the exact spelling counts, so a lone "&" or "&lt;" reads as a literal "&" of length
        // 1.
        if (text.starts_with(escape.written)) return {escape.byte, escape.written.size()};
    }
    return {text[0], 1};
}

std::string_view plain_text(std::string_view queued, std::span<char> area) {
    if (queued.find('&') == std::string_view::npos) return queued;
    std::size_t length = 0;
    while (!queued.empty() && length < area.size()) {
        const QueuedByte byte = queued_byte_at(queued);
        area[length++] = byte.byte;
        queued.remove_prefix(byte.length);
    }
    return {area.data(), length};
}

std::string_view queued_nick(std::string_view nick, std::span<char> area) {
    if (nick.find('|') == std::string_view::npos) return nick;
    std::size_t length = 0;
    for (char byte : nick) {
        const std::string_view written = byte == '|' ? queued_escape_of(byte) : std::string_view(&byte, 1);
        if (length + written.size() > area.size()) break;
        std::copy(written.begin(), written.end(), area.begin() + static_cast<std::ptrdiff_t>(length));
        length += written.size();
    }
    return {area.data(), length};
}

void append_queued_text(std::string& out, std::string_view text) {
    // Runs of bytes that need no escape are copied whole.
    while (!text.empty()) {
        // Apart from the newline, these bytes must match kEscapes: one listed here but not there
        // would vanish, since its escape is empty.
        const std::size_t special = static_cast<std::size_t>(
            std::find_if(
                text.begin(), text.end(),
                [](char byte) { return byte == '|' || byte == '$' || byte == '&' || byte == '\n'; }) -
            text.begin());
        out.append(text.data(), special);
        text.remove_prefix(special);
        if (text.empty()) return;
        out += text[0] == '\n' ? std::string_view("\r\n") : queued_escape_of(text[0]);
        text.remove_prefix(1);
    }
}

void append_queued_chat_line(std::string& out, std::string_view sender, std::string_view text,
                             bool is_action) {
    out += '<';
    append_queued_text(out, sender);
    out += "> ";
    if (is_action) out += kActionMark;
    append_queued_text(out, text);
    out += '|';
}

}  // namespace hw
