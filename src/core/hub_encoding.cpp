/*
 * One constant table ties each encoding to its name and converter, and every lookup is a linear
 * search of it. Reading a hub's encoding matches one byte of its flags against the table; storing
 * one swaps that byte atomically. A search by name can report a miss, while the other lookups fall
 * back to Windows-1252.
 */
#include "core/hub_encoding.h"

#include <array>

#include "core/records.h"

namespace hw {
namespace {

// Windows-1252 must stay first: encoding_info() and hub_encoding_row() fall back to row 0.
constexpr std::array<EncodingInfo, 6> kEncodings = {{
    {HubEncoding::Windows1252, "Windows-1252", {"WINDOWS-1252", 1252}, true},
    {HubEncoding::Utf8, "UTF-8", {"UTF-8", 65001}, false},
    {HubEncoding::Windows1251, "Windows-1251", {"WINDOWS-1251", 1251}, true},
    {HubEncoding::Windows1250, "Windows-1250", {"WINDOWS-1250", 1250}, true},
    {HubEncoding::Iso8859_2, "ISO-8859-2", {"ISO-8859-2", 28592}, true},
    {HubEncoding::Koi8R, "KOI8-R", {"KOI8-R", 20866}, true},
}};

// Folds ASCII letters only, whatever the locale: "utf-8" matches "UTF-8", but "utf8" fails on
// length.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

std::span<const EncodingInfo> hub_encodings() { return kEncodings; }

const EncodingInfo& encoding_info(HubEncoding encoding) {
    for (const EncodingInfo& info : kEncodings) {
        if (info.encoding == encoding) return info;
    }
    return kEncodings[0];
}

std::optional<HubEncoding> encoding_named(std::string_view name) {
    for (const EncodingInfo& info : kEncodings) {
        if (same_letters(name, info.name)) return info.encoding;
    }
    return std::nullopt;
}

HubEncoding hub_encoding(const HubSettings& settings) {
    // Flags 0x0245 give 0x0200 after the mask and 2 after the shift, Windows-1251.
    const auto stored = static_cast<std::uint8_t>((settings.flags.load(std::memory_order_relaxed) & kEncodingMask) >>
                                                  kEncodingShift);
    for (const EncodingInfo& info : kEncodings) {
        if (static_cast<std::uint8_t>(info.encoding) == stored) return info.encoding;
    }
    return HubEncoding::Windows1252;
}

void set_hub_encoding(HubSettings& settings, HubEncoding encoding) {
    const std::uint32_t bits = std::uint32_t{static_cast<std::uint8_t>(encoding)} << kEncodingShift;
    std::uint32_t flags = settings.flags.load();
    // A failed exchange reloads `flags`, so the retry keeps a bit another thread has just changed;
    // storing Koi8R turns 0x0145 into 0x0545.
    while (!settings.flags.compare_exchange_weak(flags, (flags & ~kEncodingMask) | bits)) {
    }
}

int hub_encoding_row(HubEncoding encoding) {
    const auto encodings = hub_encodings();
    for (std::size_t row = 0; row < encodings.size(); ++row)
        if (encodings[row].encoding == encoding) return static_cast<int>(row);
    return 0;
}

}  // namespace hw
