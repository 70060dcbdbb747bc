/*
 * Splits the work between two threads: a background reader polls the socket, passes each chunk to
 * the session, stores the events as text and writes the replies, while the test's thread calls
 * say() and the getters. lock_ guards the session and the events; a separate write lock guards the
 * socket's output, so a slow write does not hold up the getters.
 */
#include "support/adc_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/wait_until.h"

namespace hw::test {

AdcTestClient::AdcTestClient(std::uint16_t port, adc::LoginSettings settings)
    : session_(std::move(settings), adc::ClientIdentity::random()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in hub{};
    hub.sin_family = AF_INET;
    hub.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    hub.sin_port = htons(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&hub), sizeof hub) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("ADC test client: cannot connect");
    }
    // The greeting goes out before the reader exists, so no reply can get ahead of it.
    send_all(adc::Session::greeting());
    reader_ = std::thread([this] { run(); });
}

AdcTestClient::~AdcTestClient() {
    stopping_ = true;
    // The join comes before the close, so the reader never polls a closed descriptor.
    reader_.join();
    ::close(fd_);
}

bool AdcTestClient::say(std::string_view text) {
    std::optional<std::string> command;
    {
        std::lock_guard guard(lock_);
        command = session_.chat_command(text);
    }
    if (command) send_all(*command);
    return command.has_value();
}

std::string AdcTestClient::own_sid() const {
    std::lock_guard guard(lock_);
    return session_.own_sid();
}

std::vector<std::string> AdcTestClient::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

adc::SessionState AdcTestClient::state() const {
    std::lock_guard guard(lock_);
    return session_.state();
}

bool AdcTestClient::wait_for_event(std::string_view text, std::chrono::milliseconds timeout) const {
    // Compares whole lines as describe() words them; an event recorded before the call also
    // counts.
    return wait_until(
        [&] {
            for (const std::string& event : events()) {
                if (event == text) return true;
            }
            return false;
        },
        timeout);
}

void AdcTestClient::run() {
    char chunk[65536];
    while (!stopping_ && !closed_) {
        pollfd entry{fd_, POLLIN, 0};
        // The 20 ms limit lets the reader notice stopping_ even when the hub is silent.
        if (::poll(&entry, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closed_ = true;
            return;
        }
        adc::SessionOutput out;
        {
            std::lock_guard guard(lock_);
            session_.receive(std::string_view(chunk, static_cast<std::size_t>(n)), out);
            for (const HubEvent& event : out.events) events_.push_back(describe(event));
        }
        // Sent after lock_ is released; a test can therefore see an event before its reply has
        // left.
        send_all(out.replies);
    }
}

void AdcTestClient::send_all(std::string_view bytes) {
    std::lock_guard guard(write_lock_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace hw::test
