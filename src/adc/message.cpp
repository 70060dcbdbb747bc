/*
 * Turns one ADC line into a Message and holds the escaping used in both directions.
 * parse_message() cuts the line into tokens, checks the four-character head, lets parse_header()
 * take the tokens that the type calls for, and then decodes the remaining ones as fixed or named
 * parameters. One shared token cursor runs through these steps, so their order decides what each
 * token means. The tokens are views into the caller's line, but a Message owns copies of its text
 * and may outlive that line. A failed check at any step refuses the whole line.
 */
#include "adc/message.h"

#include <algorithm>
#include <array>
#include <utility>

namespace hw::adc {

namespace {

// The fixed parameters that lead each command's parameter list; every other
// command has named parameters only.
struct FixedCount {
    std::string_view command;
    std::size_t count;
};

constexpr std::array<FixedCount, 11> kFixedCounts{{
    {"MSG", 1},
    {"STA", 2},
    {"GPA", 1},
    {"PAS", 1},
    {"SID", 1},
    {"QUI", 1},
    {"CMD", 1},
    {"CTM", 3},
    {"RCM", 2},
    {"GET", 4},
    {"SND", 4},
}};

std::size_t fixed_count(std::string_view command) {
    for (const FixedCount& entry : kFixedCounts) {
        if (entry.command == command) return entry.count;
    }
    // A command outside the table gets no fixed places, so its parameters are read as named ones
    // from the first token on.
    return 0;
}

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_base32(char c) {
    return is_upper(c) || (c >= '2' && c <= '7');
}

// A command or feature name: an upper-case letter, then upper-case letters or digits.
bool is_name(std::string_view text, std::size_t length) {
    // The size is compared first, so text[0] is read only when there is a character; the callers
    // pass lengths 3 and 4.
    if (text.size() != length || !is_upper(text[0])) return false;
    for (char c : text.substr(1)) {
        if (!is_upper(c) && !is_digit(c)) return false;
    }
    return true;
}

bool is_type(char c) {
    constexpr std::string_view kTypes = "BCDEFHIU";
    return kTypes.find(c) != std::string_view::npos;
}

// The line cut at every space; two spaces in a row give an empty token.
std::vector<std::string_view> split_tokens(std::string_view line) {
    // Even an empty line gives one token, an empty one. The views stay valid only as long as the
    // text behind `line`.
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        tokens.push_back(
            line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) return tokens;
        start = space + 1;
    }
}

// Hands out the tokens in order; an empty view once they are used up.
class Tokens {
public:
    explicit Tokens(std::string_view line) : tokens_(split_tokens(line)) {}
    bool done() const { return next_ == tokens_.size(); }
    // Running out of tokens looks the same as an empty token, which lets header checks refuse a
    // short line without a separate test: an empty view is neither a SID, a CID nor a feature
    // list.
    std::string_view take() { return done() ? std::string_view() : tokens_[next_++]; }

private:
    std::vector<std::string_view> tokens_;
    std::size_t next_ = 0;
};

// Entries follow each other without a separator, so the length must be a multiple of five:
// "+TCP4-NAT0" has 10 characters and gives TCP4 required and NAT0 excluded. One bad entry refuses
// the whole list.
std::optional<std::vector<FeatureCondition>> parse_features(std::string_view text) {
    constexpr std::size_t kEntry = 5;  // sign and four characters
    if (text.empty() || text.size() % kEntry != 0) return std::nullopt;
    std::vector<FeatureCondition> features;
    for (std::size_t at = 0; at < text.size(); at += kEntry) {
        const char sign = text[at];
        const std::string_view name = text.substr(at + 1, kEntry - 1);
        if ((sign != '+' && sign != '-') || !is_name(name, kEntry - 1)) return std::nullopt;
        features.push_back({sign == '+', std::string(name)});
    }
    return features;
}

// Reads the SIDs, CID or features that the message type puts before the parameters.
bool parse_header(Message& message, Tokens& tokens) {
    const auto take_sid = [&](std::string& into) {
        const std::string_view sid = tokens.take();
        if (!is_sid(sid)) return false;
        into = sid;
        return true;
    };
    switch (message.type) {
        case MessageType::Broadcast:
            return take_sid(message.source_sid);
        case MessageType::Direct:
        case MessageType::Echo:
            // The source SID comes before the target, and && keeps that order when taking tokens.
            return take_sid(message.source_sid) && take_sid(message.target_sid);
        case MessageType::Feature: {
            if (!take_sid(message.source_sid)) return false;
            auto features = parse_features(tokens.take());
            if (!features) return false;
            message.features = std::move(*features);
            return true;
        }
        case MessageType::Udp: {
            const std::string_view cid = tokens.take();
            if (cid.empty()) return false;
            for (char c : cid) {
                if (!is_base32(c)) return false;
            }
            message.source_cid = cid;
            return true;
        }
        case MessageType::Client:
        case MessageType::Hub:
        case MessageType::Info:
            return true;
    }
    // Not reached from parse_message(), since is_type() admits just the eight letters that are
    // enumerators. A new message type needs its letter in kTypes as well as a case here.
    return false;
}

}  // namespace

bool is_sid(std::string_view text) {
    if (text.size() != 4) return false;
    for (char c : text) {
        if (!is_base32(c)) return false;
    }
    return true;
}

// Each pass copies the run before a backslash, then consumes the two characters of one escape. For
// `a\sb` it appends "a", then a space, then "b".
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // Runs without a backslash are copied whole.
        const std::size_t backslash = std::min(text.find('\\'), text.size());
        out.append(text.data(), backslash);
        text.remove_prefix(backslash);
        if (text.empty()) break;
        // A backslash as the last character has no letter after it, so text[1] must not be read.
        if (text.size() == 1) return std::nullopt;
        switch (text[1]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                return std::nullopt;
        }
        text.remove_prefix(2);
    }
    return out;
}

// Works in a single pass over the source, so the backslashes it adds are not escaped again. Other
// bytes, a TAB among them, pass unchanged, and unescape() restores the original text exactly.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case ' ':
                out += "\\s";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out.push_back(c);
        }
    }
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

// The returned view points into this message's own string, so it must not be kept beyond the
// message or a change to its parameters.
std::optional<std::string_view> Message::find(std::string_view name) const {
    for (const NamedParameter& parameter : named) {
        if (parameter.name == name) return parameter.value;
    }
    return std::nullopt;
}

std::vector<std::string_view> Message::find_all(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const NamedParameter& parameter : named) {
        if (parameter.name == name) values.push_back(parameter.value);
    }
    return values;
}

// For example, `BMSG AAAB hi\sthere ME1` has the head BMSG and the source SID AAAB; MSG has one
// fixed parameter, so "hi there" becomes positional[0] and the last token becomes ME with the
// value "1".
std::optional<Message> parse_message(std::string_view line) {
    if (line.empty()) return std::nullopt;
    Tokens tokens(line);
    const std::string_view head = tokens.take();
    if (head.size() != 4 || !is_type(head[0]) || !is_name(head.substr(1), 3)) return std::nullopt;

    Message message;
    // The cast is valid because is_type() has already accepted the letter.
    message.type = static_cast<MessageType>(head[0]);
    message.command = head.substr(1);
    if (!parse_header(message, tokens)) return std::nullopt;

    const std::size_t fixed = fixed_count(message.command);
    while (!tokens.done()) {
        const std::string_view token = tokens.take();
        // An empty token counts here and fills a fixed place with empty text, so that later
        // parameters don't move up. Past the fixed places it is skipped.
        if (message.positional.size() < fixed) {
            std::optional<std::string> value = unescape(token);
            if (!value) return std::nullopt;
            message.positional.push_back(std::move(*value));
            continue;
        }
        if (token.empty()) continue;  // a stray space between named parameters
        const std::string_view name = token.substr(0, 2);
        // substr() throws when its start lies past the end, so the start is capped for a
        // one-character token, which the next check then refuses.
        std::optional<std::string> value = unescape(token.substr(std::min<std::size_t>(2, token.size())));
        // Names are compared as received and not decoded, so one that contains a backslash is
        // refused instead of cutting an escape in two.
        if (name.size() < 2 || name.find('\\') != std::string_view::npos || !value) return std::nullopt;
        message.named.push_back({std::string(name), std::move(*value)});
    }
    return message;
}

}  // namespace hw::adc
