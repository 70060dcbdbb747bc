/*
 * Runs socat as a child process that takes plain connections on a free port and opens a TLS one to
 * the hub for each, and ends it on destruction.
 */
#include "support/tls_forwarder.h"

#include <signal.h>

#include <string>

#include "support/child_process.h"
#include "support/uhub_process.h"

namespace hw::test {

TlsForwarder::TlsForwarder(const TempFolder& folder, std::uint16_t hub_port) : port_(free_port()) {
    pid_ = spawn_with_output("/usr/bin/socat",
                             {"TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork",
                              "OPENSSL:127.0.0.1:" + std::to_string(hub_port) + ",verify=0"},
                             folder.file("socat.log"));
}

TlsForwarder::~TlsForwarder() {
    // Without a child there is nothing to stop, and kill with -1 would signal every process the
    // user may signal.
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    wait_status(pid_);
}

bool TlsForwarder::started() const {
    return pid_ >= 0 && wait_until_accepting(port_);
}

}  // namespace hw::test
