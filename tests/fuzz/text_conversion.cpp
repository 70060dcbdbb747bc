// Conversion of any bytes between any two hub encodings, into any room: never
// past its room, never a broken UTF-8 sequence out, and every ASCII byte of
// the text (the protocol's "|", "$", "<", ">" among them) kept, in order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/hub_encoding.h"
#include "relay/text_conversion.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace {

constexpr char kUntouched = '\xA5';
constexpr std::size_t kGuard = 64;

hw::HubEncoding encoding_of(std::uint8_t byte) {
    const auto encodings = hw::hub_encodings();
    return encodings[byte % encodings.size()].encoding;
}

// The ASCII bytes other than "?", in order: what no conversion may change.
std::string ascii_without_replacements(std::string_view text) {
    std::string kept;
    for (char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0x80) == 0 && byte != '?') kept += byte;
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using hw::fuzz::require;
    static const hw::TextConversion conversion;  // opened once, as the bridge does
    hw::fuzz::FuzzInput input(data, size);
    const hw::HubEncoding from = encoding_of(input.byte());
    const hw::HubEncoding to = encoding_of(input.byte());
    const std::size_t room = input.number(4096);
    const std::string_view text = input.rest();

    std::vector<char> out(room + kGuard, kUntouched);
    const std::size_t written = conversion.convert(from, to, text, std::span(out.data(), room));
    require(written <= room, "a conversion fits its room");
    for (std::size_t at = room; at < out.size(); ++at) require(out[at] == kUntouched, "nothing written past the room");
    const std::string_view result(out.data(), written);

    if (to == hw::HubEncoding::Utf8) {
        require(conversion.convert(hw::HubEncoding::Utf8, hw::HubEncoding::Utf8, result) == result,
                "UTF-8 out is whole: checking it again changes nothing");
    }
    // With room for every character, nothing ASCII is lost or changed.
    if (room >= text.size() * hw::TextConversion::longest_character(to)) {
        require(ascii_without_replacements(result) == ascii_without_replacements(text),
                "every ASCII byte is kept, in order");
    }
    return 0;
}
