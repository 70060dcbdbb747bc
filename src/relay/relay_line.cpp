#include "relay/relay_line.h"

#include <array>
#include <cstdint>
#include <span>

#include "core/hub_encoding.h"
#include "core/text_helpers.h"
#include "core/send_buffer.h"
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

// `text` in the encoding `to`: as it is when it needs no change (same encoding,
// or only ASCII, which every hub encoding shares), else converted into `area`.
std::string_view in_encoding(const TextConversion& conversion, HubEncoding from, HubEncoding to,
                             std::string_view text, std::span<char> area) {
    if (from == to || is_ascii(text)) return text;
    return {area.data(), conversion.convert(from, to, text, area)};
}

std::string_view for_destination(const Crossing& crossing, HubEncoding from, std::string_view text,
                                 std::span<char> area) {
    return in_encoding(crossing.conversion, from, crossing.destination, text, area);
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
            // The hub's own name came from the hub, in the hub's encoding.
            case FormatKeyword::HubName: return put_field(source.settings.hub_name, crossing_.source);
            case FormatKeyword::HubAddress: return put_field(source.settings.address, HubEncoding::Windows1252);
            case FormatKeyword::MyNick: return put_field(source.current_nick, HubEncoding::Windows1252);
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
        in_encoding(crossing.conversion, crossing.source, HubEncoding::Windows1252, line.whole, area);
    return word_lists.matches(settings.forbidden_words_all, whole) ||
           word_lists.matches(destination.settings.forbidden_words, whole);
}

template <std::size_t Capacity>
std::string_view copy_text(const FixedText<Capacity>& text, std::array<char, Capacity>& area) {
    return {area.data(), text.copy_to(area.data())};
}

// The relay itself; false when the line was dropped for the destination.
bool queue_line(const GlobalState& state, WordListCache& word_lists, const TextConversion& conversion,
                Hub& destination, const Hub& source, std::string_view line) {
    const GlobalSettings& settings = state.settings;
    const Crossing crossing{conversion, hub_encoding(source.settings), hub_encoding(destination.settings)};
    ReceivedLine received = parse_line(line);
    if (is_forbidden(settings, word_lists, crossing, destination, received)) return false;
    // The line in the destination's encoding, before the format rebuilds it.
    std::array<char, kBufferCapacity * 3> converted_line;
    if (crossing.source != crossing.destination) {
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
    const std::string_view bot_nick = copy_text(destination.current_nick, nick_area);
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
    if (old_length >= kRelayBound) return false;
    const ChatRun run = trailing_chat_run(queue, settings);
    const std::uint32_t run_width = measure.in_pixels() ? run.pixels : run.bytes;
    // A chat run with text takes the line as a further line of its last command.
    const bool merge = run_width != 0;
    const std::uint32_t lines = run.line_breaks + (merge ? 2u : 1u);
    if (lines > limits.max_lines) return false;
    // In pixels a merged line is measured alone; in bytes the whole command counts.
    const std::uint32_t opening_width =
        merge ? (measure.in_pixels() ? 0u : run_width + 2u)
              : (measure.in_pixels() ? measure.of('<') + measure.of(bot_nick) + measure.of("> ") + measure.of(prefix_text)
                                     : 0u);
    // No width left for a single byte of the line: dropped rather than queued as a fragment.
    if (opening_width >= limits.message_length) return false;

    SendAppender out(guard, kRelayBound);
    if (merge) {
        reopen_last_command(queue);
        out.take_back();  // the '|' that ends the queue
        for (char byte : std::string_view("\r\n\t")) out.put_past_bound(byte);
    } else {
        out.put('<');
        for (char byte : bot_nick) out.put(byte);
        for (char byte : std::string_view("> ")) out.put_past_bound(byte);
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
    return true;
}

}  // namespace

void relay_line(const GlobalState& state, WordListCache& word_lists, const TextConversion& conversion,
                Hub& destination, const Hub& source, std::string_view line) {
    const bool queued = queue_line(state, word_lists, conversion, destination, source, line);
    (queued ? destination.lines_relayed : destination.lines_dropped).fetch_add(1, std::memory_order_relaxed);
}

}  // namespace hw
