#pragma once
// Reading a whole file and replacing it whole: the new bytes go to a file
// beside it, reach the disk, then take its place in one step, so the old file
// stays whole until the new one is complete. `what` names the file in the
// texts ("the settings file"). Neither follows a link at the path.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hw::platform {

// Appends the file's bytes to `bytes`; a missing file reads as none. What
// failed, or empty.
std::string read_whole_file(const std::string& path, const std::string& what, std::vector<std::uint8_t>& bytes);
// Replaces the file at `path` with `bytes`, private to its owner (or as strict
// as the old file), even when the old file is read-only. What failed, or empty.
std::string replace_whole_file(const std::string& path, const std::string& what, std::span<const std::uint8_t> bytes);

}  // namespace hw::platform
