/*
 * Runs a real uhub process for as long as a UhubProcess object lives. The constructor picks a free
 * loopback port, writes the configuration files into its temporary folder and then spawns the hub,
 * with its output going to uhub.log; the destructor sends SIGTERM and waits for the child. A
 * started process may not be listening yet, so wait_until_listening() belongs between construction
 * and the first connection.
 */
#include "support/uhub_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "support/child_process.h"
#include "support/tls_front_end.h"
#include "support/wait_until.h"

namespace hw::test {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Probes by making a real TCP connection and closing it at once, so the process behind the port
// sees a short visit from each successful probe.
bool accepts_connections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

// A port the system has free now: bound with port 0, read back, released.
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    // The order matters: getsockname runs after a successful bind and overwrites the port 0 in
    // address with the one the system chose.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("uhub: no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool UhubProcess::installed() {
    return ::access(kExecutable, X_OK) == 0;
}

UhubProcess::UhubProcess(std::string hub_name, const std::vector<UhubAccount>& accounts, Transport transport)
    : port_(free_port()) {
    std::string users;
    // Fields are joined by single spaces without quoting: level "op", nick "bob" and password "pw"
    // give the line "op bob pw".
    for (const UhubAccount& account : accounts)
        users += account.level + " " + account.nick + " " + account.password + "\n";
    write_file_bytes(folder_.file("users.conf"), users);
    // The configuration below names this file, so it is written even though it has no rules.
    write_file_bytes(folder_.file("acl.conf"), "");
    // The accounts, and the chat history as Debian's default configuration keeps it:
    // every login gets the last lines of the main chat from the hub.
    write_file_bytes(folder_.file("plugins.conf"),
                     "plugin /usr/lib/uhub/mod_auth_simple.so \"file=" + folder_.file("users.conf") +
                         "\"\nplugin /usr/lib/uhub/mod_chat_history.so "
                         "\"history_max=200 history_default=10 history_connect=5\"\n");
    std::string config =
        "server_port=" + std::to_string(port_) + "\nserver_bind_addr=127.0.0.1\nhub_name=" + hub_name +
        "\nhub_description=loopback test hub\nshow_banner=no\nfile_acl=" + folder_.file("acl.conf") +
        "\nfile_plugins=" + folder_.file("plugins.conf") + "\n";
    if (transport == Transport::Tls) {
        // A self-signed certificate for this run only.
        certificate_ = std::make_unique<TestCertificate>();
        config += "tls_enable=yes\ntls_require=yes\ntls_certificate=" + certificate_->certificate_file() +
                  "\ntls_private_key=" + certificate_->key_file() + "\n";
    }
    write_file_bytes(folder_.file("uhub.conf"), config);
    pid_ = spawn_with_output(kExecutable, {"-c", folder_.file("uhub.conf"), "-v"}, folder_.file("uhub.log"));
    // A constructor that throws runs no destructor, so kill() there is never reached with this
    // negative pid.
    if (pid_ < 0) throw std::runtime_error("uhub: cannot start");
}

UhubProcess::~UhubProcess() {
    ::kill(pid_, SIGTERM);
    // The members are destroyed after this body, so the hub's folder outlives the wait.
    wait_status(pid_);
}

bool UhubProcess::wait_until_listening() const {
    return wait_until_accepting(port_);
}

bool wait_until_accepting(std::uint16_t port) {
    return wait_until([&] { return accepts_connections(port); }, std::chrono::seconds(10));
}

// Opens the file anew on each call, so a later call sees what was written since; a file that
// cannot be opened gives an empty string.
std::string UhubProcess::log() const {
    std::ifstream in(folder_.file("uhub.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string UhubProcess::key_print() const {
    return certificate_ ? certificate_->key_print() : std::string();
}

}  // namespace hw::test
