// The Windows service's pieces that need no service manager: the command line
// it registers, its default folder and the permissions its folder gets.

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sddl.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line_quoting.h"
#include "platform/stop_signal.h"
#include "platform/stop_signal_windows.h"
#include "platform/system_service.h"
#include "platform/system_service_windows.h"
#include "platform/utf16_windows.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

using platform::to_utf16;
using platform::to_utf8;

// The words a program started with `line` reads, its own path first.
std::vector<std::string> words_of(const std::string& line) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(to_utf16(line).c_str(), &count);
    std::vector<std::string> words;
    for (int k = 0; k < count && wide != nullptr; ++k) words.push_back(to_utf8(wide[k]));
    ::LocalFree(wide);
    return words;
}

TEST(ServiceCommandLine, TheServiceReadsBackItsFolder) {
    const std::string program = "C:\\Program Files\\Hub weaver\\hubweaver.exe";
    for (const std::string folder : {"C:\\ProgramData\\Hubweaver", "C:\\Bridge Folder", "C:\\Bridge Folder\\",
                                     "D:\\odd \"quoted\" name\\\\", "\\\\server\\share\\x y", "", "C:\\R&D (old)",
                                     "C:\\Gr\xC3\xBC\xC3\x9F"
                                     "e\\\xE2\x82\xAC"}) {
        const std::vector<std::string> words = words_of(
            platform::windows_command_line(program, {"--headless", "--as-service", "--dir", folder}));
        EXPECT_EQ(words, (std::vector<std::string>{program, "--headless", "--as-service", "--dir", folder}))
            << folder;
    }
}

TEST(ServiceFolder, TheDefaultIsHubweaverInTheProgramDataFolder) {
    wchar_t data[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"ProgramData", data, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    EXPECT_EQ(platform::default_service_folder(), to_utf8(data) + "\\Hubweaver");
}

// A per-user install puts the program in the user's profile, which the
// service's account cannot read: such a program is refused, others are not.
TEST(ServiceFolder, AProgramInTheUsersOwnFoldersIsToldApart) {
    wchar_t profile_text[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", profile_text, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string profile = to_utf8(profile_text);
    std::string upper = profile;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {profile + "\\AppData\\Local\\Programs\\Hubweaver\\hubweaver.exe", true},
        {upper + "\\Downloads\\hubweaver.exe", true},
        {profile + "/Desktop/hubweaver.exe", true},
        {profile + "X\\hubweaver.exe", false},
        {profile, false},
        {"C:\\Program Files\\Hubweaver\\hubweaver.exe", false},
        {"Z:\\srv\\hubweaver.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::in_own_user_folders(c.path), c.inside) << c.path;
}

// The owner and the list of a file or folder, as the system writes them.
std::string security_of(const std::filesystem::path& path) {
    PSECURITY_DESCRIPTOR security = nullptr;
    if (::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                nullptr, nullptr, &security) != ERROR_SUCCESS)
        return "unreadable";
    LPWSTR text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        security, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
    const std::string written = text == nullptr ? "unwritable" : to_utf8(text);
    ::LocalFree(text);
    ::LocalFree(security);
    return written;
}

// Owned by the administrators; the service's account (LS), the administrators
// and the system only, nothing inherited, and the same for what is made inside.
constexpr char kServiceFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;LS)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

void set_security(const std::filesystem::path& path, const wchar_t* description) {
    PSECURITY_DESCRIPTOR security = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(description, SDDL_REVISION_1,
                                                                       &security, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    ::GetSecurityDescriptorDacl(security, &present, &list, &defaulted);
    std::wstring name = path.wstring();
    EXPECT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, list, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    ::LocalFree(security);
}

// Wine keeps no permissions of files (it derives them from the file's mode):
// there the permissions cannot be read back, only Windows shows them.
bool files_keep_permissions(const test::TempFolder& temp) {
    const std::filesystem::path probe = temp.file("probe");
    std::ofstream(probe) << "x";
    set_security(probe, L"D:P(A;;FA;;;SY)");
    return security_of(probe).find("D:P(A;;FA;;;SY)") != std::string::npos;
}

TEST(ServiceFolder, AMissingFolderIsMadeForTheServiceOnly) {
    test::TempFolder temp;
    const std::filesystem::path folder = temp.path() / "Service Folder";
    EXPECT_EQ(platform::secure_service_folder(folder.string()), "");
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    if (!files_keep_permissions(temp)) GTEST_SKIP() << "this system keeps no permissions of files (Wine)";
    EXPECT_EQ(security_of(folder), kServiceFolderSecurity);
}

// A folder someone made earlier loses the permissions it had, and so does
// everything in it: its files may be owned by their maker, who could read the passwords.
TEST(ServiceFolder, AnExistingFolderAndItsContentsAreTakenOver) {
    test::TempFolder temp;
    if (!files_keep_permissions(temp)) GTEST_SKIP() << "this system keeps no permissions of files (Wine)";
    const std::filesystem::path folder = temp.path() / "Existing";
    std::filesystem::create_directories(folder / "logs");
    for (const auto& file :
         {folder / "Hubweaver.lock", folder / "Hubweaver.dat", folder / "logs" / "day.log"})
        std::ofstream(file) << "x";
    for (const auto& path :
         {folder, folder / "logs", folder / "Hubweaver.dat", folder / "logs" / "day.log"}) {
        set_security(path, L"D:(A;OICI;FA;;;WD)");
        ASSERT_NE(security_of(path).find(";;;WD)"), std::string::npos) << security_of(path);
    }
    EXPECT_EQ(platform::secure_service_folder(folder.string()), "");
    for (const auto& path : {folder, folder / "logs", folder / "Hubweaver.dat", folder / "logs" / "day.log"})
        EXPECT_EQ(security_of(path), kServiceFolderSecurity) << path;
    // Taken over twice, as by a second install: the same.
    EXPECT_EQ(platform::secure_service_folder(folder.string()), "");
    EXPECT_EQ(security_of(folder), kServiceFolderSecurity);
}

// Everything in a folder taken over changes hands: a folder holding what no
// bridge wrote (a drive's root, a system folder, a user's files) is refused
// and left as it was; an empty one, or one a bridge has used, is taken over.
TEST(ServiceFolder, OnlyAnEmptyFolderOrABridgesIsTakenOver) {
    test::TempFolder temp;
    const struct {
        std::vector<std::string> files;
        bool taken;
    } cases[] = {
        {{}, true},
        {{"Hubweaver.lock", "Hubweaver.dat", "hubweaver.log", "2026-01-02/hub.log"}, true},
        {{"notes.txt"}, false},
        {{"Hubweaver.dat"}, false},
        {{"Windows/System32/x.dll"}, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::filesystem::path folder = temp.path() / std::to_string(++number);
        std::filesystem::create_directories(folder);
        for (const std::string& file : c.files) {
            std::filesystem::create_directories((folder / file).parent_path());
            std::ofstream(folder / file) << "x";
        }
        const std::string problem = platform::secure_service_folder(folder.string());
        EXPECT_EQ(problem.empty(), c.taken) << folder << ": " << problem;
        if (!c.taken) {
            EXPECT_NE(problem.find("holds files that are not a bridge's"), std::string::npos) << problem;
        }
    }
}

// A link, as the folder or anywhere in it, could send the new permissions to
// files elsewhere: it is refused.
TEST(ServiceFolder, AFileALinkOrAMissingParentIsRefused) {
    test::TempFolder temp;
    std::ofstream(temp.file("plain")) << "x";
    std::filesystem::create_directories(temp.path() / "elsewhere");
    std::filesystem::create_directories(temp.path() / "holds a link");
    std::ofstream(temp.path() / "holds a link" / "Hubweaver.lock");
    // Only a privileged user or developer mode makes links; Wine 8 says it made one and makes none.
    bool links = true;
    for (const auto& link : {temp.path() / "link", temp.path() / "holds a link" / "inner"}) {
        links = links &&
                ::CreateSymbolicLinkW(
                    link.wstring().c_str(), (temp.path() / "elsewhere").wstring().c_str(),
                    SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                ::GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    struct Case {
        std::string path;
        std::string said;
    };
    std::vector<Case> cases = {
        {temp.file("plain"), "is a file, not a folder"},
        {temp.file("missing/Service"), "cannot make the folder"},
    };
    if (links) {
        cases.push_back({temp.file("link"), "is a link"});
        cases.push_back({temp.file("holds a link"), "is a link"});
    }
    for (const auto& c : cases) {
        const std::string problem = platform::secure_service_folder(c.path);
        EXPECT_NE(problem.find(c.said), std::string::npos) << c.path << ": " << problem;
    }
}

// The service runs the program and the libraries beside it as its account:
// who may replace the program, or add to, remove from or rename in its folder,
// is named; reading and running, and what only folders made inside inherit, are not.
TEST(ServiceProgram, WhoMayChangeTheProgramOrItsFolderIsNamed) {
    test::TempFolder temp;
    if (!files_keep_permissions(temp)) GTEST_SKIP() << "this system keeps no permissions of files (Wine)";
    const struct {
        const wchar_t* permissions;
        std::string who;
    } cases[] = {
        {L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)", ""},
        {L"D:P(A;;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICIIO;FA;;;BU)", ""},
        {L"D:P(A;;FA;;;BA)(A;;0x1301bf;;;AU)", "NT AUTHORITY\\Authenticated Users"},
        {L"D:P(A;;FA;;;BA)(A;;0x100004;;;BU)", "BUILTIN\\Users"},
        {L"D:P(A;;FA;;;BA)(A;;GW;;;WD)", "Everyone"},
        {L"D:P(A;;FA;;;BA)(A;;0x10000;;;IU)", "NT AUTHORITY\\INTERACTIVE"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::filesystem::path folder = temp.path() / std::to_string(++number);
        std::filesystem::create_directories(folder);
        set_security(folder, c.permissions);
        const std::string who = platform::changeable_by_others(folder.string());
        if (c.who.empty())
            EXPECT_EQ(who, "") << security_of(folder);
        else
            EXPECT_NE(who.find(c.who), std::string::npos) << who << " for " << security_of(folder);
    }
}

// Setting an owner other than oneself needs the restore privilege, which an
// administrator holds but has to turn on.
bool restore_privilege_on() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
    TOKEN_PRIVILEGES privileges{1, {{{}, SE_PRIVILEGE_ENABLED}}};
    const bool on = ::LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &privileges.Privileges[0].Luid) &&
                    ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                    ::GetLastError() == ERROR_SUCCESS;
    ::CloseHandle(token);
    return on;
}

// What another user owns in the folder, or the folder itself, may still be
// open in that user's hands with the access it was opened for, whatever its
// permissions become: such a folder is refused.
TEST(ServiceFolder, WhatAnotherUserOwnsIsRefused) {
    test::TempFolder temp;
    if (!files_keep_permissions(temp)) GTEST_SKIP() << "this system keeps no permissions of files (Wine)";
    if (!restore_privilege_on()) GTEST_SKIP() << "only an administrator can give a file another owner";
    int number = 0;
    for (const std::string owned : {"", "Hubweaver.dat", "2026-01-02\\hub.log"}) {
        const std::filesystem::path folder = temp.path() / ("bridge " + std::to_string(++number));
        std::filesystem::create_directories(folder / "2026-01-02");
        for (const char* file : {"Hubweaver.lock", "Hubweaver.dat", "2026-01-02\\hub.log"})
            std::ofstream(folder / file) << "x";
        const std::filesystem::path path = owned.empty() ? folder : folder / owned;
        PSID users = nullptr;
        ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-32-545", &users));
        std::wstring name = path.wstring();
        ASSERT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users, nullptr,
                                          nullptr, nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ::LocalFree(users);
        const std::string problem = platform::secure_service_folder(folder.string());
        EXPECT_NE(problem.find("'" + path.string() + "' belongs to BUILTIN\\Users"), std::string::npos) << problem;
    }
}

// A hard link is a second name of a file that may live anywhere on the drive
// (a system file its maker could merely read): taking it over would hand that
// file to the service's account. Such a folder is refused, wherever in it the
// link is; the file's own folder and the folder of the first case are no link.
TEST(ServiceFolder, AHardLinkInTheFolderIsRefused) {
    test::TempFolder temp;
    const std::filesystem::path outside = temp.file("outside.dat");
    std::ofstream(outside) << "someone else's";
    const struct {
        std::string link;
    } cases[] = {{"Hubweaver.dat"}, {"Hubweaver.lock"}, {"2026-01-02\\hub.log"}};
    int number = 0;
    for (const auto& c : cases) {
        const std::filesystem::path folder = temp.path() / ("bridge " + std::to_string(++number));
        const std::filesystem::path link = folder / c.link;
        std::filesystem::create_directories(link.parent_path());
        std::ofstream(folder / "Hubweaver.lock");
        std::filesystem::remove(link);
        ASSERT_TRUE(::CreateHardLinkW(link.wstring().c_str(), outside.wstring().c_str(), nullptr)) << link;
        const std::string problem = platform::secure_service_folder(folder.string());
        EXPECT_NE(problem.find("'" + link.string() + "' is a hard link"), std::string::npos) << problem;
    }
}

// Whether the console's handler returns within a second with `event` (on
// shutdown it never does: the process ends while it waits).
bool console_handler_returns(DWORD event) {
    auto returned = std::make_shared<std::promise<BOOL>>();
    std::future<BOOL> answer = returned->get_future();
    std::thread([returned, event] { returned->set_value(platform::on_console_event(event)); }).detach();
    return answer.wait_for(std::chrono::seconds(1)) == std::future_status::ready && answer.get() == TRUE;
}

// The machine's shutdown ends the bridge as a stop request does, which saves
// the settings (the service manager's stop, the same way, is run under Wine's
// service manager by the tests of the real program; Wine sends no shutdown).
// Other controls change nothing, and neither does a user's logoff, which
// Windows tells every service of. The stop, once asked, stays asked: one case.
TEST(ServiceControl, ShutdownStopsTheBridgeAndOtherControlsAndALogoffDoNot) {
    platform::block_stop_signals();
    platform::set_logoff_stops(false);
    EXPECT_TRUE(console_handler_returns(CTRL_LOGOFF_EVENT));
    const struct {
        DWORD control;
        DWORD answer;
    } ignored[] = {
        {SERVICE_CONTROL_INTERROGATE, NO_ERROR},
        {SERVICE_CONTROL_PAUSE, ERROR_CALL_NOT_IMPLEMENTED},
        {SERVICE_CONTROL_PARAMCHANGE, ERROR_CALL_NOT_IMPLEMENTED},
        {SERVICE_CONTROL_PRESHUTDOWN, ERROR_CALL_NOT_IMPLEMENTED},
    };
    for (const auto& c : ignored)
        EXPECT_EQ(platform::answer_service_control(c.control), c.answer) << c.control;
    EXPECT_FALSE(platform::wait_for_stop_signal(0));
    EXPECT_EQ(platform::answer_service_control(SERVICE_CONTROL_SHUTDOWN), static_cast<DWORD>(NO_ERROR));
    EXPECT_TRUE(platform::wait_for_stop_signal(0));
}

// A service starts without standard handles, and the C runtime leaves its
// error stream without a descriptor. What the bridge writes to standard error,
// through the stream or the descriptor (its output queue), is kept however
// much comes, and the last message is what the event log is given.
TEST(ServiceErrors, TheLastMessageIsKeptWithoutStandardHandles) {
    stderr->_file = -2;
    // Read by its thread until the process ends, so never destroyed.
    auto& kept = *new platform::KeptStandardError;
    kept.start();
    std::fprintf(stderr, "hubweaver: an earlier problem\n");
    const std::string events = std::string(3000, 'e') + "\r\n";
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(::_write(2, events.data(), static_cast<unsigned>(events.size())), 3002);
    std::fprintf(stderr, "hubweaver: another Hubweaver runs on the folder 'C:\\Service Folder'\n");
    EXPECT_EQ(kept.last_message(), "hubweaver: another Hubweaver runs on the folder 'C:\\Service Folder'");
    EXPECT_EQ(kept.last_message(), "");
    std::fputs("hubweaver: cannot save the settings: disk full\r\n", stderr);
    EXPECT_EQ(kept.last_message(), "hubweaver: cannot save the settings: disk full");
}

}  // namespace
}  // namespace hw
