#pragma once
// The control socket of a running bridge: a UNIX domain socket in the settings
// folder, mode 0600, that only the bridge's own user (or root) may use, as the
// peer's credentials say. Each connection sends one request line and gets one
// reply line (control/request_json.h); a `tail` request then gets the console
// text as it comes. Requests are bounded in size, connections in number (when
// all are taken, the longest idle one makes room), and an idle connection is
// closed; a malformed request gets an error reply. A `stop` request is
// answered, and once its connection is done the bridge is asked to stop as a
// stop signal asks it.
// Everything runs on the server's one thread, except the requests themselves,
// which the runner carries out on the thread that edits settings.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "control/request.h"
#include "platform/local_socket.h"
#include "platform/stop_signal.h"
#include "platform/wake_signal.h"

namespace hw {

class ConsoleFeed;
class RequestHandler;

inline constexpr char kControlSocketName[] = "Hubweaver.sock";
inline constexpr std::size_t kMaxControlConnections = 8;
// A connection that has not sent its whole request by then is closed, and so is
// a follower of the console that has taken none of its text for as long.
inline constexpr std::chrono::milliseconds kControlIdleLimit{10000};

// Carries out a request's work on the thread that edits settings and returns its reply.
class RequestRunner {
public:
    virtual ~RequestRunner() = default;
    virtual Reply run(const std::function<Reply()>& work) = 0;
};

class ControlServer {
public:
    // `stop_bridge` is what a `stop` request does (called on the server's thread).
    ControlServer(RequestHandler& handler, RequestRunner& runner, ConsoleFeed& feed,
                  std::chrono::milliseconds idle_limit = kControlIdleLimit,
                  std::function<void()> stop_bridge = platform::request_stop)
        : handler_(handler),
          runner_(runner),
          feed_(feed),
          idle_limit_(idle_limit),
          stop_bridge_(std::move(stop_bridge)) {}
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on `path` (replacing a socket left by a bridge that ended: the
    // caller holds the folder's lock) and starts serving. Empty on success,
    // else what failed.
    std::string start(const std::string& path);
    // Stops serving and removes the socket it made; waits for a request in progress.
    void stop();
    // The same in two halves, for a caller whose thread must keep serving the
    // runner meanwhile: ask, then wait until stopped() before stop().
    void request_stop() { stopping_.notify(); }
    bool stopped() const { return !thread_.joinable() || finished_.load(); }

private:
    void serve();

    RequestHandler& handler_;
    RequestRunner& runner_;
    ConsoleFeed& feed_;
    std::chrono::milliseconds idle_limit_;
    std::function<void()> stop_bridge_;
    std::string path_;
    platform::local_socket::Made made_;  // the socket as made, so that only it is removed
    int listener_ = -1;
    platform::WakeSignal stopping_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace hw
