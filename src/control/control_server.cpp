#include "control/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "control/console_feed.h"
#include "control/request_handler.h"
#include "control/request_json.h"

namespace hw {
namespace {

constexpr int kPollMs = 1000;
// A follower that takes its text more slowly than the console grows loses text past this.
constexpr std::size_t kFollowerBacklog = 1 << 20;

using Clock = std::chrono::steady_clock;

struct Connection {
    int fd = -1;
    std::string in;
    std::string out;
    bool following = false;
    bool closing = false;  // close once `out` is sent
    Clock::time_point since = Clock::now();
    Clock::time_point active = since;  // when bytes last went either way
    std::size_t skipped = 0;           // console bytes a follower missed, not yet told

    // Console text for a follower: what does not fit behind its backlog is
    // skipped, and it is told once how much, when text fits again.
    void follow(const std::string& text, std::size_t lost) {
        skipped += lost;
        if (out.size() + text.size() > kFollowerBacklog) {
            skipped += text.size();
            return;
        }
        if (skipped > 0) out += "[" + std::to_string(skipped) + " bytes of console text were skipped]\n";
        skipped = 0;
        out += text;
    }

    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

// The peer went away or the connection failed: nothing more is read or sent.
void drop(Connection& c) {
    c.closing = true;
    c.following = false;
    c.out.clear();
}

void reply_and_close(Connection& c, const Reply& reply) {
    c.out += reply_to_json(reply) + "\n";
    c.closing = true;
}

// Console text (UTF-8 already) as a terminal wants it: one "\n" per line.
std::string tail_text(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r') {
            if (k + 1 < text.size() && text[k + 1] == '\n') continue;
            lines += '\n';
        } else {
            lines += text[k];
        }
    }
    return lines;
}

}  // namespace

bool peer_user(int socket, uid_t& user) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    user = credentials.uid;
    return true;
}

bool peer_allowed(uid_t peer, uid_t own) {
    return peer == own || peer == 0;
}

ControlServer::~ControlServer() {
    stop();
}

std::string ControlServer::start(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "the control socket's path '" + path + "' is too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::string("cannot make the control socket: ") + std::strerror(errno);
    // A socket left by a bridge that ended goes (the folder's lock says none runs);
    // anything else at the path stays, and binding then fails.
    struct stat left {};
    if (::lstat(path.c_str(), &left) == 0 && S_ISSOCK(left.st_mode)) ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &made_) != 0 ||
        ::listen(fd, static_cast<int>(kMaxControlConnections)) != 0) {
        const std::string problem =
            "cannot listen on the control socket '" + path + "': " + std::strerror(errno);
        ::close(fd);
        return problem;
    }
    if (stopping_.open_fd() < 0 || feed_.arrived().open_fd() < 0) {
        ::close(fd);
        return "cannot make the control socket's wake-up handles";
    }
    path_ = path;
    listener_ = fd;
    try {
        thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error& error) {
        ::close(fd);
        listener_ = -1;
        return std::string("cannot start the control thread: ") + error.what();
    }
    return {};
}

void ControlServer::stop() {
    if (!thread_.joinable()) return;
    stopping_.notify();
    thread_.join();
    ::close(listener_);
    listener_ = -1;
    // Only the socket this bridge made: another may have taken the path since.
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == made_.st_dev && now.st_ino == made_.st_ino)
        ::unlink(path_.c_str());
}

void ControlServer::serve() {
    std::vector<std::unique_ptr<Connection>> connections;
    const uid_t own = ::geteuid();
    while (true) {
        std::vector<pollfd> polls{
            {stopping_.open_fd(), POLLIN, 0}, {feed_.arrived().open_fd(), POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& c : connections)
            polls.push_back({c->fd,
                             static_cast<short>((c->closing || c->following ? 0 : POLLIN) |
                                                (c->out.empty() ? 0 : POLLOUT)),
                             0});
        if (::poll(polls.data(), polls.size(), kPollMs) < 0 && errno != EINTR) break;
        if (polls[0].revents != 0) break;

        if (polls[1].revents != 0) {
            feed_.arrived().clear();
            std::size_t lost = 0;
            const std::string text = tail_text(feed_.take(lost));
            for (const auto& c : connections)
                if (c->following) c->follow(text, lost);
        }

        for (std::size_t k = 0; k < connections.size(); ++k) {
            Connection& c = *connections[k];
            const short events = polls[3 + k].revents;
            if ((events & (POLLERR | POLLHUP)) != 0 && (events & POLLIN) == 0) {
                drop(c);
                continue;
            }
            if ((events & POLLIN) != 0) {
                char buffer[65536];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    drop(c);
                    continue;
                }
                if (n > 0) {
                    c.active = Clock::now();
                    c.in.append(buffer, static_cast<std::size_t>(n));
                    const std::size_t end = c.in.find('\n');
                    if (end == std::string::npos && c.in.size() > kMaxRequestBytes) {
                        reply_and_close(c, Reply{2,
                                                 {},
                                                 "the request is larger than " +
                                                     std::to_string(kMaxRequestBytes) + " bytes\n"});
                    } else if (end != std::string::npos) {
                        Request request;
                        if (const std::string problem =
                                request_from_json(std::string_view(c.in).substr(0, end), request);
                            !problem.empty()) {
                            reply_and_close(c, Reply{2, {}, problem + "\n"});
                        } else if (request.kind == RequestKind::Tail) {
                            c.out += reply_to_json(Reply{}) + "\n";
                            c.following = true;
                            feed_.set_followed(true);
                        } else {
                            reply_and_close(
                                c, runner_.run([this, &request] { return handler_.handle(request); }));
                        }
                        c.in.clear();
                    }
                }
            }
            if (!c.out.empty() && (events & POLLOUT) != 0) {
                const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                if (n > 0) {
                    c.active = Clock::now();
                    c.out.erase(0, static_cast<std::size_t>(n));
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    drop(c);
                }
            }
        }

        // Closed and answered connections go; so do one that has not sent its
        // request in time and a follower that has taken nothing for as long.
        const auto now = Clock::now();
        std::erase_if(connections, [&](const std::unique_ptr<Connection>& c) {
            if (c->closing) return c->out.empty();
            if (c->following) return !c->out.empty() && now - c->active > idle_limit_;
            return now - c->since > idle_limit_;
        });
        bool followed = false;
        for (const auto& c : connections) followed = followed || c->following;
        feed_.set_followed(followed);

        if ((polls[2].revents & POLLIN) != 0) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                auto c = std::make_unique<Connection>();
                c->fd = fd;
                uid_t peer = 0;
                if (!peer_user(fd, peer) || !peer_allowed(peer, own)) {
                    reply_and_close(*c, Reply{1, {}, "this bridge takes commands only from its own user\n"});
                } else if (connections.size() >= kMaxControlConnections) {
                    // Idle connections must not lock every command out: the longest idle makes room.
                    const auto idlest =
                        std::min_element(connections.begin(), connections.end(),
                                         [](const auto& a, const auto& b) { return a->active < b->active; });
                    connections.erase(idlest);
                }
                connections.push_back(std::move(c));
            }
        }
    }
    feed_.set_followed(false);
    finished_.store(true);
}

}  // namespace hw
