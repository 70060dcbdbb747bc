#include "platform/saved_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hw::platform {

// A link is refused: whoever could plant one in the folder must not make root read another file.
std::string read_whole_file(const std::string& path, const std::string& what, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return {};
    if (fd < 0 && errno == ELOOP)
        return what + " '" + path + "' is a link; it must be a plain file";
    if (fd < 0) return "cannot read " + what + " '" + path + "': " + std::strerror(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return what + " '" + path + "' is not a plain file";
    }
    std::uint8_t buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string why = "cannot read " + what + " '" + path + "': " + std::strerror(errno);
            ::close(fd);
            return why;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return {};
}

namespace {

// The new file's mode: private, or the old file's when that is stricter.
mode_t private_file_mode(const std::string& path) {
    struct stat old_file {};
    if (::lstat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) return old_file.st_mode & 0600;
    return 0600;
}

}  // namespace

// Writes `bytes` beside `path` and renames the result over it; what failed, or empty.
std::string replace_whole_file(const std::string& path, const std::string& what, std::span<const std::uint8_t> bytes) {
    const auto failed = [&](const char* step) {
        return what + " '" + path + "' could not be saved (" + step + "): " + std::strerror(errno);
    };
    std::string temporary = path + ".XXXXXX";
    // Made anew (never through a link) and private from the start.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failed("creating its temporary file");
    std::string why;
    if (::fchmod(fd, private_file_mode(path)) != 0) why = failed("setting its mode");
    std::size_t written = 0;
    while (why.empty() && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) why = failed("writing");
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (why.empty() && ::fsync(fd) != 0) why = failed("flushing");
    if (::close(fd) != 0 && why.empty()) why = failed("closing");
    // The rename replaces a link at the path, never its target.
    if (why.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) why = failed("renaming");
    if (!why.empty()) ::unlink(temporary.c_str());
    return why;
}

}  // namespace hw::platform
