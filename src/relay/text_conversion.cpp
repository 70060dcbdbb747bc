#include "relay/text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace hw {
namespace {

constexpr std::size_t kWideChunk = 512;
constexpr char kReplacement = '?';
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::size_t index_of(HubEncoding encoding) { return static_cast<std::size_t>(encoding); }

// Every encoding a hub may speak keeps ASCII as it is, so ASCII text (most
// chat, every prefix) is copied without a converter.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the broken UTF-8 sequence at the start of `bytes` that
// becomes one "?": a lead byte and the continuation bytes that follow it, up
// to the length the lead byte announces; a stray byte alone.
std::size_t broken_utf8_length(const char* bytes, std::size_t left) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t length = 1;
    while (length < announced && length < left && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

}  // namespace

struct TextConversion::Converter {
    iconv_t decoder = kNoConverter;  // the encoding into UTF-32
    iconv_t encoder = kNoConverter;  // UTF-32 into the encoding
    // Taken in this order, decoder first, and nothing else while held.
    mutable std::mutex decoder_lock;
    mutable std::mutex encoder_lock;
    HubEncoding encoding = HubEncoding::Windows1252;
};

TextConversion::TextConversion() {
    for (const EncodingInfo& info : hub_encodings()) {
        auto* converter = new Converter;
        const std::string name(info.iconv_name);
        converter->decoder = ::iconv_open("WCHAR_T", name.c_str());
        converter->encoder = ::iconv_open(name.c_str(), "WCHAR_T");
        converter->encoding = info.encoding;
        converters_[index_of(info.encoding)] = converter;
    }
    for (const EncodingInfo& info : hub_encodings()) {
        if (!info.single_byte) continue;
        auto& table = windows1252_bytes_[index_of(info.encoding)];
        for (std::size_t byte = 0; byte < table.size(); ++byte) {
            const char one = static_cast<char>(byte);
            char converted = kReplacement;
            convert(info.encoding, HubEncoding::Windows1252, std::string_view(&one, 1), std::span(&converted, 1));
            table[byte] = static_cast<unsigned char>(converted);
        }
    }
}

TextConversion::~TextConversion() {
    for (Converter* converter : converters_) {
        if (converter == nullptr) continue;
        if (converter->decoder != kNoConverter) ::iconv_close(converter->decoder);
        if (converter->encoder != kNoConverter) ::iconv_close(converter->encoder);
        delete converter;
    }
}

const TextConversion::Converter& TextConversion::converter(HubEncoding encoding) const {
    const Converter* found = converters_[index_of(encoding)];
    return found != nullptr ? *found : *converters_[0];
}

std::size_t TextConversion::convert(HubEncoding from, HubEncoding to, std::string_view text,
                                    std::span<char> out) const {
    if (!changes(from, to, text)) {
        const std::size_t n = std::min(text.size(), out.size());
        std::copy_n(text.data(), n, out.data());
        return n;
    }
    const Converter& source = converter(from);
    const Converter& destination = converter(to);
    std::scoped_lock decoder_guard(source.decoder_lock);
    std::scoped_lock encoder_guard(destination.encoder_lock);
    if (source.decoder == kNoConverter || destination.encoder == kNoConverter) return 0;
    ::iconv(source.decoder, nullptr, nullptr, nullptr, nullptr);
    ::iconv(destination.encoder, nullptr, nullptr, nullptr, nullptr);

    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* written = out.data();
    std::size_t out_left = out.size();
    bool full = false;
    std::array<wchar_t, kWideChunk> wide{};

    // Encodes the decoded characters; a character the destination cannot hold
    // becomes "?"; false once `out` is full.
    const auto encode = [&](std::size_t count) {
        char* wide_in = reinterpret_cast<char*>(wide.data());
        std::size_t wide_left = count * sizeof(wchar_t);
        while (wide_left > 0) {
            if (::iconv(destination.encoder, &wide_in, &wide_left, &written, &out_left) != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno != EILSEQ || out_left == 0) return false;  // full
            *written++ = kReplacement;
            --out_left;
            wide_in += sizeof(wchar_t);
            wide_left -= sizeof(wchar_t);
        }
        return true;
    };

    while (in_left > 0 && !full) {
        char* wide_out = reinterpret_cast<char*>(wide.data());
        std::size_t wide_room = wide.size() * sizeof(wchar_t);
        const std::size_t result = ::iconv(source.decoder, &in, &in_left, &wide_out, &wide_room);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        std::size_t decoded = (wide.size() * sizeof(wchar_t) - wide_room) / sizeof(wchar_t);
        if (error == EILSEQ || error == EINVAL) {
            // A broken sequence: one "?" in its place, then on with the rest.
            const std::size_t skip = from == HubEncoding::Utf8 ? broken_utf8_length(in, in_left) : 1;
            if (decoded == wide.size()) {
                full = !encode(decoded);
                decoded = 0;
            }
            wide[decoded++] = L'?';
            in += skip;
            in_left -= skip;
        }
        full = !encode(decoded);
        if (error != 0 && error != E2BIG && error != EILSEQ && error != EINVAL) break;
    }
    return static_cast<std::size_t>(written - out.data());
}

std::string TextConversion::convert(HubEncoding from, HubEncoding to, std::string_view text) const {
    std::string out(text.size() * longest_character(to), '\0');
    out.resize(convert(from, to, text, out));
    return out;
}
bool TextConversion::changes(HubEncoding from, HubEncoding to, std::string_view text) {
    return !(from == to && from != HubEncoding::Utf8) && !is_ascii(text);
}

std::string_view TextConversion::in_encoding(HubEncoding from, HubEncoding to, std::string_view text,
                                             std::span<char> area) const {
    if (!changes(from, to, text)) return text;
    return {area.data(), convert(from, to, text, area)};
}

std::string_view TextConversion::cut_at_character(HubEncoding encoding, std::string_view text,
                                                  std::size_t room) {
    if (text.size() <= room) return text;
    std::string_view kept = text.substr(0, room);
    if (encoding == HubEncoding::Utf8) {
        while (!kept.empty() && (static_cast<unsigned char>(text[kept.size()]) & 0xC0) == 0x80)
            kept.remove_suffix(1);
    }
    return kept;
}


unsigned char TextConversion::windows1252_byte(HubEncoding encoding, std::string_view character) const {
    if (character.empty()) return kReplacement;
    if (encoding_info(encoding).single_byte) {
        return windows1252_bytes_[index_of(encoding)][static_cast<unsigned char>(character[0])];
    }
    char converted = kReplacement;
    convert(encoding, HubEncoding::Windows1252, character, std::span(&converted, 1));
    return static_cast<unsigned char>(converted);
}

std::size_t TextConversion::character_length(HubEncoding encoding, std::string_view text) {
    if (text.empty()) return 0;
    if (encoding != HubEncoding::Utf8) return 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t announced = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(announced, text.size());
}

std::size_t TextConversion::longest_character(HubEncoding encoding) {
    return encoding_info(encoding).single_byte ? 1 : 4;
}

}  // namespace hw
