// The control channel on Windows: a named pipe per settings folder, in byte
// mode, never reachable from another machine, whose security lets only the
// bridge's own user in (and the administrators, for the bridge of the service). The bridge makes the pipe's first instance, so a
// program that took the name before it is found out rather than obeyed; a
// command trusts only a pipe served by a process of its own user. The pipe's
// operations overlap, so that the bridge waits on them beside its wake-up
// sockets as it waits on sockets on other systems.

// Winsock's header before the system's, and the system's before the rest.
#include <winsock2.h>

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/local_socket.h"
#include "platform/local_socket_windows.h"
#include "platform/sha256_windows.h"
#include "platform/utf16_windows.h"

namespace hw::platform::local_socket {
namespace {

constexpr DWORD kPipeBufferBytes = 64 * 1024;
// A connection closed while its last answer was still on its way is kept this
// long for the peer to take the answer.
constexpr auto kDrainLimit = std::chrono::seconds(10);

// One overlapped operation of a pipe: its own event, reset as it starts.
struct Operation {
    OVERLAPPED overlapped{};
    bool pending = false;

    Operation() { overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Operation() {
        if (overlapped.hEvent != nullptr) ::CloseHandle(overlapped.hEvent);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    OVERLAPPED* started() {
        ::ResetEvent(overlapped.hEvent);
        pending = true;
        return &overlapped;
    }
};

struct Pipe {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool blocking = false;  // a command's end: receive and send wait

    // The bridge's endpoint: the instance waiting for the next command, and
    // what makes the instance after it.
    bool listening = false;
    std::wstring name;
    PSECURITY_DESCRIPTOR security = nullptr;
    Operation connecting;
    bool connected = false;  // the waiting instance has a command

    Operation reading;
    std::vector<char> read_buffer = std::vector<char>(kPipeBufferBytes);
    std::size_t read_count = 0;  // what the last read brought
    std::size_t read_taken = 0;  // of which receive has taken so much
    bool read_ended = false;     // the peer closed its end
    bool read_failed = false;

    Operation writing;
    std::vector<char> write_buffer;
    bool write_failed = false;
    std::chrono::steady_clock::time_point closed_at;

    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_instance();
        if (security != nullptr) ::LocalFree(security);
    }

    // A running operation's buffer and OVERLAPPED must outlive it: each is cancelled and waited for.
    void close_instance() {
        if (handle == INVALID_HANDLE_VALUE) return;
        for (Operation* operation : {&connecting, &reading, &writing}) {
            if (!operation->pending) continue;
            ::CancelIoEx(handle, &operation->overlapped);
            DWORD ignored = 0;
            ::GetOverlappedResult(handle, &operation->overlapped, &ignored, TRUE);
            operation->pending = false;
        }
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        connected = false;
    }
};

// Every pipe of this process, by the int that names it. The ints are odd:
// socket handles, which are waited on beside pipes, are multiples of four.
struct Pipes {
    std::mutex lock;
    std::map<int, std::unique_ptr<Pipe>> open;
    std::vector<std::unique_ptr<Pipe>> draining;  // closed, their last answer still on its way
    int next = 1;
};

Pipes& pipes() {
    static Pipes all;
    return all;
}

int add(std::unique_ptr<Pipe> pipe) {
    Pipes& all = pipes();
    std::lock_guard guard(all.lock);
    const int id = all.next;
    all.next += 2;
    all.open.emplace(id, std::move(pipe));
    return id;
}

Pipe* find(int id) {
    Pipes& all = pipes();
    std::lock_guard guard(all.lock);
    const auto found = all.open.find(id);
    return found == all.open.end() ? nullptr : found->second.get();
}

// The user of a process, as the bytes of its SID; empty when unknown.
std::vector<unsigned char> user_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    const bool read = size > 0 && ::GetTokenInformation(token, TokenUser, information.data(), size, &size);
    ::CloseHandle(token);
    if (!read) return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// The user of a process, by its id; empty when unknown.
std::vector<unsigned char> user_of_process(ULONG process_id) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return {};
    std::vector<unsigned char> user = user_of(process);
    ::CloseHandle(process);
    return user;
}

bool run_by_own_user(ULONG process_id) {
    const std::vector<unsigned char> own = user_of(::GetCurrentProcess());
    return !own.empty() && user_of_process(process_id) == own;
}

// Set for a bridge run as a system service: the administrators may command it.
std::atomic<bool> administrators_admitted{false};

// Whether a token (null: this thread's or process's) holds the administrators
// group enabled: an administrator's prompt not run as administrator does not.
bool holds_administrators(HANDLE token) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                    0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    const bool checked = ::CheckTokenMembership(token, administrators, &member);
    ::FreeSid(administrators);
    return checked && member;
}

}  // namespace

// The service's account may not open an administrator's process, so the pipe's
// client is looked at through its own token (the command lets the bridge
// identify it, never act as it).
bool client_is_administrator(int connection) {
    const Pipe* pipe = find(connection);
    if (pipe == nullptr || !::ImpersonateNamedPipeClient(pipe->handle)) return false;
    HANDLE token = nullptr;
    const bool opened = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
    // Acting as another user past this point would be a fault no caller could see.
    if (!::RevertToSelf()) std::abort();
    if (!opened) return false;
    const bool administrator = holds_administrators(token);
    ::CloseHandle(token);
    return administrator;
}

namespace {

// The service's account, which serves the pipe of a service-run bridge.
bool run_by_service_account(ULONG process_id) {
    const std::vector<unsigned char> theirs = user_of_process(process_id);
    unsigned char local_service[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof local_service;
    if (theirs.empty() || !::CreateWellKnownSid(WinLocalServiceSid, nullptr, local_service, &size)) return false;
    return theirs == std::vector<unsigned char>(local_service, local_service + size);
}

// Whether a process runs with its user's full rights (as administrator); false when unknown.
bool elevated(ULONG process_id) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return false;
    HANDLE token = nullptr;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool read = ::OpenProcessToken(process, TOKEN_QUERY, &token) &&
                      ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    if (token != nullptr) ::CloseHandle(token);
    ::CloseHandle(process);
    return read && elevation.TokenIsElevated != 0;
}

// Full access for this process's user and nobody else (with the administrators
// for a service-run bridge): the list is protected, so nothing is inherited into it.
PSECURITY_DESCRIPTOR own_user_only(std::string& problem) {
    std::vector<unsigned char> own = user_of(::GetCurrentProcess());
    LPWSTR sid_text = nullptr;
    if (own.empty() || !::ConvertSidToStringSidW(own.data(), &sid_text)) {
        problem = "cannot read this program's user: " + system_error_text(::GetLastError());
        return nullptr;
    }
    const std::wstring description = L"D:P(A;;GA;;;" + std::wstring(sid_text) + L")" +
                                     (administrators_admitted ? L"(A;;GA;;;BA)" : L"");
    ::LocalFree(sid_text);
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(description.c_str(), SDDL_REVISION_1,
                                                                &security, nullptr)) {
        problem = "cannot make the control pipe's security: " + system_error_text(::GetLastError());
        return nullptr;
    }
    return security;
}

std::wstring upper_case(const std::wstring& text) {
    std::wstring upper(text.size(), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                    upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return upper;
}

// Whether a pipe of the name exists already. Wine ignores
// FILE_FLAG_FIRST_PIPE_INSTANCE, so the bridge also looks before it makes its
// first instance (Windows itself closes the gap between the look and the making).
bool already_served(const std::wstring& name) {
    return ::WaitNamedPipeW(name.c_str(), 1) || ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

// Makes an instance of the listener's pipe and waits for a command on it: the
// first instance only when no other program has the name.
bool start_instance(Pipe& listener, bool first, std::string& problem) {
    if (first && already_served(listener.name)) {
        problem = "another program already has the control pipe '" + to_utf8(listener.name) + "'";
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, listener.security, FALSE};
    const HANDLE handle = ::CreateNamedPipeW(
        listener.name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0, &attributes);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        problem = first && error == ERROR_ACCESS_DENIED
                      ? "another program already has the control pipe '" + to_utf8(listener.name) + "'"
                      : "cannot make the control pipe '" + to_utf8(listener.name) +
                            "': " + system_error_text(error);
        return false;
    }
    listener.handle = handle;
    if (::ConnectNamedPipe(handle, listener.connecting.started())) return true;
    switch (const DWORD error = ::GetLastError()) {
        case ERROR_IO_PENDING:
            return true;
        case ERROR_PIPE_CONNECTED:  // a command came before the wait began
            listener.connecting.pending = false;
            listener.connected = true;
            return true;
        default:
            listener.connecting.pending = false;
            listener.close_instance();
            problem = "cannot wait on the control pipe: " + system_error_text(error);
            return false;
    }
}

void settle_connect(Pipe& listener) {
    DWORD ignored = 0;
    if (!listener.connecting.pending) return;
    if (::GetOverlappedResult(listener.handle, &listener.connecting.overlapped, &ignored, FALSE)) {
        listener.connecting.pending = false;
        listener.connected = true;
    } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
        // A command that came and went: wait on a fresh instance.
        listener.connecting.pending = false;
        listener.close_instance();
    }
}

void read_stopped(Pipe& pipe, DWORD error) {
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA)
        pipe.read_ended = true;
    else
        pipe.read_failed = true;
}

// Starts a read when none runs and nothing read waits to be taken.
void start_read(Pipe& pipe) {
    if (pipe.reading.pending || pipe.read_taken < pipe.read_count || pipe.read_ended || pipe.read_failed)
        return;
    pipe.read_count = pipe.read_taken = 0;
    // Done at once or not, the result is taken by settle_read.
    if (!::ReadFile(pipe.handle, pipe.read_buffer.data(), kPipeBufferBytes, nullptr,
                    pipe.reading.started()) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        pipe.reading.pending = false;
        read_stopped(pipe, ::GetLastError());
    }
}

void settle_read(Pipe& pipe, bool wait) {
    if (!pipe.reading.pending) return;
    DWORD count = 0;
    if (::GetOverlappedResult(pipe.handle, &pipe.reading.overlapped, &count, wait ? TRUE : FALSE)) {
        pipe.reading.pending = false;
        pipe.read_count = count;
    } else if (const DWORD error = ::GetLastError(); error != ERROR_IO_INCOMPLETE) {
        pipe.reading.pending = false;
        read_stopped(pipe, error);
    }
}

void settle_write(Pipe& pipe, bool wait) {
    if (!pipe.writing.pending) return;
    DWORD count = 0;
    if (::GetOverlappedResult(pipe.handle, &pipe.writing.overlapped, &count, wait ? TRUE : FALSE)) {
        pipe.writing.pending = false;
    } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
        pipe.writing.pending = false;
        pipe.write_failed = true;
    }
}

// Lets go of closed pipes whose last answer has left, or has waited too long.
void settle_draining() {
    Pipes& all = pipes();
    std::lock_guard guard(all.lock);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(all.draining, [&](const std::unique_ptr<Pipe>& pipe) {
        settle_write(*pipe, false);
        return !pipe->writing.pending || now - pipe->closed_at > kDrainLimit;
    });
}

// Marks each pipe entry ready or not; the events to wait on until one changes go to `waits`.
int pipes_ready(std::span<socket_calls::PollEntry> entries, std::vector<HANDLE>& waits) {
    int ready = 0;
    for (socket_calls::PollEntry& entry : entries) {
        Pipe* pipe = find(entry.socket);
        if (pipe == nullptr) continue;
        entry.readable = entry.writable = false;
        if (pipe->listening) {
            if (pipe->handle == INVALID_HANDLE_VALUE) {
                std::string ignored;  // tried again on the next wait
                start_instance(*pipe, false, ignored);
            }
            settle_connect(*pipe);
            entry.readable = pipe->connected;
            if (pipe->connecting.pending) waits.push_back(pipe->connecting.overlapped.hEvent);
        } else {
            // Always read ahead, so that a peer's hang-up shows on a connection not being read.
            start_read(*pipe);
            settle_read(*pipe, false);
            const bool unread = pipe->read_taken < pipe->read_count;
            entry.readable = (entry.for_reading && unread) || pipe->read_ended || pipe->read_failed;
            if (pipe->reading.pending) waits.push_back(pipe->reading.overlapped.hEvent);
            settle_write(*pipe, false);
            entry.writable = entry.for_writing && !pipe->writing.pending;
            if (entry.for_writing && pipe->writing.pending) waits.push_back(pipe->writing.overlapped.hEvent);
        }
        if (entry.readable || entry.writable) ++ready;
    }
    return ready;
}

}  // namespace

std::wstring pipe_name(const std::string& path, std::string& problem) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // One folder has many spellings (relative, short names, links, capitals):
    // the name comes from its final path in capitals.
    const HANDLE opened = ::CreateFileW(to_utf16(folder).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD length = 0;
    if (opened != INVALID_HANDLE_VALUE) {
        length =
            ::GetFinalPathNameByHandleW(opened, final_path.data(), static_cast<DWORD>(final_path.size()), 0);
        if (length >= final_path.size()) {
            final_path.resize(length + 1);
            length = ::GetFinalPathNameByHandleW(opened, final_path.data(),
                                                 static_cast<DWORD>(final_path.size()), 0);
        }
    }
    const DWORD error = ::GetLastError();
    if (opened != INVALID_HANDLE_VALUE) ::CloseHandle(opened);
    if (length == 0 || length >= final_path.size()) {
        problem = "cannot find the full path of the folder '" + folder + "': " + system_error_text(error);
        return {};
    }
    final_path.resize(length);
    const std::wstring named = upper_case(final_path + L"\\" + to_utf16(file));
    const auto digest =
        sha256(reinterpret_cast<const unsigned char*>(named.data()), named.size() * sizeof(wchar_t));
    if (!digest) {
        problem = "cannot name the control pipe: no SHA-256";
        return {};
    }
    std::wstring name = L"\\\\.\\pipe\\hubweaver-";
    constexpr wchar_t kDigits[] = L"0123456789abcdef";
    for (const unsigned char byte : *digest) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

int listen_at(const std::string& path, int, Made&, std::string& problem) {
    auto listener = std::make_unique<Pipe>();
    listener->listening = true;
    listener->name = pipe_name(path, problem);
    if (listener->name.empty()) return -1;
    listener->security = own_user_only(problem);
    if (listener->security == nullptr || !start_instance(*listener, true, problem)) return -1;
    return add(std::move(listener));
}

// A pipe goes with its last handle: nothing is left behind to remove.
void remove(const std::string&, const Made&) {}

int accept(int listener_id) {
    Pipe* listener = find(listener_id);
    if (listener == nullptr || !listener->listening) return -1;
    settle_connect(*listener);
    if (!listener->connected) return -1;
    auto connection = std::make_unique<Pipe>();
    connection->handle = std::exchange(listener->handle, INVALID_HANDLE_VALUE);
    listener->connected = false;
    std::string ignored;  // when no instance can be made now, the next wait tries again
    start_instance(*listener, false, ignored);
    return add(std::move(connection));
}

int connect_to(const std::string& path, std::string& problem) {
    const std::wstring name = pipe_name(path, problem);
    if (name.empty()) return -1;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        // The bridge may know who asks, never act as the command's user.
        handle =
            ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (handle != INVALID_HANDLE_VALUE) break;
        const DWORD error = ::GetLastError();
        // Busy a moment while the bridge makes the next instance.
        if (error == ERROR_PIPE_BUSY && attempt < 3 && ::WaitNamedPipeW(name.c_str(), 2000)) continue;
        problem = system_error_text(error);
        return -1;
    }
    // Whoever could take the name must not get the request (it may hold a
    // password) nor answer it: only a bridge of this user is trusted.
    // An administrator's command trusts the service's bridge, and a bridge of
    // its user only when that runs as administrator too: any program of the
    // user, run without those rights, could have taken the name.
    ULONG server = 0;
    const bool administrator = holds_administrators(nullptr);
    if (!::GetNamedPipeServerProcessId(handle, &server) ||
        !(administrator ? run_by_service_account(server) || (run_by_own_user(server) && elevated(server))
                        : run_by_own_user(server))) {
        ::CloseHandle(handle);
        problem = "the control pipe '" + to_utf8(name) +
                  "' is served by a program of another user (or, to a command run as administrator, by one not run "
                  "as administrator); nothing was sent";
        return -1;
    }
    auto pipe = std::make_unique<Pipe>();
    pipe->handle = handle;
    pipe->blocking = true;
    return add(std::move(pipe));
}

bool peer_may_control(int connection) {
    const Pipe* pipe = find(connection);
    ULONG client = 0;
    return pipe != nullptr && ::GetNamedPipeClientProcessId(pipe->handle, &client) &&
           (run_by_own_user(client) || (administrators_admitted && client_is_administrator(connection)));
}

void admit_administrators(bool admitted) { administrators_admitted = admitted; }

long receive(int connection, char* into, std::size_t room) {
    Pipe* pipe = find(connection);
    if (pipe == nullptr) return -1;
    while (true) {
        settle_read(*pipe, pipe->blocking);
        if (pipe->read_taken < pipe->read_count) {
            const std::size_t count = std::min(room, pipe->read_count - pipe->read_taken);
            std::memcpy(into, pipe->read_buffer.data() + pipe->read_taken, count);
            pipe->read_taken += count;
            return static_cast<long>(count);
        }
        if (pipe->read_ended) return 0;
        if (pipe->read_failed) return -1;
        if (pipe->reading.pending) return -2;
        start_read(*pipe);
    }
}

long send(int connection, const char* bytes, std::size_t length) {
    Pipe* pipe = find(connection);
    if (pipe == nullptr) return -1;
    settle_write(*pipe, pipe->blocking);
    if (pipe->write_failed) return -1;
    if (pipe->writing.pending) return -2;
    const std::size_t count = std::min<std::size_t>(length, kPipeBufferBytes);
    pipe->write_buffer.assign(bytes, bytes + count);
    if (!::WriteFile(pipe->handle, pipe->write_buffer.data(), static_cast<DWORD>(count), nullptr,
                     pipe->writing.started()) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        pipe->writing.pending = false;
        pipe->write_failed = true;
        return -1;
    }
    // The bytes are the pipe's now, whether they have left or not.
    settle_write(*pipe, pipe->blocking);
    return pipe->write_failed ? -1 : static_cast<long>(count);
}

void close(int connection) {
    std::unique_ptr<Pipe> pipe;
    {
        Pipes& all = pipes();
        std::lock_guard guard(all.lock);
        const auto found = all.open.find(connection);
        if (found == all.open.end()) return;
        pipe = std::move(found->second);
        all.open.erase(found);
    }
    settle_write(*pipe, false);
    if (!pipe->writing.pending) return;
    // Cancelling the write would lose the end of an answer: it is let finish.
    pipe->closed_at = std::chrono::steady_clock::now();
    Pipes& all = pipes();
    std::lock_guard guard(all.lock);
    all.draining.push_back(std::move(pipe));
}

int poll(std::span<socket_calls::PollEntry> entries, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Sockets take part through events of their own. The wake-up sockets
    // waited on here are non-blocking already, as the events would make them.
    std::vector<socket_calls::PollEntry> sockets;
    std::vector<std::size_t> socket_at;
    std::vector<WSAEVENT> socket_events;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (find(entries[k].socket) != nullptr) continue;
        const WSAEVENT event = ::WSACreateEvent();
        const long wanted = (entries[k].for_reading ? FD_READ | FD_ACCEPT | FD_CLOSE : 0) |
                            (entries[k].for_writing ? FD_WRITE | FD_CLOSE : 0);
        ::WSAEventSelect(static_cast<SOCKET>(entries[k].socket), event, wanted);
        sockets.push_back(entries[k]);
        socket_at.push_back(k);
        socket_events.push_back(event);
    }
    int ready = 0;
    while (true) {
        settle_draining();
        std::vector<HANDLE> waits;
        ready = pipes_ready(entries, waits);
        // Reset before looking, so that what arrives after the look still wakes the wait.
        for (const WSAEVENT event : socket_events) ::WSAResetEvent(event);
        if (!sockets.empty()) {
            if (socket_calls::poll(sockets, 0) < 0) {
                ready = -1;
                break;
            }
            for (std::size_t k = 0; k < sockets.size(); ++k) {
                entries[socket_at[k]].readable = sockets[k].readable;
                entries[socket_at[k]].writable = sockets[k].writable;
                if (sockets[k].readable || sockets[k].writable) ++ready;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (ready > 0 || (timeout_ms >= 0 && left.count() <= 0)) break;
        waits.insert(waits.end(), socket_events.begin(), socket_events.end());
        if (waits.size() > MAXIMUM_WAIT_OBJECTS) {
            ready = -1;
            break;
        }
        const DWORD wait_ms = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(left.count());
        if (waits.empty())
            ::Sleep(wait_ms);
        else
            ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, wait_ms);
    }
    for (std::size_t k = 0; k < sockets.size(); ++k) {
        ::WSAEventSelect(static_cast<SOCKET>(sockets[k].socket), nullptr, 0);
        ::WSACloseEvent(socket_events[k]);
    }
    return ready;
}

}  // namespace hw::platform::local_socket
