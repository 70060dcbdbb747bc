#include "console/terminal_text.h"

namespace hw {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence at `at`, or 0 when it is none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

void append_terminal_safe(std::string& out, std::string_view utf8) {
    out.reserve(out.size() + utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte < 0x80) {
            if (byte >= 0x20 && byte != 0x7F) {
                out += static_cast<char>(byte);
            } else if (byte == '\t') {
                out += '\t';
            } else {
                // U+2400 + the control's value; DEL's picture is U+2421.
                const unsigned picture = byte == 0x7F ? 0x21 : byte;
                out += "\xE2\x90";
                out += static_cast<char>(0x80 | picture);
            }
            ++at;
            continue;
        }
        const std::size_t length = sequence_length(utf8, at);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(utf8[at + 1]) < 0xA0;
        if (length == 0 || c1)
            out += kReplacement;
        else
            out.append(utf8.substr(at, length));
        at += length == 0 ? 1 : length;
    }
}

std::string terminal_line(std::string_view console_text) {
    // A console line carries its own line ends, one or two; a terminal shows one.
    while (!console_text.empty() && (console_text.back() == '\n' || console_text.back() == '\r'))
        console_text.remove_suffix(1);
    std::string line;
    line.reserve(console_text.size() + 1);
    append_terminal_safe(line, console_text);
    line += '\n';
    return line;
}

std::string TerminalLines::take(std::string_view piece) {
    waiting_.append(piece);
    std::string shown;
    std::size_t start = 0;
    for (std::size_t end; (end = waiting_.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line(waiting_.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        append_terminal_safe(shown, line);
        shown += '\n';
    }
    waiting_.erase(0, start);
    if (waiting_.size() > kMaxWaiting) {  // a line without end: shown as far as it came
        append_terminal_safe(shown, waiting_);
        shown += '\n';
        waiting_.clear();
    }
    return shown;
}

}  // namespace hw
