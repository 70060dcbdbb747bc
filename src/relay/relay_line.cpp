#include "relay/relay_line.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/hub_encoding.h"
#include "core/send_buffer.h"
#include "core/text_helpers.h"
#include "protocol/queued_form.h"
#include "relay/message_format.h"
#include "relay/text_conversion.h"

namespace hw {
namespace {

// Relayed bytes go in only while fewer than this many are queued. The bytes
// written past it ("> " of a new command, two more of a merge, the closing '|')
// keep the queue within 16,383.
constexpr std::uint32_t kRelayBound = 16380;

// A received line, parsed once.
struct ReceivedLine {
    std::string_view whole;  // up to and including its first '|'
    bool is_chat = false;    // "<nick> message|"; otherwise a notice
    std::string_view nick;   // after '<', up to the first '>', '|' or NUL; empty for a notice
    std::string_view message;  // up to the '|': after the first "> " of a chat line, all of a notice
    bool is_action = false;    // a chat line whose message was kActionMark and `message`
};

ReceivedLine parse_line(std::string_view line) {
    const std::size_t bar = line.find('|');
    const std::string_view text = line.substr(0, bar);
    ReceivedLine parsed;
    parsed.whole = bar == std::string_view::npos ? line : line.substr(0, bar + 1);
    parsed.message = text;
    if (text.empty() || text[0] != '<') return parsed;
    parsed.is_chat = true;
    const std::size_t nick_end = text.find_first_of(std::string_view(">\0", 2), 1);
    parsed.nick = text.substr(1, nick_end == std::string_view::npos ? std::string_view::npos : nick_end - 1);
    const std::size_t gap = text.find("> ", 1);
    parsed.message = gap == std::string_view::npos ? std::string_view{} : text.substr(gap + 2);
    parsed.is_action = parsed.message.starts_with(kActionMark);
    if (parsed.is_action) parsed.message.remove_prefix(kActionMark.size());
    return parsed;
}

// Text counted against the message length: one per byte, or the width table's
// pixels of each byte. A character of the destination's encoding counts its
// bytes, or in pixels the width of its Windows-1252 byte ("?" when it has none).
class WidthMeasure {
public:
    WidthMeasure(const GlobalSettings& settings, const TextConversion& conversion, HubEncoding destination)
        : settings_(settings),
          conversion_(conversion),
          destination_(destination),
          in_pixels_((settings.measure_flags.load(std::memory_order_relaxed) & measure::kMessageInPixels) != 0) {}

    bool in_pixels() const { return in_pixels_; }
    // A byte of Windows-1252 text.
    std::uint32_t of(char byte) const {
        return in_pixels_ ? settings_.width_of(static_cast<unsigned char>(byte)) : 1u;
    }
    std::uint32_t of(std::string_view text) const {
        std::uint32_t width = 0;
        for (char byte : text) width += of(byte);
        return width;
    }
    // One whole character of the destination's encoding.
    std::uint32_t of_character(std::string_view character) const {
        if (!in_pixels_) return static_cast<std::uint32_t>(character.size());
        if (destination_ == HubEncoding::Windows1252) return of(character[0]);
        return settings_.width_of(conversion_.windows1252_byte(destination_, character));
    }

private:
    const GlobalSettings& settings_;
    const TextConversion& conversion_;
    HubEncoding destination_;
    bool in_pixels_;
};

// The encodings a relayed line crosses. The received line is in the source's;
// what the window typed (the format, the prefixes, the aliases) in Windows-1252.
struct Crossing {
    const TextConversion& conversion;
    HubEncoding source;
    HubEncoding destination;
};

// Text that reaches a UTF-8 hub is checked even when it came from one: a broken
// sequence would make the hub drop the whole merged message.
std::string_view for_destination(const Crossing& crossing, HubEncoding from, std::string_view text,
                                 std::span<char> area) {
    return crossing.conversion.in_encoding(from, crossing.destination, text, area);
}

struct RelayLimits {
    std::uint32_t message_length;
    std::uint32_t max_lines;
};

// Writes the MessageFormat, expanded, after the opened place in the queue, and
// ends it at the width cap, the line cap or the queue's bound.
class Expansion {
public:
    Expansion(SendAppender& out, const WidthMeasure& measure, const Crossing& crossing, RelayLimits limits,
              std::uint32_t width, std::uint32_t lines)
        : out_(out), measure_(measure), crossing_(crossing), limits_(limits), width_(width), lines_(lines) {}

    // `format` and `line` are in the destination's encoding already.
    void run(std::string_view format, const Hub& source, const ReceivedLine& line) {
        bool prefix_used = false;
        std::size_t at = 0;
        while (at < format.size() && out_.has_room()) {
            if (format[at] != '%' || at + 1 == format.size() || format[at + 1] != '[') {
                const std::size_t length = TextConversion::character_length(crossing_.destination, format.substr(at));
                if (!put(format.substr(at, length), false)) return;
                at += length;
                continue;
            }
            const std::size_t name = at + 2;
            if (!put_value(keyword_named_at(format, name), prefix_used, source, line)) return;
            const std::size_t close = format.find(']', name);
            if (close == std::string_view::npos) return;
            at = close + 1;
        }
    }

private:
    // False when the expansion has ended.
    bool put_value(FormatKeyword keyword, bool& prefix_used, const Hub& source, const ReceivedLine& line) {
        if (is_hub_keyword(keyword) && !prefix_used) {
            prefix_used = true;
            return put_field(source.prefix, HubEncoding::Windows1252);
        }
        switch (keyword) {
            case FormatKeyword::HubAlias: return put_field(source.settings.alias, HubEncoding::Windows1252);
            // The hub's name is kept as the window shows it (protocol/hub_login.h).
            case FormatKeyword::HubName: return put_field(source.settings.hub_name, HubEncoding::Windows1252);
            case FormatKeyword::HubAddress: return put_field(source.settings.address, HubEncoding::Windows1252);
            // The bot's nick is kept in the hub's encoding, as the hub knows it.
            case FormatKeyword::MyNick: return put_field(source.current_nick, crossing_.source);
            case FormatKeyword::Nick: return put_text(line.nick, false);
            case FormatKeyword::Message: return put_text(line.message, true);
            case FormatKeyword::None: return true;
        }
        return true;
    }

    template <std::size_t Capacity>
    bool put_field(const FixedText<Capacity>& field, HubEncoding encoding) {
        static_assert(Capacity <= kHubPrefixCapacity);
        const std::size_t length = field.copy_to(field_.data());
        return put_text(for_destination(crossing_, encoding, std::string_view(field_.data(), length), converted_),
                        false);
    }

    bool put_text(std::string_view text, bool of_message) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t length = TextConversion::character_length(crossing_.destination, text.substr(at));
            if (!put(text.substr(at, length), of_message)) return false;
            at += length;
        }
        return true;
    }

    // Writes one whole character, or nothing when the queue's bound leaves no
    // room for all its bytes.
    bool put(std::string_view character, bool of_message) {
        if (character.size() == 1) {
            if (!out_.put(character[0])) return false;
        } else {
            if (out_.room() < character.size()) return false;
            for (char byte : character) out_.put(byte);
        }
        width_ += measure_.of_character(character);
        if (of_message && character[0] == '\r') ++lines_;
        // The byte that reaches the width cap stays; a CR that opens one line too many goes.
        if (width_ >= limits_.message_length) return false;
        if (of_message && lines_ > limits_.max_lines) {
            out_.take_back();
            return false;
        }
        return true;
    }

    SendAppender& out_;
    const WidthMeasure& measure_;
    const Crossing& crossing_;
    RelayLimits limits_;
    std::uint32_t width_;
    std::uint32_t lines_;
    std::array<char, kHubPrefixCapacity> field_{};
    std::array<char, kHubPrefixCapacity * 4> converted_;
};

// Byte sum of what the relay queued, up to its first '|'.
std::uint8_t sum_up_to_bar(const SendBuffer& queue, std::uint32_t from) {
    std::uint32_t sum = 0;
    for (std::uint32_t at = from; at < queue.length && queue.bytes[at] != '|'; ++at) {
        sum += static_cast<unsigned char>(queue.bytes[at]);
    }
    return static_cast<std::uint8_t>(sum);
}

// The word lists are Windows-1252, so they see the line in Windows-1252.
bool is_forbidden(const GlobalSettings& settings, WordListCache& word_lists, const Crossing& crossing,
                  const Hub& destination, const ReceivedLine& line) {
    if (!line.is_chat || destination.settings.has_flag(hub_flag::kCanSpam)) return false;
    std::array<char, kBufferCapacity> area;
    const std::string_view whole =
        crossing.conversion.in_encoding(crossing.source, HubEncoding::Windows1252, line.whole, area);
    return word_lists.matches(settings.forbidden_words_all, whole) ||
           word_lists.matches(destination.settings.forbidden_words, whole);
}

// Whether the queue's last command is the bot's action: no line is merged into
// it, as an action is never merged into another line.
bool ends_in_action(const SendBuffer& queue, std::string_view bot_nick) {
    if (queue.length < 2) return false;
    const std::string_view queued(queue.bytes.data(), queue.length - 1);
    const std::size_t bar = queued.rfind('|');
    const std::string_view last = queued.substr(bar == std::string_view::npos ? 0 : bar + 1);
    return last.size() > bot_nick.size() + 3 && last.substr(1, bot_nick.size()) == bot_nick &&
           last.substr(bot_nick.size() + 1).starts_with("> ") &&
           last.substr(bot_nick.size() + 3).starts_with(kActionMark);
}

template <std::size_t Capacity>
std::string_view copy_text(const FixedText<Capacity>& text, std::array<char, Capacity>& area) {
    return {area.data(), text.copy_to(area.data())};
}

// The relay itself: the line queued, or why it was dropped for the destination
// (a forbidden word, or the limit that stopped it).
struct Outcome {
    bool queued = true;
    std::optional<LossReason> lost;
};
constexpr Outcome kQueued{};
constexpr Outcome kForbidden{false, std::nullopt};
constexpr Outcome lost_to(LossReason reason) {
    return {false, reason};
}

Outcome queue_line(const GlobalState& state, WordListCache& word_lists, const TextConversion& conversion,
                   Hub& destination, const Hub& source, std::string_view line) {
    const GlobalSettings& settings = state.settings;
    const Crossing crossing{conversion, hub_encoding(source.settings), hub_encoding(destination.settings)};
    ReceivedLine received = parse_line(line);
    if (is_forbidden(settings, word_lists, crossing, destination, received)) return kForbidden;
    // The line in the destination's encoding, before the format rebuilds it.
    std::array<char, kBufferCapacity * 3> converted_line;
    if (TextConversion::changes(crossing.source, crossing.destination, received.whole)) {
        received = parse_line(for_destination(crossing, crossing.source, received.whole, converted_line));
    }

    const WidthMeasure measure(settings, conversion, crossing.destination);
    const RelayLimits limits{settings.message_length.load(std::memory_order_relaxed),
                             settings.max_lines.load(std::memory_order_relaxed)};
    std::array<char, decltype(settings.message_format)::capacity> format_area;
    std::array<char, decltype(settings.message_format)::capacity * 4> converted_format;
    const std::string_view format = for_destination(crossing, HubEncoding::Windows1252,
                                                    copy_text(settings.message_format, format_area), converted_format);
    std::array<char, decltype(destination.current_nick)::capacity> nick_area;
    std::array<char, decltype(destination.current_nick)::capacity * 5> queued_nick_area;
    const std::string_view bot_nick = queued_nick(copy_text(destination.current_nick, nick_area), queued_nick_area);
    std::array<char, decltype(destination.settings.prefix_text)::capacity> prefix_text_area;
    std::array<char, decltype(destination.settings.prefix_text)::capacity * 4> converted_prefix_text;
    const std::string_view prefix_text =
        destination.settings.has_flag(hub_flag::kPrefixText)
            ? for_destination(crossing, HubEncoding::Windows1252,
                              copy_text(destination.settings.prefix_text, prefix_text_area), converted_prefix_text)
            : std::string_view{};

    SendLockGuard guard(destination);
    SendBuffer& queue = guard.buffer();
    const std::uint32_t old_length = queue.length;
    // A full queue drops the line before anything queued is looked at.
    if (old_length >= kRelayBound) return lost_to(LossReason::FloodLimit);
    const ChatRun run = trailing_chat_run(queue, settings);
    const std::uint32_t run_width = measure.in_pixels() ? run.pixels : run.bytes;
    // A chat run with text takes the line as a further line of its last command;
    // an action is a command of its own.
    const bool merge = run_width != 0 && !received.is_action && !ends_in_action(queue, bot_nick);
    const std::uint32_t lines = run.line_breaks + (merge ? 2u : 1u);
    // A waiting command that holds "Lines:" already waits for the flood interval.
    if (lines > limits.max_lines) return lost_to(merge ? LossReason::FloodLimit : LossReason::LineLimit);
    // In pixels a merged line is measured alone; in bytes the whole command counts.
    const std::uint32_t opening_width =
        merge ? (measure.in_pixels() ? 0u : run_width + 2u)
              : (measure.in_pixels() ? measure.of('<') + measure.of(bot_nick) + measure.of("> ") + measure.of(prefix_text)
                                     : 0u);
    // No width left for a single byte of the line: dropped rather than queued as a fragment.
    if (opening_width >= limits.message_length) return lost_to(LossReason::LengthLimit);

    SendAppender out(guard, kRelayBound);
    if (merge) {
        reopen_last_command(queue);
        out.take_back();  // the '|' that ends the queue
        for (char byte : std::string_view("\r\n\t")) out.put_past_bound(byte);
    } else {
        out.put('<');
        for (char byte : bot_nick) out.put(byte);
        for (char byte : std::string_view("> ")) out.put_past_bound(byte);
        if (received.is_action) {
            for (char byte : kActionMark) out.put(byte);
        }
        for (char byte : prefix_text) out.put(byte);
    }
    Expansion(out, measure, crossing, limits, opening_width, lines).run(format, source, received);
    out.put_past_bound('|');
    out.commit();
    destination.relay_sum.store(sum_up_to_bar(queue, old_length), std::memory_order_relaxed);
    // Into a queue that was empty the line leaves at once from this thread when
    // the connection allows it, which spares waking the worker; what does not
    // leave is the worker's.
    const bool all_sent = old_length == 0 && queue.sender != nullptr && queue.sender->send_queue_now(queue);
    if (!all_sent) guard.wake_worker_on_release();
    return kQueued;
}

}  // namespace

void relay_line(const GlobalState& state, WordListCache& word_lists, const TextConversion& conversion,
                   Hub& destination, const Hub& source, std::string_view line) {
    const Outcome outcome = queue_line(state, word_lists, conversion, destination, source, line);
    (outcome.queued ? destination.lines_relayed : destination.lines_dropped)
        .fetch_add(1, std::memory_order_relaxed);
    // The destination's worker tells the console of these (hubs/hub_worker.h).
    if (outcome.lost)
        destination.lines_lost[static_cast<std::size_t>(*outcome.lost)].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace hw
