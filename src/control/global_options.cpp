/*
 * Describes the global settings in one table and uses it to find, parse, show and store them by
 * name. A caller looks up an entry, turns text into a value with the parser, and passes the
 * accepted value on to be stored. Storing does no checks of its own, so the parser's limits are
 * what keep a number within its field. The table entry also decides whether the hub prefixes are
 * computed again afterwards.
 */
#include "control/global_options.h"

#include <array>
#include <charconv>

#include "core/global_state.h"
#include "relay/hub_prefix.h"

namespace hw {
namespace {

// The field is a pointer to member, so the constant table can name a setting without having a
// settings object. The word and mask are unused for this kind.
constexpr GlobalOption number(std::string_view name, std::atomic<std::uint16_t> GlobalSettings::*field,
                              bool feeds_prefixes = false) {
    return GlobalOption{name, OptionKind::Number, field, BitWord::Options, 0, {}, feeds_prefixes};
}

// The order of the two words matters: the first stands for a clear bit and the second for a set
// one.
constexpr GlobalOption choice(std::string_view name, BitWord word, std::uint32_t mask, std::string_view clear,
                              std::string_view set, bool feeds_prefixes = false) {
    return GlobalOption{name, OptionKind::Choice, nullptr, word, mask, {clear, set}, feeds_prefixes};
}

// Order here is the listing order, and the array's size must match the number of entries: a
// missing one would leave an empty option at the end. A trailing true marks entries that make the
// prefixes be recomputed.
const std::array<GlobalOption, 19> kOptions = {{
    {"message-format", OptionKind::Text, nullptr, BitWord::Options, 0, {}, true},
    number("message-length", &GlobalSettings::message_length),
    choice("message-length-unit", BitWord::MeasureFlags, measure::kMessageInPixels, "bytes", "pixels"),
    number("lines", &GlobalSettings::max_lines),
    number("prefix-size", &GlobalSettings::prefix_size, true),
    choice("prefix-size-unit", BitWord::MeasureFlags, measure::kPrefixInPixels, "bytes", "pixels", true),
    choice("prefix-fixed", BitWord::MeasureFlags, measure::kFixedPrefix, "off", "on", true),
    choice("prefix-padding", BitWord::MeasureFlags, measure::kLeftPadding, "right", "left", true),
    number("reconnect-seconds", &GlobalSettings::reconnect_seconds),
    number("flood-count", &GlobalSettings::flood_count),
    number("flood-period", &GlobalSettings::flood_period),
    choice("flood-period-unit", BitWord::MeasureFlags, measure::kFloodInMinutes, "seconds", "minutes"),
    choice("ignore-hub-security", BitWord::Options, option::kIgnoreHubSecurity, "off", "on"),
    choice("filter-kicks", BitWord::Options, option::kFilterKicks, "off", "on"),
    choice("skip-if-banned", BitWord::BanOptions, ban_option::kSkipIfBanned, "off", "on"),
    choice("update-window", BitWord::Options, option::kUpdateWindow, "off", "on"),
    choice("show-everything", BitWord::Options, option::kShowEverything, "off", "on"),
    choice("save-global-log", BitWord::Options, option::kSaveGlobalLog, "off", "on"),
    choice("raw", BitWord::Options, option::kRaw, "off", "on"),
}};

constexpr std::uint32_t kNumberLimit = 65535;

bool bit_is_set(const GlobalSettings& s, const GlobalOption& option) {
    switch (option.word) {
        case BitWord::Options:
            return (s.options.load() & option.mask) != 0;
        case BitWord::BanOptions:
            return (s.ban_options.load() & option.mask) != 0;
        case BitWord::MeasureFlags:
            return (s.measure_flags.load() & option.mask) != 0;
    }
    return false;
}

// Atomic or/and change just the masked bit, so a simultaneous change to another bit of the word is
// not lost. For mask 0x4, setting turns 0x3 into 0x7, and clearing ands with the complement and
// gives 0x3 back.
template <class Word>
void put_bit(std::atomic<Word>& word, std::uint32_t mask, bool set) {
    if (set)
        word.fetch_or(static_cast<Word>(mask));
    else
        word.fetch_and(static_cast<Word>(~mask));
}

}  // namespace

std::span<const GlobalOption> global_options() {
    return kOptions;
}

// Names must match exactly, including case. The pointer leads into the static table, so it stays
// valid; an unknown name gives null.
const GlobalOption* find_global_option(std::string_view name) {
    for (const GlobalOption& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

std::string parse_option_value(const GlobalOption& option, std::string_view text, OptionValue& value) {
    const std::string name(option.name);
    switch (option.kind) {
        case OptionKind::Number: {
            std::uint32_t number = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            // The whole text must be digits. "12x" stops before its end, "-1" does not parse as
            // unsigned, and "99999999999" overflows 32 bits. "70000" does parse, so the limit is
            // checked separately, before the value is later narrowed to 16 bits.
            if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
                number > kNumberLimit)
                return name + " must be 0.." + std::to_string(kNumberLimit) + ", not '" + std::string(text) +
                       "'";
            value.number = number;
            return {};
        }
        case OptionKind::Text:
            // The length counts bytes, not characters, so UTF-8 text with accents reaches the
            // limit sooner. It is refused rather than cut.
            if (text.size() > decltype(GlobalSettings::message_format)::max_length)
                return name + " is " + std::to_string(text.size()) + " bytes long; at most " +
                       std::to_string(decltype(GlobalSettings::message_format)::max_length) + " fit";
            if (text.find('\0') != std::string_view::npos) return name + " must not hold a NUL byte";
            value.text = std::string(text);
            return {};
        case OptionKind::Choice:
            for (std::uint32_t k = 0; k < 2; ++k) {
                // The index of the matching word is the value itself: for "bytes" and "pixels",
                // "pixels" gives 1, which later sets the bit.
                if (text == option.words[k]) {
                    value.number = k;
                    return {};
                }
            }
            return name + " must be " + std::string(option.words[0]) + " or " + std::string(option.words[1]) +
                   ", not '" + std::string(text) + "'";
    }
    return name + " cannot be set";
}

// For numbers and choices the result is text that the parser accepts again as the same value.
std::string option_value_text(const GlobalSettings& settings, const GlobalOption& option) {
    switch (option.kind) {
        case OptionKind::Number:
            return std::to_string((settings.*option.number).load());
        case OptionKind::Text:
            return settings.message_format.str();
        case OptionKind::Choice:
            return std::string(option.words[bit_is_set(settings, option) ? 1 : 0]);
    }
    return {};
}

// Expects a value parsed for this same option, as the kind decides which part of it is read. Here
// a number is cast to 16 bits without a check, so 65536 would become 0.
void store_option(GlobalState& state, const GlobalOption& option, const OptionValue& value) {
    GlobalSettings& s = state.settings;
    switch (option.kind) {
        case OptionKind::Number:
            (s.*option.number).store(static_cast<std::uint16_t>(value.number));
            break;
        case OptionKind::Text:
            s.message_format.assign(value.text);
            break;
        case OptionKind::Choice: {
            const bool set = value.number != 0;
            switch (option.word) {
                case BitWord::Options:
                    put_bit(s.options, option.mask, set);
                    break;
                case BitWord::BanOptions:
                    put_bit(s.ban_options, option.mask, set);
                    break;
                case BitWord::MeasureFlags:
                    put_bit(s.measure_flags, option.mask, set);
                    break;
            }
            break;
        }
    }
    // Has to come after the store, so that the prefixes are computed from the new value.
    if (option.feeds_prefixes) compute_all_hub_prefixes(state);
}

}  // namespace hw
