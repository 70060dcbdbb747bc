#pragma once
// A real ADC hub (uhub, a Debian package) for tests: started on loopback on a
// free port above 1024 with a small configuration in a temporary folder, a
// users file with registered accounts and the chat history plugin of Debian's
// default configuration, and stopped when the test ends. With TLS
// it speaks only TLS (adcs://), with a certificate made when it starts.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace hw::test {

class TestCertificate;

// A port the system has free now, above 1024.
std::uint16_t free_port();
// Waits until something on loopback accepts connections on the port; false after 10 s.
bool wait_until_accepting(std::uint16_t port);

struct UhubAccount {
    std::string level;  // "user" (registered), "op", "admin"
    std::string nick;
    std::string password;
};

class UhubProcess {
public:
    static constexpr const char* kExecutable = "/usr/bin/uhub";
    static bool installed();

    enum class Transport { Plain, Tls };

    UhubProcess(std::string hub_name, const std::vector<UhubAccount>& accounts,
                Transport transport = Transport::Plain);
    ~UhubProcess();
    UhubProcess(const UhubProcess&) = delete;
    UhubProcess& operator=(const UhubProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // Waits until the hub accepts connections; false when it did not start.
    bool wait_until_listening() const;
    // What the hub wrote to its log so far.
    std::string log() const;
    // The key print of its certificate ("SHA256/..."); empty without TLS.
    std::string key_print() const;

private:
    TempFolder folder_;
    std::unique_ptr<TestCertificate> certificate_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace hw::test
