/*
 * Cuts one IRC line into source, command and parameters by consuming a view from the front, word
 * by word, and compares names under IRC's case folding. The parts are copied into the Message, so
 * it does not depend on the line's buffer; the views its methods return do depend on the Message.
 */
#include "irc/message.h"

namespace hw::irc {
namespace {

// The next word of `rest` up to a space, and the spaces after it are skipped.
std::string_view take_word(std::string_view& rest) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    // Without a space, the word is all that is left and the rest becomes empty, which ends the
    // parameter loop in parse_message().
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    return word;
}

char folded(char byte) {
    // The range runs past 'Z' on purpose: adding 32 also turns '[' into '{', '\' into '|', ']'
    // into '}' and '^' into '~'.
    if (byte >= 'A' && byte <= '^') return static_cast<char>(byte + ('a' - 'A'));
    return byte;
}

}  // namespace

std::string_view Message::source_nick() const {
    const std::string_view whole(source);
    return whole.substr(0, whole.find_first_of("!@"));
}

bool Message::from_user() const {
    return source.find('!') != std::string::npos || source.find('@') != std::string::npos;
}

std::string_view Message::parameter(std::size_t index) const {
    return index < parameters.size() ? std::string_view(parameters[index]) : std::string_view();
}

std::optional<Message> parse_message(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (line.starts_with(' ')) line.remove_prefix(1);
    if (line.starts_with('@')) take_word(line);  // message tags
    Message message;
    if (line.starts_with(':')) {
        line.remove_prefix(1);
        message.source = take_word(line);
    }
    message.command = take_word(line);
    if (message.command.empty()) return std::nullopt;
    while (!line.empty()) {
        // With 14 parameters held, 14 + 1 equals the limit, so the remainder becomes the fifteenth
        // whole, spaces included, even without a ":".
        if (line.starts_with(':') || message.parameters.size() + 1 == kMaxParameters) {
            if (line.starts_with(':')) line.remove_prefix(1);
            message.parameters.emplace_back(line);
            break;
        }
        message.parameters.emplace_back(take_word(line));
    }
    return message;
}

bool same_irc_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (folded(a[k]) != folded(b[k])) return false;
    return true;
}

}  // namespace hw::irc
