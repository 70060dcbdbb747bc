#pragma once
// Windows only: the service's folder as `hubweaver service install` prepares
// it, and what the service does with the service manager's controls.

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace hw::platform {

// Makes `folder` when it is missing, then makes the administrators its owner
// and gives it and everything in it full control for the service's account,
// the administrators and the system only. Refuses links, and a folder that
// holds anything but a bridge's files. Empty on success, else what failed.
std::string secure_service_folder(const std::string& folder);

// Who, other than the administrators, the system, the installing administrator
// and the system's installer, may change the file or folder `path` (replace it,
// or add, remove or rename what is in it); empty when nobody.
std::string changeable_by_others(const std::string& path);

// Whether `path` is inside the current user's own folders (the profile, where
// a per-user install puts the program): closed to the service's account, so a
// service could not start a program from there.
bool in_own_user_folders(const std::string& path);

// The service's answer to a control of the service manager (a system error
// code: 0 when taken). Stop and the machine's shutdown report the service
// stopping and ask the bridge to stop as a stop request does.
unsigned long answer_service_control(unsigned long control);

// A service has no console: what the bridge writes to standard error (its
// descriptor 2 and the C runtime's stream) is kept from start() on, so that the
// reason it failed to start or to save reaches the event log. Once started it
// is read by a thread of its own until the process ends: it is never destroyed.
class KeptStandardError {
public:
    void start();
    // What was written last, from its last "hubweaver: " on, without the line end;
    // what was kept before is let go.
    std::string last_message();

private:
    static constexpr std::size_t kKeptBytes = 4096;
    void keep(HANDLE read);

    bool started_ = false;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::string kept_;
};

}  // namespace hw::platform
