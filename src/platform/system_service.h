#pragma once
// The bridge as a service of the system. On Windows the program registers
// itself with the service manager (`hubweaver service install|remove`) and,
// started by it, runs the headless bridge on the service's folder. On other
// systems the package's service unit does this, and the commands say so.

#include <functional>
#include <string>

namespace hw::platform {

// What a service command did: the text for the person (standard output when
// the status is 0, else standard error) and the exit status.
struct ServiceCommandResult {
    int status = 0;
    std::string text;
};

// Registers the service: it starts with the system and runs this executable
// headless on `folder` (empty: default_service_folder()), which is made when
// missing and kept for the service's account and the administrators only.
ServiceCommandResult install_service(const std::string& folder);
// Stops the service when it runs (the bridge saves its settings) and removes it;
// its folder stays.
ServiceCommandResult remove_service();

// The folder the service runs on when none is named: "Hubweaver" in the
// machine's program data folder on Windows; empty where there is none.
std::string default_service_folder();

// Makes the bridge as the service manager starts it: `run_bridge` is called
// with what reports the service running (once the settings are loaded); the
// manager's stop and the machine's shutdown ask the bridge to stop as a stop
// request does. Returns the bridge's exit status (2 with a message when the
// service manager did not start this process).
using ServiceBridge = std::function<int(const std::function<void()>& report_running)>;
int run_as_service(const ServiceBridge& run_bridge);

}  // namespace hw::platform
