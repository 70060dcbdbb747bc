// The control channel as a Windows named pipe: one name per folder however the
// folder is spelt, a security that lets only this user in, and a name that
// another program took first refused rather than shared.

#include <winsock2.h>

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "control/control_server.h"
#include "platform/local_socket.h"
#include "platform/local_socket_windows.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

namespace local_socket = platform::local_socket;

std::wstring pipe_of(const std::string& path) {
    std::string problem;
    const std::wstring name = local_socket::pipe_name(path, problem);
    EXPECT_NE(name, L"") << problem;
    return name;
}

TEST(ControlPipe, OneNamePerFolderHoweverSpelt) {
    test::TempFolder folder;
    std::filesystem::create_directory(folder.path() / "Other");
    const std::string path = folder.file(kControlSocketName);
    const std::wstring name = pipe_of(path);
    EXPECT_EQ(name.rfind(L"\\\\.\\pipe\\hubweaver-", 0), 0u);
    EXPECT_EQ(name.size(), std::wstring(L"\\\\.\\pipe\\hubweaver-").size() + 64);

    std::string upper = folder.path().string();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string backslashed = path;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::wstring relative = pipe_of(kControlSocketName);
    std::filesystem::current_path(before);

    const struct {
        std::string path;
        bool same;
    } cases[] = {
        {backslashed, true},
        {upper + "\\" + kControlSocketName, true},
        {(folder.path() / "Other" / ".." / kControlSocketName).string(), true},
        {(folder.path() / "Other" / kControlSocketName).string(), false},
        {folder.file("Other.sock"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(pipe_of(c.path) == name, c.same) << c.path;
    EXPECT_EQ(relative, name);

    std::string problem;
    EXPECT_EQ(local_socket::pipe_name(folder.file("missing/Hubweaver.sock"), problem), L"");
    EXPECT_NE(problem.find("missing"), std::string::npos) << problem;
}

// The SID of this process's user.
std::vector<unsigned char> own_user() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool read = ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!read) return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

std::vector<unsigned char> administrators() {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

// Read back as the system keeps it, nothing inherited: this user's entry, and
// for the bridge of the service (which runs under an account of its own) the
// administrators' after it; nobody else's.
TEST(ControlPipe, OnlyThisUserMayOpenItAndTheAdministratorsTheServices) {
    test::TempFolder folder;
    const std::string path = folder.file(kControlSocketName);
    for (const bool service : {false, true}) {
        local_socket::admit_administrators(service);
        local_socket::Made made;
        std::string problem;
        const int listener = local_socket::listen_at(path, 8, made, problem);
        ASSERT_GE(listener, 0) << problem;
        const HANDLE client = ::CreateFileW(pipe_of(path).c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE) << ::GetLastError();

        PACL list = nullptr;
        PSECURITY_DESCRIPTOR security = nullptr;
        ASSERT_EQ(::GetSecurityInfo(client, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                    nullptr, &security),
                  static_cast<DWORD>(ERROR_SUCCESS));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(::GetSecurityDescriptorControl(security, &control, &revision));
        EXPECT_NE(control & SE_DACL_PROTECTED, 0);
        ASSERT_NE(list, nullptr);
        std::vector<std::vector<unsigned char>> expected = {own_user()};
        if (service) expected.push_back(administrators());
        ASSERT_EQ(list->AceCount, expected.size()) << service;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            void* entry = nullptr;
            ASSERT_TRUE(::GetAce(list, static_cast<DWORD>(k), &entry));
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            ASSERT_FALSE(expected[k].empty());
            EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), expected[k].data()))
                << "entry " << k << (service ? " of the service's pipe" : "");
        }
        ::LocalFree(security);
        ::CloseHandle(client);
        local_socket::close(listener);
    }
}

// What the service's bridge asks of a command that is not of its own user:
// its membership of the administrators, read through the command's own token,
// as the command has it.
TEST(ControlPipe, TheBridgeSeesWhetherTheCommandIsAnAdministrator) {
    test::TempFolder folder;
    const std::string path = folder.file(kControlSocketName);
    local_socket::Made made;
    std::string problem;
    const int listener = local_socket::listen_at(path, 8, made, problem);
    ASSERT_GE(listener, 0) << problem;
    const int command = local_socket::connect_to(path, problem);
    ASSERT_GE(command, 0) << problem;
    int accepted = -1;
    for (int attempt = 0; attempt < 200 && accepted < 0; ++attempt) {
        accepted = local_socket::accept(listener);
        if (accepted < 0) ::Sleep(10);
    }
    ASSERT_GE(accepted, 0);

    const std::vector<unsigned char> group = administrators();
    BOOL member = FALSE;
    ASSERT_TRUE(::CheckTokenMembership(nullptr, const_cast<unsigned char*>(group.data()), &member));
    EXPECT_EQ(local_socket::client_is_administrator(accepted), member == TRUE);
    EXPECT_FALSE(local_socket::client_is_administrator(listener + 1000));
    // Looking leaves this thread as itself.
    HANDLE token = nullptr;
    EXPECT_FALSE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    for (const int id : {accepted, command, listener}) local_socket::close(id);
}

// A program that took the name first is found out: the bridge does not share
// it. Nor can a second bridge on the folder; once the first is gone the name is free.
TEST(ControlPipe, ANameTakenFirstIsRefused) {
    test::TempFolder folder;
    const std::string path = folder.file(kControlSocketName);
    const HANDLE squatter = ::CreateNamedPipeW(pipe_of(path).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                               PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    local_socket::Made made;
    std::string problem;
    EXPECT_EQ(local_socket::listen_at(path, 8, made, problem), -1);
    EXPECT_NE(problem.find("another program already has the control pipe"), std::string::npos) << problem;
    ::CloseHandle(squatter);

    const int first = local_socket::listen_at(path, 8, made, problem);
    ASSERT_GE(first, 0) << problem;
    EXPECT_EQ(local_socket::listen_at(path, 8, made, problem), -1);
    local_socket::close(first);
    const int again = local_socket::listen_at(path, 8, made, problem);
    EXPECT_GE(again, 0) << problem;
    local_socket::close(again);
}

}  // namespace
}  // namespace hw
