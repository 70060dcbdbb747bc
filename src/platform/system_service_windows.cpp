// The Windows service: registering it with the service manager, and the entry
// points the manager calls when it starts the program with --as-service.

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <shlobj.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/command_line_quoting.h"
#include "platform/folder_lock.h"
#include "platform/local_socket.h"
#include "platform/stop_signal.h"
#include "platform/system_service.h"
#include "platform/system_service_windows.h"
#include "platform/utf16_windows.h"

namespace hw::platform {

namespace {

// The service's name for the service manager and the event log.
constexpr char kServiceName[] = "Hubweaver";
constexpr wchar_t kServiceNameWide[] = L"Hubweaver";
constexpr wchar_t kServiceDescription[] =
    L"Joins the main chats of several Direct Connect hubs, without a window. The commands reach it with "
    L"'hubweaver --dir FOLDER ...' from an administrator's command prompt.";
// The built-in account with no rights over the machine: what the bridge needs is
// its folder and the network. The folder holds the hubs' passwords.
constexpr wchar_t kServiceAccount[] = L"NT AUTHORITY\\LocalService";
constexpr char kServiceAccountText[] = "NT AUTHORITY\\LocalService";
// Owned by the administrators; full control for the service's account, the
// administrators and the system and nobody else, nothing inherited from above,
// and the same for everything made in it.
constexpr wchar_t kFolderSecurity[] = L"O:BAD:P(A;OICI;FA;;;LS)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// How long removing waits for a running service to save and stop.
constexpr DWORD kStopWaitMs = 30000;
// How long the manager is told a start or a stop may take.
constexpr DWORD kPendingWaitHintMs = 10000;

struct ServiceHandleClose {
    void operator()(SC_HANDLE handle) const { ::CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleClose>;

const char kNeedsAdministrator[] =
    " needs an administrator: run it from a command prompt opened with \"Run as administrator\"";

ServiceCommandResult failed(const std::string& text) {
    return {1, "hubweaver: " + text + "\n"};
}

ServiceCommandResult failed_call(const std::string& what, DWORD error) {
    if (error == ERROR_ACCESS_DENIED) return failed(what + kNeedsAdministrator);
    return failed(what + " failed: " + system_error_text(error));
}

std::wstring full_path(const std::wstring& path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (length == 0 || written == 0 || written >= length) return {};
    full.resize(written);
    // "C:\Folder\" and "C:\Folder" name one folder: the service is given one spelling.
    if (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

std::wstring executable_path() {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return path;
}

// Whether `owner` may own what the service's folder takes over: the
// administrators, the system, the service's account, or the administrator who
// installs. Another user's file may be held open by its maker, who keeps what
// the handle was opened for after the permissions change.
bool trusted_owner(PSID owner) {
    for (const WELL_KNOWN_SID_TYPE trusted : {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinLocalServiceSid})
        if (::IsWellKnownSid(owner, trusted)) return true;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool read = size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    return read && ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

// The account Windows keeps its own files with (C:\\Program Files is its).
bool is_trusted_installer(PSID sid) {
    PSID installer = nullptr;
    if (!::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
        return false;
    const bool same = ::EqualSid(sid, installer);
    ::LocalFree(installer);
    return same;
}

std::string account_name(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = std::size(name);
    DWORD domain_size = std::size(domain);
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use))
        return to_utf8(domain_size > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name));
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return "an unknown account";
    const std::string written = to_utf8(text);
    ::LocalFree(text);
    return written;
}

// Sets the folder's security on `path` and, inside a folder, on everything in
// it: a folder made earlier by someone else may hold files its maker still
// owns, and an owner can always read and change a file's permissions. Each is
// changed through a handle to itself, opened without following a link. Links
// are refused, and so are files with a second name (a hard link, whose other
// name may be anywhere on the drive), so that nothing outside the folder is changed.
std::string secure(const std::wstring& path, PSID owner, PACL list) {
    const HANDLE handle = ::CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "cannot set the permissions of '" + to_utf8(path) + "': " + system_error_text(::GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    PSID found_owner = nullptr;
    PSECURITY_DESCRIPTOR found_security = nullptr;
    std::string problem;
    if (!::GetFileInformationByHandle(handle, &information))
        problem = "cannot read '" + to_utf8(path) + "': " + system_error_text(::GetLastError());
    else if (const DWORD read_error = ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                                   &found_owner, nullptr, nullptr, nullptr, &found_security);
             read_error != ERROR_SUCCESS)
        problem = "cannot read the owner of '" + to_utf8(path) + "': " + system_error_text(read_error);
    else if (found_owner != nullptr && !trusted_owner(found_owner))
        problem = "'" + to_utf8(path) + "' belongs to " + account_name(found_owner) +
                  ", who may still hold it open; name a new folder, or one only the administrators have used";
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        problem = "'" + to_utf8(path) + "' is a link; the service's folder may hold none";
    else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && information.nNumberOfLinks > 1)
        problem = "'" + to_utf8(path) +
                  "' is a hard link (the same file has another name, which may be anywhere on the drive); "
                  "the service's folder may hold none";
    else if (const DWORD error = ::SetSecurityInfo(
                 handle, SE_FILE_OBJECT,
                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                 owner, nullptr, list, nullptr);
             error != ERROR_SUCCESS)
        problem = "cannot set the permissions of '" + to_utf8(path) + "': " + system_error_text(error);
    ::LocalFree(found_security);
    ::CloseHandle(handle);
    if (!problem.empty() || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return problem;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        const std::wstring entry = found.cFileName;
        if (entry == L"." || entry == L"..") continue;
        problem = secure(path + L"\\" + entry, owner, list);
    } while (problem.empty() && ::FindNextFileW(search, &found));
    ::FindClose(search);
    return problem;
}

// Makes the folder when it is missing, then gives it the service's permissions.
// Whether a folder holds nothing, or what a bridge leaves (its lock is there
// once a bridge or a command has worked in it).
bool empty_or_a_bridges(const std::wstring& folder) {
    if (::GetFileAttributesW((folder + L"\\" + to_utf16(kFolderLockName)).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        const std::wstring entry = found.cFileName;
        empty = entry == L"." || entry == L"..";
    } while (empty && ::FindNextFileW(search, &found));
    ::FindClose(search);
    return empty;
}

std::string prepare_folder(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderSecurity, SDDL_REVISION_1, &made, nullptr))
        return "cannot make the folder's permissions: " + system_error_text(::GetLastError());
    const std::unique_ptr<void, decltype(&::LocalFree)> security(made, ::LocalFree);
    // A new folder has its permissions from the start: nobody can put anything
    // in it before they are set.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
    if (::CreateDirectoryW(folder.c_str(), &attributes)) return {};
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS)
        return "cannot make the folder '" + to_utf8(folder) + "': " + system_error_text(error);
    const DWORD found = ::GetFileAttributesW(folder.c_str());
    if (found != INVALID_FILE_ATTRIBUTES && !(found & FILE_ATTRIBUTE_DIRECTORY))
        return "'" + to_utf8(folder) + "' is a file, not a folder";
    // Everything in it changes hands: only a folder of the bridge's own is taken over.
    if (!empty_or_a_bridges(folder))
        return "the folder '" + to_utf8(folder) +
               "' holds files that are not a bridge's; name a new or empty folder, or one a bridge has used";
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    PSID owner = nullptr;
    ::GetSecurityDescriptorDacl(security.get(), &present, &list, &defaulted);
    ::GetSecurityDescriptorOwner(security.get(), &owner, &defaulted);
    return secure(folder, owner, list);
}

// The service's entries in the Application event log: their texts are given
// whole, and the system's EventCreate.exe (whose messages 1 to 1000 are each
// "%1") lets the event viewer show them as they are.
constexpr wchar_t kEventSourceKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Hubweaver";
constexpr wchar_t kEventMessageFile[] = L"%SystemRoot%\\System32\\EventCreate.exe";

void register_event_source() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                     reinterpret_cast<const BYTE*>(kEventMessageFile), sizeof kEventMessageFile);
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    ::RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                     sizeof types);
    ::RegCloseKey(key);
}

std::wstring known_folder(const KNOWNFOLDERID& which) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (::SHGetKnownFolderPath(which, 0, nullptr, &path) == S_OK) folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace

bool in_own_user_folders(const std::string& path) {
    const std::wstring profile = known_folder(FOLDERID_Profile);
    const std::wstring wide = to_utf16(path);
    if (profile.empty() || wide.size() <= profile.size() ||
        (wide[profile.size()] != L'\\' && wide[profile.size()] != L'/'))
        return false;
    return ::CompareStringOrdinal(wide.c_str(), static_cast<int>(profile.size()), profile.c_str(),
                                  static_cast<int>(profile.size()), TRUE) == CSTR_EQUAL;
}

std::string changeable_by_others(const std::string& path) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    if (const DWORD error =
            ::GetNamedSecurityInfoW(to_utf16(path).c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &list,
                                    nullptr, &security);
        error != ERROR_SUCCESS)
        return "an account this program cannot name (" + system_error_text(error) + ")";
    const std::unique_ptr<void, decltype(&::LocalFree)> kept(security, ::LocalFree);
    // An owner may always change the permissions; no list at all lets everyone in.
    if (owner != nullptr && !trusted_owner(owner)) return account_name(owner);
    if (list == nullptr) return "Everyone";
    // What replaces the file, or adds, removes or renames what is in the folder.
    constexpr ACCESS_MASK kChanging = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD index = 0; index < list->AceCount; ++index) {
        ACE_HEADER* entry = nullptr;
        if (!::GetAce(list, index, reinterpret_cast<void**>(&entry)) || entry->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (entry->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
        const PSID who = &allowed->SidStart;
        if ((allowed->Mask & kChanging) && !trusted_owner(who) && !::IsWellKnownSid(who, WinCreatorOwnerSid) &&
            !is_trusted_installer(who))
            return account_name(who);
    }
    return {};
}

std::string default_service_folder() {
    const std::wstring data = known_folder(FOLDERID_ProgramData);
    return data.empty() ? std::string() : to_utf8(data) + "\\" + kServiceName;
}

std::string secure_service_folder(const std::string& folder) {
    return prepare_folder(to_utf16(folder));
}

ServiceCommandResult install_service(const std::string& named_folder) {
    const std::string chosen = named_folder.empty() ? default_service_folder() : named_folder;
    const std::wstring folder = full_path(to_utf16(chosen));
    const std::wstring program = executable_path();
    if (folder.empty()) return failed("cannot find the full path of the folder '" + chosen + "'");
    if (program.empty()) return failed("cannot find this program's own path");
    // The service manager replaces %NAME% in a service's command line by the variable's value.
    for (const std::wstring* path : {&folder, &program}) {
        if (path->find(L'%') != std::wstring::npos)
            return failed("the service's command line cannot hold '" + to_utf8(*path) +
                          "': the service manager would read its '%' as the start of a variable");
    }
    // The service runs the program, and the libraries beside it, as its account:
    // whoever may change them would run their own code as the service.
    const std::wstring program_folder = program.substr(0, program.find_last_of(L'\\'));
    for (const std::wstring* path : {&program, &program_folder}) {
        if (const std::string who = changeable_by_others(to_utf8(*path)); !who.empty())
            return failed("'" + to_utf8(*path) + "' may be changed by " + who +
                          ", and the service would run what they put there: copy hubweaver.exe to a folder only "
                          "the administrators can change, such as C:\\Program Files\\Hubweaver, and run "
                          "'hubweaver service install' from there");
    }
    if (in_own_user_folders(to_utf8(program)))
        return failed(std::string("the service's account (") + kServiceAccountText +
                      ") cannot read a program in a user's own folders, where " + to_utf8(program) +
                      " is: copy hubweaver.exe to a folder such as C:\\Program Files\\Hubweaver and run "
                      "'hubweaver service install' from there");
    const ServiceHandle manager(
        ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return failed_call("installing the service", ::GetLastError());
    if (const ServiceHandle existing(::OpenServiceW(manager.get(), kServiceNameWide, SERVICE_QUERY_STATUS));
        existing)
        return failed(std::string("the service ") + kServiceName +
                      " is already installed; 'hubweaver service remove' removes it");
    if (const std::string problem = prepare_folder(folder); !problem.empty()) return failed(problem);

    const std::string line =
        windows_command_line(to_utf8(program), {"--headless", "--as-service", "--dir", to_utf8(folder)});
    const ServiceHandle service(::CreateServiceW(
        manager.get(), kServiceNameWide, kServiceNameWide, SERVICE_CHANGE_CONFIG | SERVICE_QUERY_STATUS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, to_utf16(line).c_str(), nullptr,
        nullptr, nullptr, kServiceAccount, L""));
    if (!service) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SERVICE_EXISTS || error == ERROR_SERVICE_MARKED_FOR_DELETE)
            return failed(std::string("the service ") + kServiceName + " is already installed" +
                          (error == ERROR_SERVICE_MARKED_FOR_DELETE
                               ? " and is being removed; try again once it stopped"
                               : ""));
        return failed_call("installing the service", error);
    }
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kServiceDescription)};
    ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
    register_event_source();
    const std::string shown = to_utf8(folder);
    return {0, std::string("installed the service ") + kServiceName +
                   ": it starts with the system and runs " + to_utf8(program) + " headless on the folder " +
                   shown + " as " + kServiceAccountText +
                   "\n(the folder is open to that account, the administrators and the system only).\n"
                   "Start it now with: net start " +
                   kServiceName +
                   "\n"
                   "Reach it from an administrator's command prompt with: hubweaver --dir " +
                   quote_argument(shown) + " status\n"};
}

ServiceCommandResult remove_service() {
    const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return failed_call("removing the service", ::GetLastError());
    const ServiceHandle service(
        ::OpenServiceW(manager.get(), kServiceNameWide, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST)
            return failed(std::string("the service ") + kServiceName + " is not installed");
        return failed_call("removing the service", error);
    }
    SERVICE_STATUS status{};
    std::string stopped;
    if (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
        if (status.dwCurrentState != SERVICE_STOP_PENDING &&
            !::ControlService(service.get(), SERVICE_CONTROL_STOP, &status))
            return failed_call("stopping the service", ::GetLastError());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
        while (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED &&
               std::chrono::steady_clock::now() < deadline)
            ::Sleep(100);
        stopped = status.dwCurrentState == SERVICE_STOPPED
                      ? "stopped the service (it saved its settings) and "
                      : "asked the service to stop (it did not within 30 seconds; it goes once it has "
                        "stopped) and ";
    }
    if (!::DeleteService(service.get())) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SERVICE_MARKED_FOR_DELETE)
            return failed(std::string("the service ") + kServiceName + " is already being removed");
        return failed_call("removing the service", error);
    }
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSourceKey);
    return {0, stopped + "removed the service " + kServiceName + "; its folder and settings are kept\n"};
}

void KeptStandardError::start() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) return;
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_BINARY);
    if (descriptor < 0 || ::_dup2(descriptor, 2) != 0) {
        ::CloseHandle(read);
        if (descriptor < 0)
            ::CloseHandle(write);
        else
            ::_close(descriptor);
        return;
    }
    ::_close(descriptor);
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
    // A service starts without standard handles, so the C runtime gave its
    // error stream no descriptor (-2), and its freopen refuses such a stream
    // under Wine: the stream is pointed at the descriptor itself.
    stderr->_file = 2;
    std::clearerr(stderr);
    // Reads until the process ends.
    std::thread([this, read] { keep(read); }).detach();
    started_ = true;
}

std::string KeptStandardError::last_message() {
    if (!started_) return {};
    // The mark shows when all written before it has been read.
    static constexpr char kMark[] = "\n\x1bhubweaver-mark\x1b\n";
    std::fputs(kMark, stderr);
    std::fflush(stderr);
    std::unique_lock guard(lock_);
    arrived_.wait_for(guard, std::chrono::seconds(2), [&] { return kept_.find(kMark) != std::string::npos; });
    std::string text = kept_.substr(0, kept_.find(kMark));
    kept_.clear();
    const std::size_t from = text.rfind("hubweaver: ");
    if (from != std::string::npos) text.erase(0, from);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void KeptStandardError::keep(HANDLE read) {
    char buffer[1024];
    DWORD count = 0;
    while (::ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        std::lock_guard guard(lock_);
        kept_.append(buffer, count);
        if (kept_.size() > 2 * kKeptBytes) kept_.erase(0, kept_.size() - kKeptBytes);
        arrived_.notify_all();
    }
}

namespace {

// The service as the manager sees it: its state, reported on each change.
struct RunningService {
    const ServiceBridge* bridge = nullptr;
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex lock;
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, NO_ERROR, 0, 0,
                          kPendingWaitHintMs};
    int exit_status = 0;
    KeptStandardError errors;

    void report(DWORD state, int bridge_status = 0) {
        std::lock_guard guard(lock);
        status.dwCurrentState = state;
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
        status.dwControlsAccepted =
            state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
        status.dwWaitHint = pending ? kPendingWaitHintMs : 0;
        status.dwWin32ExitCode = bridge_status == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = static_cast<DWORD>(bridge_status);
        ::SetServiceStatus(handle, &status);
    }
};

RunningService& the_service() {
    static RunningService service;
    return service;
}

}  // namespace

// Both stop the bridge as a stop request does: it saves the settings and ends.
unsigned long answer_service_control(unsigned long control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            the_service().report(SERVICE_STOP_PENDING);
            request_stop();
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

namespace {

DWORD WINAPI on_control(DWORD control, DWORD, void*, void*) {
    return answer_service_control(control);
}

// A failure a person must act on (the folder, its lock, the settings) goes to
// the Application event log under the service's name.
void report_failure(int exit_status, const std::string& message) {
    const HANDLE source = ::RegisterEventSourceW(nullptr, kServiceNameWide);
    if (source == nullptr) return;
    const std::wstring text = L"The Hubweaver service stopped with exit status " +
                              std::to_wstring(exit_status) + L": " + to_utf16(message);
    const wchar_t* strings[] = {text.c_str()};
    ::ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

void WINAPI service_main(DWORD, wchar_t**) {
    RunningService& service = the_service();
    service.handle = ::RegisterServiceCtrlHandlerExW(kServiceNameWide, on_control, nullptr);
    if (service.handle == nullptr) {
        service.exit_status = 1;
        return;
    }
    service.report(SERVICE_START_PENDING);
    service.errors.start();
    // Commands from an administrator's prompt reach the bridge of the service's account.
    local_socket::admit_administrators(true);
    set_logoff_stops(false);
    service.exit_status = (*service.bridge)([&] { service.report(SERVICE_RUNNING); });
    if (service.exit_status != 0) report_failure(service.exit_status, service.errors.last_message());
    service.report(SERVICE_STOPPED, service.exit_status);
}

}  // namespace

int run_as_service(const ServiceBridge& run_bridge) {
    the_service().bridge = &run_bridge;
    wchar_t name[std::size(kServiceNameWide)];
    std::copy(std::begin(kServiceNameWide), std::end(kServiceNameWide), name);
    const SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) {
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "hubweaver: %s\n",
                     error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
                         ? "--as-service is for the service manager; run the bridge with --headless"
                         : ("cannot reach the service manager: " + system_error_text(error)).c_str());
        return 2;
    }
    return the_service().exit_status;
}

}  // namespace hw::platform
