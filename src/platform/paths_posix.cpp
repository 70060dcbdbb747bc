#include "platform/paths.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace hw::platform {

const char kInstalledProgramFolder[] = HUBWEAVER_INSTALLED_PROGRAM_FOLDER;
const char kServiceSettingsFolder[] = HUBWEAVER_SERVICE_SETTINGS_FOLDER;

std::string executable_folder() {
    std::array<char, 8192> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    const std::string full(path.data(), static_cast<std::size_t>(n));
    const auto slash = full.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : full.substr(0, slash);
}

std::string default_settings_folder(const std::string& program_folder) {
    return program_folder == kInstalledProgramFolder ? std::string(kServiceSettingsFolder) : program_folder;
}

std::string default_settings_folder_description() {
    return "the executable's folder (the service's folder " + std::string(kServiceSettingsFolder) +
           " for an installed program)";
}

std::string change_directory(const std::string& folder) {
    return ::chdir(folder.c_str()) == 0 ? std::string() : std::strerror(errno);
}

std::string current_folder() {
    std::array<char, 8192> name{};
    return ::getcwd(name.data(), name.size()) != nullptr ? std::string(name.data()) : std::string();
}

std::string work_as_folder_owner() {
    struct stat folder {};
    if (::geteuid() != 0 || ::stat(".", &folder) != 0 || folder.st_uid == 0) return {};
    // Groups first: once the user is given up, they cannot be changed.
    const gid_t group = folder.st_gid;
    if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(folder.st_uid) != 0) {
        const passwd* account = ::getpwuid(folder.st_uid);
        const std::string user =
            account != nullptr ? std::string(account->pw_name) : "#" + std::to_string(folder.st_uid);
        return "cannot act as the folder's owner '" + user + "': " + std::strerror(errno) +
               "; run the command as that user: sudo -u '" + user + "' hubweaver ...";
    }
    return {};
}

std::string folder_open_to_others() {
    const std::string current = current_folder();
    const std::string shown_name = current.empty() ? std::string(".") : current;
    struct stat folder {};
    if (::stat(".", &folder) != 0)
        return "cannot examine the folder '" + shown_name + "': " + std::strerror(errno);
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    return "other users can write the folder '" + shown_name +
           "' and could replace the bridge's files there; make it private with: chmod go-w '" + shown_name +
           "'";
}

}  // namespace hw::platform
