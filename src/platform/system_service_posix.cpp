#include <cstdio>

#include "platform/system_service.h"

namespace hw::platform {
namespace {

// The package's systemd unit runs the bridge as a service on this system.
ServiceCommandResult done_by_the_unit() {
    return {1,
            "hubweaver: the systemd unit hubweaver.service runs the bridge as a service on this system "
            "('systemctl enable --now hubweaver'); 'hubweaver service' is for Windows\n"};
}

}  // namespace

ServiceCommandResult install_service(const std::string&) {
    return done_by_the_unit();
}

ServiceCommandResult remove_service() {
    return done_by_the_unit();
}

std::string default_service_folder() {
    return {};
}

int run_as_service(const ServiceBridge&) {
    std::fputs(
        "hubweaver: --as-service is for the Windows service manager; the systemd unit runs --headless\n",
        stderr);
    return 2;
}

}  // namespace hw::platform
