#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/local_socket.h"

namespace hw::platform::local_socket {
namespace {

// The user at the other end of a connected socket; false when unknown.
bool peer_user(int socket, uid_t& user) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    user = credentials.uid;
    return true;
}

bool address_of(const std::string& path, sockaddr_un& address, std::string& problem) {
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        problem = "the control socket's path '" + path + "' is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

int listen_at(const std::string& path, int backlog, Made& made, std::string& problem) {
    sockaddr_un address{};
    if (!address_of(path, address, problem)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        problem = std::string("cannot make the control socket: ") + std::strerror(errno);
        return -1;
    }
    // A socket left by a bridge that ended goes (the folder's lock says none runs);
    // anything else at the path stays, and binding then fails.
    struct stat left {};
    if (::lstat(path.c_str(), &left) == 0 && S_ISSOCK(left.st_mode)) ::unlink(path.c_str());
    struct stat made_socket {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &made_socket) != 0 || ::listen(fd, backlog) != 0) {
        problem = "cannot listen on the control socket '" + path + "': " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    made = Made{static_cast<std::uint64_t>(made_socket.st_dev), static_cast<std::uint64_t>(made_socket.st_ino)};
    return fd;
}

void remove(const std::string& path, const Made& made) {
    // Only the socket this bridge made: another may have taken the path since.
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && static_cast<std::uint64_t>(now.st_dev) == made.volume &&
        static_cast<std::uint64_t>(now.st_ino) == made.file) {
        ::unlink(path.c_str());
    }
}

int accept(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }

int connect_to(const std::string& path, std::string& problem) {
    sockaddr_un address{};
    if (!address_of(path, address, problem)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        problem = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Whoever could replace the socket must not get the request (it may hold a
    // password) nor answer it: only a bridge of the folder's owner, or root's, is trusted.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat folder_status {};
    uid_t peer = 0;
    if (::stat(folder.c_str(), &folder_status) != 0 || !peer_user(fd, peer) ||
        !peer_allowed(peer, folder_status.st_uid)) {
        problem = "the control socket '" + path + "' is served by user " + std::to_string(peer) +
                  ", neither the folder's owner nor root; nothing was sent";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool peer_may_control(int connection) {
    uid_t peer = 0;
    return peer_user(connection, peer) && peer_allowed(peer, ::geteuid());
}

// Root, whom every bridge lets in, is the administrator here.
void admit_administrators(bool) {}

long receive(int connection, char* into, std::size_t room) {
    while (true) {
        const ssize_t n = ::recv(connection, into, room, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    }
}

long send(int connection, const char* bytes, std::size_t length) {
    while (true) {
        const ssize_t n = ::send(connection, bytes, length, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    }
}

void close(int connection) { ::close(connection); }

int poll(std::span<socket_calls::PollEntry> entries, int timeout_ms) {
    return socket_calls::poll(entries, timeout_ms);
}

}  // namespace hw::platform::local_socket
