#pragma once
// The text encoding a hub speaks, kept in bits 8..15 of the hub record's
// `flags` (0 is Windows-1252, the bytes every older settings file means). A
// value the program does not know is kept in the record as it was loaded and
// saved back; the bridge treats that hub as Windows-1252.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/character_set.h"

namespace hw {

struct HubSettings;

enum class HubEncoding : std::uint8_t {
    Windows1252 = 0,
    Utf8 = 1,
    Windows1251 = 2,
    Windows1250 = 3,
    Iso8859_2 = 4,
    Koi8R = 5,
};

inline constexpr std::uint32_t kEncodingShift = 8;
inline constexpr std::uint32_t kEncodingMask = 0xFFu << kEncodingShift;

struct EncodingInfo {
    HubEncoding encoding;
    std::string_view name;        // as the window and the command line show it
    platform::CharacterSet character_set;  // as the system's converters know it
    bool single_byte;
};

// Every known encoding, Windows-1252 first.
std::span<const EncodingInfo> hub_encodings();
// The encoding's position in hub_encodings(): its row in the windows' lists (0 when unknown).
int hub_encoding_row(HubEncoding encoding);
const EncodingInfo& encoding_info(HubEncoding encoding);
// The encoding of that name, in any letter case ("utf-8", "Windows-1251", ...).
std::optional<HubEncoding> encoding_named(std::string_view name);

// The encoding the bridge uses for a hub: the stored value, or Windows-1252
// when the value is not one it knows.
HubEncoding hub_encoding(const HubSettings& settings);
// Stores the encoding in bits 8..15, leaving every other bit as it is.
void set_hub_encoding(HubSettings& settings, HubEncoding encoding);

}  // namespace hw
