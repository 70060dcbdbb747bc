#include "console/open_log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace hw {
namespace {

// More files than this open at once (many hubs, or addresses changed over a
// long day) closes them all first, so descriptors never pile up.
constexpr std::size_t kMostOpenFiles = 256;
constexpr std::size_t kMostPieces = 8;

// Opens the day's folder without following a link in its place; -1 when it is missing or a link.
int open_folder(const std::string& folder) {
    return ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the file at "folder/name" for appending, never through a link in place
// of the day's folder or of the file: whoever can write the settings folder
// must not make the bridge write elsewhere.
int open_for_append(const std::string& path) {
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

bool same_file(const struct stat& a, dev_t device, ino_t inode) {
    return a.st_dev == device && a.st_ino == inode;
}

}  // namespace

OpenLogFiles::~OpenLogFiles() {
    close_all();
}

void OpenLogFiles::close_all() {
    for (auto& [path, file] : files_) ::close(file.descriptor);
    files_.clear();
}

OpenLogFiles::OpenFile* OpenLogFiles::file_at(const std::string& path) {
    const std::uint32_t round = check_round_.load(std::memory_order_relaxed);
    const auto found = files_.find(path);
    if (found != files_.end()) {
        OpenFile& file = found->second;
        if (file.checked_in_round == round) return &file;
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && same_file(now, file.device, file.inode)) {
            file.checked_in_round = round;
            return &file;
        }
        ::close(file.descriptor);
        files_.erase(found);
    }
    const int descriptor = open_for_append(path);
    if (descriptor < 0) return nullptr;
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    if (files_.size() >= kMostOpenFiles) close_all();
    return &files_.insert_or_assign(path, OpenFile{descriptor, opened.st_dev, opened.st_ino, round})
                .first->second;
}

void OpenLogFiles::append(const std::string& path, std::initializer_list<std::string_view> pieces) {
    std::array<iovec, kMostPieces> parts{};
    int count = 0;
    std::size_t total = 0;
    for (std::string_view piece : pieces) {
        if (piece.empty() || count == static_cast<int>(parts.size())) continue;
        parts[static_cast<std::size_t>(count++)] = iovec{const_cast<char*>(piece.data()), piece.size()};
        total += piece.size();
    }
    OpenFile* file = file_at(path);
    if (file == nullptr) return;
    const ssize_t written = ::writev(file->descriptor, parts.data(), count);
    if (written < 0 || static_cast<std::size_t>(written) != total) {
        ::close(file->descriptor);
        files_.erase(path);
    }
}

}  // namespace hw
