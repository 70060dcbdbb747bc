#pragma once
// A real IRC server for tests, started on loopback on a free port with a small
// configuration in a temporary folder and stopped when the test ends: ngircd
// (plain, or also over TLS with a certificate made when it starts) or inspircd
// (plain), each with its default limits. restart() stops the server and starts
// it again on the same ports.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/temp_folder.h"

namespace hw::test {

class IrcServerProcess {
public:
    enum class Kind { Ngircd, Inspircd };
    static bool installed(Kind kind);

    explicit IrcServerProcess(Kind kind, bool with_tls = false);
    ~IrcServerProcess();
    IrcServerProcess(const IrcServerProcess&) = delete;
    IrcServerProcess& operator=(const IrcServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    std::uint16_t tls_port() const { return tls_port_; }  // 0 without TLS
    // Waits until the server accepts connections; false when it did not start.
    bool wait_until_listening() const;
    void restart();
    // What the server wrote to its log so far.
    std::string log() const;

private:
    void start();
    void stop();

    Kind kind_;
    TempFolder folder_;
    std::uint16_t port_ = 0;
    std::uint16_t tls_port_ = 0;
    pid_t pid_ = -1;
};

// The IRC client ii (a Debian package) on loopback: it joins a channel, says
// lines into it and keeps what the channel said.
class IrcClientProcess {
public:
    static constexpr const char* kExecutable = "/usr/bin/ii";
    static bool installed();

    IrcClientProcess(std::uint16_t port, std::string nick, std::string channel);
    ~IrcClientProcess();
    IrcClientProcess(const IrcClientProcess&) = delete;
    IrcClientProcess& operator=(const IrcClientProcess&) = delete;

    // Joins the channel; false when the client is not in it after 20 s.
    bool wait_until_joined() const;
    void say(const std::string& text);
    // What the channel showed the client so far, one line per message.
    std::string channel_log() const;

private:
    void write_command(const std::string& in_file, const std::string& text) const;

    TempFolder folder_;
    std::string nick_;
    std::string channel_;
    pid_t pid_ = -1;
};

}  // namespace hw::test
