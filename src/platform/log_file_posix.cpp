#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace hw::platform::log_file {
namespace {

constexpr std::size_t kMostPieces = 8;

// Opens the day's folder without following a link in its place; -1 when it is missing or a link.
int open_folder(const std::string& folder) {
    return ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int open_file(const std::string& path) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ::open(path.c_str(), kFlags, 0644);
    const std::string folder = path.substr(0, slash);
    int folder_fd = open_folder(folder);
    if (folder_fd < 0 && errno == ENOENT) {
        // The day's folder is made when its first file is.
        ::mkdir(folder.c_str(), 0755);
        folder_fd = open_folder(folder);
    }
    if (folder_fd < 0) return -1;
    const int descriptor = ::openat(folder_fd, path.c_str() + slash + 1, kFlags, 0644);
    ::close(folder_fd);
    return descriptor;
}

Identity identity_of(const struct stat& status) {
    return Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

Opened open_for_append(const std::string& path) {
    const int descriptor = open_file(path);
    if (descriptor < 0) return {};
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        return {};
    }
    return Opened{descriptor, identity_of(opened)};
}

std::optional<Identity> identity_at(const std::string& path) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0) return std::nullopt;
    return identity_of(now);
}

bool append(std::intptr_t handle, std::span<const std::string_view> pieces) {
    std::array<iovec, kMostPieces> parts{};
    const std::size_t count = std::min(pieces.size(), parts.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        parts[i] = iovec{const_cast<char*>(pieces[i].data()), pieces[i].size()};
        total += pieces[i].size();
    }
    const ssize_t written = ::writev(static_cast<int>(handle), parts.data(), static_cast<int>(count));
    return written >= 0 && static_cast<std::size_t>(written) == total;
}

void close(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

}  // namespace hw::platform::log_file
