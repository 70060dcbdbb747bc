#pragma once
// Every global setting under a readable name, as the options page and the
// control commands change it: numbers of 16 bits, the message format, and the
// option bits as switches ("on"/"off") or as the page's unit choices. Storing
// a value recomputes the hub prefixes where the options page recomputes them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/records.h"

namespace hw {

struct GlobalState;

enum class OptionKind : std::uint8_t {
    Number,  // a 16-bit field, 0..65535
    Text,    // the message format
    Choice,  // one bit, named by two words: `words[0]` for clear, `words[1]` for set
};

// Which word of the global settings a Choice's bit lives in.
enum class BitWord : std::uint8_t { Options, BanOptions, MeasureFlags };

struct GlobalOption {
    std::string_view name;
    OptionKind kind;
    std::atomic<std::uint16_t> GlobalSettings::*number = nullptr;  // Number
    BitWord word = BitWord::Options;                               // Choice
    std::uint32_t mask = 0;                                        // Choice
    std::string_view words[2] = {};                                // Choice
    bool feeds_prefixes = false;
};

// In the order `options get` lists them.
std::span<const GlobalOption> global_options();
const GlobalOption* find_global_option(std::string_view name);

// A value for an option: the number (a Choice's 0 or 1) or the text's bytes.
struct OptionValue {
    std::uint32_t number = 0;
    std::string text;
};

// Reads `text` as a value of `option`. Returns an explanation naming the option
// when it does not fit ("lines must be 0..65535"); empty when `value` is set.
std::string parse_option_value(const GlobalOption& option, std::string_view text, OptionValue& value);
// The value as `options get` shows it (the message format as its bytes).
std::string option_value_text(const GlobalSettings& settings, const GlobalOption& option);
// Stores the value at once; recomputes every hub prefix when the option feeds them.
void store_option(GlobalState& state, const GlobalOption& option, const OptionValue& value);

}  // namespace hw
