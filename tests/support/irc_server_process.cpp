/*
 * Runs real IRC programs as child processes, each with its files in its own temporary folder. The
 * server side picks free ports, writes a configuration and starts the daemon, whose process id
 * then drives stop and restart. The client side steers ii through the files it keeps: commands are
 * written to its "in" FIFOs, and the channel's "out" file shows what was said. Callers wait for
 * the server to listen before connecting a client, and for the client to join before it speaks.
 */
#include "support/irc_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/uhub_process.h"
#include "support/wait_until.h"

namespace hw::test {
namespace {

constexpr const char* kNgircd = "/usr/sbin/ngircd";
constexpr const char* kInspircd = "/usr/sbin/inspircd";

// A file that does not exist reads as an empty string, so callers can ask for a log before it is
// written.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

bool IrcServerProcess::installed(Kind kind) {
    return ::access(kind == Kind::Ngircd ? kNgircd : kInspircd, X_OK) == 0;
}

IrcServerProcess::IrcServerProcess(Kind kind, bool with_tls) : kind_(kind), port_(free_port()) {
    if (with_tls) {
        tls_port_ = free_port();
        // A self-signed certificate for this run only.
        const pid_t openssl = spawn_with_output(
            "/usr/bin/openssl",
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-days", "1", "-keyout",
             folder_.file("key.pem"), "-out", folder_.file("cert.pem")},
            folder_.file("openssl.log"));
        // The certificate must be complete before the server starts, since its configuration names
        // both files.
        if (openssl < 0 || wait_status(openssl) != 0) throw std::runtime_error("IRC server: no test certificate");
    }
    write_file_bytes(folder_.file("motd.txt"), "loopback test server\n");
    if (kind == Kind::Ngircd) {
        // With PAM, Ident and DNS off, ngircd makes no system login check and no ident or name
        // queries for a connecting client, so registration does not wait on them.
        std::string config = "[Global]\nName = irc.test\nInfo = loopback test server\nListen = 127.0.0.1\nPorts = " +
                             std::to_string(port_) + "\nMotdFile = " + folder_.file("motd.txt") +
                             "\n[Options]\nPAM = no\nIdent = no\nDNS = no\n";
        if (with_tls)
            config += "[SSL]\nCertFile = " + folder_.file("cert.pem") + "\nKeyFile = " + folder_.file("key.pem") +
                      "\nPorts = " + std::to_string(tls_port_) + "\n";
        write_file_bytes(folder_.file("ngircd.conf"), config);
    } else {
        // Any client address is allowed, but the bind line keeps the server on loopback. The log
        // type takes everything except the raw lines to and from users.
        const std::string config =
            "<server name=\"irc.test\" description=\"loopback test server\" network=\"Test\">\n"
            "<admin name=\"test\" nick=\"test\" email=\"test@example.com\">\n"
            "<bind address=\"127.0.0.1\" port=\"" + std::to_string(port_) + "\" type=\"clients\">\n"
            "<connect allow=\"*\">\n"
            "<pid file=\"" + folder_.file("inspircd.pid") + "\">\n"
            "<files motd=\"" + folder_.file("motd.txt") + "\">\n"
            "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"" +
            folder_.file("inspircd.log") + "\">\n";
        write_file_bytes(folder_.file("inspircd.conf"), config);
    }
    start();
}

IrcServerProcess::~IrcServerProcess() {
    stop();
}

void IrcServerProcess::start() {
    if (kind_ == Kind::Ngircd) {
        // Without --nodaemon the server would move to the background under another process id, and
        // pid_ would no longer be the process to stop.
        pid_ = spawn_with_output(kNgircd, {"--nodaemon", "--config", folder_.file("ngircd.conf")},
                                 folder_.file("server.log"));
    } else {
        // --nofork keeps pid_ valid in the same way; --runasroot is needed because inspircd
        // otherwise refuses to run as root, as tests in a container often do.
        pid_ = spawn_with_output(kInspircd, {"--nofork", "--runasroot", "--config=" + folder_.file("inspircd.conf")},
                                 folder_.file("server.log"));
    }
    if (pid_ < 0) throw std::runtime_error("IRC server: cannot start");
}

void IrcServerProcess::stop() {
    // A negative id means nothing is running, so a second stop does nothing.
    if (pid_ < 0) return;
    stop_within(pid_, std::chrono::seconds(5));
    pid_ = -1;
}

void IrcServerProcess::restart() {
    // stop() returns only after the old process has ended, so its listening ports are free for the
    // new one. The configuration written by the constructor is used again.
    stop();
    start();
}

bool IrcServerProcess::wait_until_listening() const {
    // A tls_port_ of 0 means there is no second listener to wait for.
    return wait_until_accepting(port_) && (tls_port_ == 0 || wait_until_accepting(tls_port_));
}

std::string IrcServerProcess::log() const {
    // Under ngircd there is no inspircd.log, and that half is simply empty.
    return read_all(folder_.file("server.log")) + read_all(folder_.file("inspircd.log"));
}

bool IrcClientProcess::installed() {
    return ::access(kExecutable, X_OK) == 0;
}

IrcClientProcess::IrcClientProcess(std::uint16_t port, std::string nick, std::string channel)
    : nick_(std::move(nick)), channel_(std::move(channel)) {
    pid_ = spawn_with_output(kExecutable,
                             {"-s", "127.0.0.1", "-p", std::to_string(port), "-n", nick_, "-i", folder_.path().string()},
                             folder_.file("ii.log"));
    if (pid_ < 0) throw std::runtime_error("ii: cannot start");
    const std::string server_in = folder_.file("127.0.0.1/in");
    // ii creates this FIFO in a folder named after the server, so its appearance shows that
    // commands can be given.
    if (!wait_until([&] { return ::access(server_in.c_str(), F_OK) == 0; }, std::chrono::seconds(10)))
        throw std::runtime_error("ii: no connection");
}

IrcClientProcess::~IrcClientProcess() {
    stop_within(pid_, std::chrono::seconds(5));
}

bool IrcClientProcess::wait_until_joined() const {
    // A join sent before the server registered the client is lost: it is sent
    // again until the channel shows the client's arrival.
    for (int attempt = 0; attempt < 10; ++attempt) {
        write_command(folder_.file("127.0.0.1/in"), "/j " + channel_);
        // ii reports an arrival as the nick followed by "(" and the user's address, while a chat
        // line has the nick in angle brackets. Ten tries of 2 s each give the limit of 20 s.
        if (wait_until([&] { return channel_log().find(nick_ + "(") != std::string::npos; }, std::chrono::seconds(2)))
            return true;
    }
    return false;
}

void IrcClientProcess::say(const std::string& text) {
    // This FIFO exists only once ii has joined the channel; before that, write_command() throws.
    write_command(folder_.file("127.0.0.1/" + channel_ + "/in"), text);
}

std::string IrcClientProcess::channel_log() const {
    return read_all(folder_.file("127.0.0.1/" + channel_ + "/out"));
}

void IrcClientProcess::write_command(const std::string& in_file, const std::string& text) const {
    // ii reads its commands from a FIFO: one write of one line each.
    const int fd = ::open(in_file.c_str(), O_WRONLY | O_CLOEXEC);
    // The open does not create files, so a missing FIFO is an error here and not a plain file that
    // ii would never read.
    if (fd < 0) throw std::runtime_error("ii: cannot open " + in_file);
    const std::string line = text + "\n";
    // A short write counts as a failure, because the rest sent later could reach ii as a separate
    // command.
    const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!whole) throw std::runtime_error("ii: cannot write " + in_file);
}

}  // namespace hw::test
