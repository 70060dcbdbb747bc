#pragma once
// The settings file: magic "#C1#", the 17,683-byte global block, a hub count and
// one 17,200-byte record per hub in list order; unsigned little-endian, packed.
// Every field is written and read at its own offset, never as a memory image.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/global_state.h"

namespace hw {

inline constexpr char kSettingsFileName[] = "Hubweaver.dat";
// Where the settings file and the day logs are (the current folder), as the
// status and the window say it: "settings folder: " and the folder, its
// controls shown as pictures.
std::string settings_folder_text();
inline constexpr std::size_t kSettingsMagicBytes = 4;
inline constexpr std::size_t kSettingsHeaderBytes = kSettingsMagicBytes + kGlobalSettingsBytes + 4;  // 17,691
// A damaged count may promise far more records than the file holds: records past
// the end of the file are created (all zero) only up to this many.
inline constexpr std::size_t kMaxRecordsPastEnd = 64;

std::vector<std::uint8_t> encode_global_settings(const GlobalSettings& settings);
// Takes the first `size` bytes of a global block (at most 17,683); fields or
// field bytes beyond them keep their current values.
void decode_global_settings(GlobalSettings& settings, const std::uint8_t* block, std::size_t size);

std::vector<std::uint8_t> encode_hub_settings(const HubSettings& settings);
// Takes the first `size` bytes of a hub record; the missing bytes count as zero.
void decode_hub_settings(HubSettings& settings, const std::uint8_t* record, std::size_t size);

std::vector<std::uint8_t> encode_settings_file(const GlobalState& state);

// Applies the defaults, then reads the file at `path` (every rule for short and
// foreign files applies). A missing or foreign file leaves the defaults and no
// hubs. A file that cannot be read, or is not a plain file (a link), leaves them
// too, returns false and says why in `problem`.
bool load_settings(GlobalState& state, const std::string& path = kSettingsFileName,
                   std::string* problem = nullptr);

// Writes the whole file anew beside the old one, flushes it and renames it over
// the old one, so the old file stays whole until the new one is complete.
// The file is private (0600), or keeps the old file's stricter mode. Returns
// false (and leaves the old file as it was) when that fails, with the system's
// reason in `problem`.
bool save_settings(const GlobalState& state, const std::string& path = kSettingsFileName,
                   std::string* problem = nullptr);

}  // namespace hw
