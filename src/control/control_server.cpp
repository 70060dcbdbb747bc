#include "control/control_server.h"

#include <algorithm>
#include <chrono>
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
    bool closing = false;       // close once `out` is sent
    bool stops_bridge = false;  // a `stop` request: the bridge stops once the answer is out
    Clock::time_point since = Clock::now();
    // When bytes last went either way, or for a follower, when text began to
    // wait for it: a quiet console is no idleness of the follower's.
    Clock::time_point active = since;
    std::size_t skipped = 0;           // console bytes a follower missed, not yet told

    // Console text for a follower: what does not fit behind its backlog is
    // skipped, and it is told once how much, when text fits again.
    void follow(const std::string& text, std::size_t lost) {
        skipped += lost;
        if (out.size() + text.size() > kFollowerBacklog) {
            skipped += text.size();
            return;
        }
        if (out.empty()) active = Clock::now();
        if (skipped > 0) out += "[" + std::to_string(skipped) + " bytes of console text were skipped]\n";
        skipped = 0;
        out += text;
    }

    ~Connection() {
        if (fd >= 0) platform::local_socket::close(fd);
    }
};

// The peer went away or the connection failed: nothing more is read or sent.
void drop(Connection& c) {
    // Emptying `out` matters: a closing connection is removed only once nothing is left to send.
    c.closing = true;
    c.following = false;
    c.out.clear();
}

void reply_and_close(Connection& c, const Reply& reply) {
    c.out += reply_to_json(reply) + "\n";
    c.closing = true;
}

}  // namespace

ControlServer::~ControlServer() {
    stop();
}

std::string ControlServer::start(const std::string& path) {
    std::string problem;
    const int fd =
        platform::local_socket::listen_at(path, static_cast<int>(kMaxControlConnections), made_, problem);
    if (fd < 0) return problem;
    if (stopping_.open_fd() < 0 || feed_.arrived().open_fd() < 0) {
        platform::local_socket::close(fd);
        return "cannot make the control socket's wake-up handles";
    }
    path_ = path;
    listener_ = fd;
    try {
        thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error& error) {
        platform::local_socket::close(fd);
        listener_ = -1;
        return std::string("cannot start the control thread: ") + error.what();
    }
    return {};
}

void ControlServer::stop() {
    if (!thread_.joinable()) return;
    stopping_.notify();
    thread_.join();
    platform::local_socket::close(listener_);
    listener_ = -1;
    platform::local_socket::remove(path_, made_);
}

void ControlServer::serve() {
    std::vector<std::unique_ptr<Connection>> connections;
    using platform::socket_calls::PollEntry;
    while (true) {
        std::vector<PollEntry> polls{
            {stopping_.open_fd(), true, false}, {feed_.arrived().open_fd(), true, false}, {listener_, true, false}};
        for (const auto& c : connections)
            polls.push_back({c->fd, !(c->closing || c->following), !c->out.empty()});
        if (platform::local_socket::poll(polls, kPollMs) < 0) break;
        if (polls[0].readable) break;

        if (polls[1].readable) {
            feed_.arrived().clear();
            std::size_t lost = 0;
            const std::string text = feed_.take(lost);
            for (const auto& c : connections)
                if (c->following) c->follow(text, lost);
        }

        for (std::size_t k = 0; k < connections.size(); ++k) {
            Connection& c = *connections[k];
            const PollEntry& events = polls[3 + k];
            // A follower is not read: its being readable means the peer hung up or failed.
            if (events.readable && !events.for_reading) {
                drop(c);
                continue;
            }
            if (events.readable) {
                char buffer[65536];
                const long n = platform::local_socket::receive(c.fd, buffer, sizeof buffer);
                if (n == 0 || n == -1) {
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
                        } else if (request.kind == RequestKind::Stop) {
                            reply_and_close(c, Reply{});
                            c.stops_bridge = true;
                        } else {
                            reply_and_close(
                                c, runner_.run([this, &request] { return handler_.handle(request); }));
                        }
                        c.in.clear();
                    }
                }
            }
            if (!c.out.empty() && events.writable) {
                const long n = platform::local_socket::send(c.fd, c.out.data(), c.out.size());
                if (n > 0) {
                    c.active = Clock::now();
                    c.out.erase(0, static_cast<std::size_t>(n));
                } else if (n == -1) {
                    drop(c);
                }
            }
        }

        // Closed and answered connections go; so do one that has not sent its
        // request in time and a follower that has taken nothing for as long.
        const auto now = Clock::now();
        const auto done = [&](const Connection& c) {
            if (c.closing) return c.out.empty();
            if (c.following) return !c.out.empty() && now - c.active > idle_limit_;
            return now - c.since > idle_limit_;
        };
        bool stop_asked = false;
        std::erase_if(connections, [&](const std::unique_ptr<Connection>& c) {
            const bool gone = done(*c);
            stop_asked = stop_asked || (gone && c->stops_bridge);
            return gone;
        });
        // Asked only once the answer has left: the bridge's end would cut it off.
        if (stop_asked) stop_bridge_();
        bool followed = false;
        for (const auto& c : connections) followed = followed || c->following;
        feed_.set_followed(followed);

        if (polls[2].readable) {
            const int fd = platform::local_socket::accept(listener_);
            if (fd >= 0) {
                auto c = std::make_unique<Connection>();
                c->fd = fd;
                if (!platform::local_socket::peer_may_control(fd)) {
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
