#pragma once
// The system's side of the day logs' open files: opening for appending, never
// through a link in place of the day's folder or of the file (whoever can write
// the settings folder must not make the bridge write elsewhere), and telling
// whether the file at a path is still the one held open.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hw::platform::log_file {

// Which file a path names: its volume and its number there.
struct Identity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const Identity&) const = default;
};

struct Opened {
    std::intptr_t handle = -1;  // -1: not opened
    Identity identity;
};

// Opens "folder/name" for appending, creating the file, and its folder when that
// is missing (one level only); not opened when either is a link or not a plain
// file and folder. Readers may open the file, and it may be moved or deleted while open.
Opened open_for_append(const std::string& path);
// The file now at `path`, without following a link; none when there is none.
std::optional<Identity> identity_at(const std::string& path);
// Appends the pieces in one write; false on a failed or short write.
bool append(std::intptr_t handle, std::span<const std::string_view> pieces);
void close(std::intptr_t handle);

}  // namespace hw::platform::log_file
