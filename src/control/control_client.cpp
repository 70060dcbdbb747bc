#include "control/control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/terminal_text.h"
#include "control/control_server.h"
#include "control/request_json.h"
#include "platform/paths.h"

namespace hw {
namespace {

bool send_all(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to the first line end; what came after it stays in `rest`.
bool read_line(int socket, std::string& line, std::string& rest) {
    std::string in;
    char buffer[65536];
    while (true) {
        if (const std::size_t end = in.find('\n'); end != std::string::npos) {
            line = in.substr(0, end);
            rest = in.substr(end + 1);
            return true;
        }
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in.append(buffer, static_cast<std::size_t>(n));
    }
}

Reply lost_bridge() {
    return Reply{1, {}, "the bridge closed the control connection without an answer\n"};
}

// The reply line that opens every answer.
Reply first_reply(int socket, const Request& request, std::string& rest) {
    // A bridge that turns the connection away answers before it reads: its answer
    // is still there to read when sending failed.
    send_all(socket, request_to_json(request) + "\n");
    std::string line;
    if (!read_line(socket, line, rest)) return lost_bridge();
    Reply reply;
    if (const std::string problem = reply_from_json(line, reply); !problem.empty())
        return Reply{1, {}, "the bridge's answer could not be read: " + problem + "\n"};
    return reply;
}

}  // namespace

int connect_to_bridge(const std::string& path, std::string& problem) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        problem = "the control socket's path '" + path + "' is too long";
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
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
    uid_t owner = 0, peer = 0;
    if (!platform::folder_owner(folder, owner) || !peer_user(fd, peer) || !peer_allowed(peer, owner)) {
        problem = "the control socket '" + path + "' is served by user " + std::to_string(peer) +
                  ", neither the folder's owner nor root; nothing was sent";
        ::close(fd);
        return -1;
    }
    return fd;
}

Reply exchange_request(int socket, const Request& request) {
    std::string rest;
    Reply reply = first_reply(socket, request, rest);
    ::close(socket);
    return reply;
}

int follow_console(int socket, std::FILE* out, std::FILE* err) {
    Request request;
    request.kind = RequestKind::Tail;
    std::string text;
    const Reply reply = first_reply(socket, request, text);
    std::fputs(reply.err.c_str(), err);
    if (reply.status != 0) {
        ::close(socket);
        return reply.status;
    }
    char buffer[65536];
    // What hub users wrote reaches a terminal: never as raw bytes.
    TerminalLines lines;
    text = lines.take(text);
    while (true) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text = lines.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(socket);
    std::fputs("the bridge ended\n", err);
    return 0;
}

}  // namespace hw
