#include "platform/output_stream.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hw::platform::output_stream {

Kind kind_of(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return Kind::Other;
    if (S_ISREG(status.st_mode)) return Kind::RegularFile;
    int type = 0;
    socklen_t length = sizeof type;
    if (S_ISSOCK(status.st_mode) && ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
        type == SOCK_STREAM) {
        return Kind::StreamSocket;
    }
    return Kind::Other;
}

void keep_broken_pipe_from_this_thread() {
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
}

int wait_writable(int descriptor, int timeout_ms) {
    pollfd ready{descriptor, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, timeout_ms);
    if (polled < 0) return errno == EINTR ? 0 : -1;
    if (polled == 0) return 0;
    return (ready.revents & (POLLERR | POLLNVAL)) != 0 ? -1 : 1;
}

long write_some(int descriptor, Kind kind, std::string_view bytes) {
    // A pipe that polls writable takes PIPE_BUF bytes without blocking; a file takes all.
    const std::size_t most = kind == Kind::RegularFile ? bytes.size() : std::min<std::size_t>(bytes.size(), PIPE_BUF);
    const ssize_t n = ::write(descriptor, bytes.data(), most);
    if (n >= 0) return static_cast<long>(n);
    return errno == EINTR || errno == EAGAIN ? 0 : -1;  // EPIPE and the like: nobody reads
}

long send_without_waiting(int descriptor, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return -1;  // EPIPE and the like: nobody reads this output any more
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<long>(sent);
}

}  // namespace hw::platform::output_stream
