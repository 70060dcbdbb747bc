/*
 * Asks Linux where the running program is through the /proc/self/exe link, and changes the working
 * directory.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <array>

namespace hw::platform {

std::string executable_folder() {
    std::array<char, 8192> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating null, so the length comes from its count.
    const std::string full(path.data(), static_cast<std::size_t>(n));
    const auto slash = full.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : full.substr(0, slash);
}

bool change_directory(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

}  // namespace hw::platform
