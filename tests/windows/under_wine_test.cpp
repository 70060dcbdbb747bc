// The Windows program (hubweaver.exe) run under Wine as a user runs it, against
// hubs on this machine: scripted NMDC hubs, a real uhub and a TLS front.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/settings_file.h"
#include "relay/hub_prefix.h"
#include "support/adc_test_client.h"
#include "support/child_process.h"
#include "support/scripted_hub.h"
#include "support/temp_folder.h"
#include "support/tls_forwarder.h"
#include "support/tls_front_end.h"
#include "support/uhub_process.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using namespace std::chrono_literals;

struct HubEntry {
    std::string address;
    std::string alias;
    HubEncoding encoding = HubEncoding::Windows1252;
    std::string password{};
};

// A settings folder with the hubs, all checked, getting and sending.
void write_settings(const std::filesystem::path& folder, const std::vector<HubEntry>& hubs) {
    GlobalState state;
    load_settings(state, (folder / "none").string());
    for (const HubEntry& entry : hubs) {
        Hub& hub = *state.hubs.create();
        hub.settings.address.assign(entry.address);
        hub.settings.alias.assign(entry.alias);
        hub.settings.nick.assign("bot");
        hub.settings.password.assign(entry.password);
        hub.settings.flags = hub_flag::kGet | hub_flag::kSend | hub_flag::kChecked;
        set_hub_encoding(hub.settings, entry.encoding);
        state.hubs.link_at_tail(hub);
    }
    ASSERT_TRUE(save_settings(state, (folder / "Hubweaver.dat").string()));
}

// The prefix the bridge puts before lines from the hub at `index`.
std::string prefix_of(const test::TempFolder& folder, std::size_t index) {
    GlobalState state;
    load_settings(state, folder.file("Hubweaver.dat"));
    compute_hub_prefix(state.settings, *state.hubs.at(index));
    return state.hubs.at(index)->prefix.str();
}

// The folder as the Windows program names it (Wine's drive Z: is the root).
std::string windows_path(const test::TempFolder& folder) { return "Z:" + folder.path().string(); }

// `hubweaver.exe --headless` on the folder. A bridge the test has not ended by
// its end (an assertion failed first) is stopped then, so no Wine process
// outlives its test.
class RunningBridge {
public:
    RunningBridge(const test::TempFolder& folder, const std::string& output)
        : pid_(test::spawn_with_output("/usr/bin/wine",
                                       {HUBWEAVER_WINDOWS_PROGRAM, "--headless", "--dir", windows_path(folder)}, output)) {}
    ~RunningBridge() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) test::stop_within(pid_, 10s);
    }
    RunningBridge(const RunningBridge&) = delete;
    RunningBridge& operator=(const RunningBridge&) = delete;

    pid_t pid() const { return pid_; }

private:
    const pid_t pid_;
};

// Waits until the bridge's output holds `text`.
bool shows(const std::string& output, const std::string& text, std::chrono::seconds timeout = 60s) {
    return test::wait_until([&] { return test::read_file_bytes(output).find(text) != std::string::npos; }, timeout);
}

adc::LoginSettings adc_user(std::string nick, std::string password) {
    adc::LoginSettings settings;
    settings.nick = std::move(nick);
    settings.password = std::move(password);
    return settings;
}

// Ctrl+C, as a user stops the bridge in its console (Wine delivers a SIGINT as Ctrl+C).
int press_ctrl_c(pid_t pid) {
    ::kill(pid, SIGINT);
    return test::wait_status(pid);
}

TEST(UnderWine, RelaysBothWaysWithTheTextExactAndSavesOnCtrlC) {
    test::ScriptedHub utf8_hub(test::login_script("A"));
    test::ScriptedHub latin_hub(test::login_script("B"));
    test::TempFolder folder;
    write_settings(folder.path(), {{utf8_hub.address(), "HubA", HubEncoding::Utf8}, {latin_hub.address(), "HubB"}});
    const std::string output = folder.file("output.txt");
    const RunningBridge bridge(folder, output);
    const pid_t pid = bridge.pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(utf8_hub.wait_for_received(0, "$MyINFO $ALL bot ", 60s)) << test::read_file_bytes(output);
    ASSERT_TRUE(latin_hub.wait_for_received(0, "$MyINFO $ALL bot ", 60s)) << test::read_file_bytes(output);

    utf8_hub.broadcast("<alice> Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC|");
    EXPECT_TRUE(latin_hub.wait_for_received(0, "<bot> " + prefix_of(folder, 0) + ": <alice> Gr\xFC\xDF" "e \x80|"))
        << latin_hub.received(0);
    latin_hub.broadcast("<bob> caf\xE9|");
    EXPECT_TRUE(utf8_hub.wait_for_received(0, "<bot> " + prefix_of(folder, 1) + ": <bob> caf\xC3\xA9|"))
        << utf8_hub.received(0);
    // The console shows the lines in UTF-8.
    EXPECT_TRUE(test::wait_until([&] { return test::read_file_bytes(output).find("<bob> caf\xC3\xA9") != std::string::npos; }))
        << test::read_file_bytes(output);

    EXPECT_EQ(press_ctrl_c(pid), 0) << test::read_file_bytes(output);
    GlobalState saved;
    ASSERT_TRUE(load_settings(saved, folder.file("Hubweaver.dat")));
    ASSERT_EQ(saved.hubs.count(), 2u);
    EXPECT_EQ(saved.hubs.at(0)->settings.address.str(), utf8_hub.address());
    EXPECT_EQ(hub_encoding(saved.hubs.at(0)->settings), HubEncoding::Utf8);
}

TEST(UnderWine, BridgesAnAdcHubAndRefusesASecondBridge) {
    if (!test::UhubProcess::installed()) GTEST_SKIP() << "uhub is not installed (scripts/install-deps installs it)";
    test::UhubProcess uhub("Loopback Hub", {{"op", "bot", "secret"}, {"user", "alice", "pw"}});
    ASSERT_TRUE(uhub.wait_until_listening());
    test::ScriptedHub nmdc_hub(test::login_script("N"));
    test::TempFolder folder;
    write_settings(folder.path(), {{"adc://127.0.0.1:" + std::to_string(uhub.port()), "Adc", HubEncoding::Utf8, "secret"},
                            {nmdc_hub.address(), "Nmdc"}});
    const std::string output = folder.file("output.txt");
    const RunningBridge bridge(folder, output);
    const pid_t pid = bridge.pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(nmdc_hub.wait_for_received(0, "$MyINFO $ALL bot ", 60s)) << test::read_file_bytes(output);
    ASSERT_TRUE(shows(output, "Connected, operator")) << test::read_file_bytes(output) << uhub.log();
    test::AdcTestClient alice(uhub.port(), adc_user("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user", 30s)) << uhub.log();
    ASSERT_TRUE(alice.say("h\xC3\xA4lsningar"));
    EXPECT_TRUE(nmdc_hub.wait_for_received(0, "<bot> " + prefix_of(folder, 0) + ": <alice> h\xE4lsningar|", 30s))
        << nmdc_hub.received(0);

    const std::string second_output = folder.file("second.txt");
    const RunningBridge second_bridge(folder, second_output);
    const pid_t second = second_bridge.pid();
    EXPECT_EQ(test::wait_status(second), 1);
    EXPECT_NE(test::read_file_bytes(second_output).find("another Hubweaver runs on the folder"), std::string::npos)
        << test::read_file_bytes(second_output);

    EXPECT_EQ(press_ctrl_c(pid), 0) << test::read_file_bytes(output);
}

// Both hubs over TLS through Schannel: a real uhub (adcs://) and an NMDC hub
// behind a TLS front, each pinned by its key print, and the uhub once more
// under a wrong pin, which is refused before any byte of the login.
TEST(UnderWine, RelaysBetweenAnAdcsHubAndAnNmdcsHubWithPinnedKeyPrints) {
    if (!test::UhubProcess::installed()) GTEST_SKIP() << "uhub is not installed (scripts/install-deps installs it)";
    test::UhubProcess uhub("Loopback Hub", {{"op", "bot", "secret"}, {"user", "alice", "pw"}},
                           test::UhubProcess::Transport::Tls);
    ASSERT_TRUE(uhub.wait_until_listening()) << uhub.log();
    const test::TestCertificate certificate;
    test::ScriptedHub nmdc_hub(test::login_script("N"));
    // The hub's $Lock comes with the end of the handshake, in one read.
    test::TlsFrontEnd nmdc_front(certificate, nmdc_hub.port(), test::TlsFault::FirstRecordWithTheHandshakesEnd);
    const std::string adcs = "adcs://127.0.0.1:" + std::to_string(uhub.port()) + "/?kp=";
    test::TempFolder folder;
    write_settings(folder.path(), {{adcs + uhub.key_print(), "Adc", HubEncoding::Utf8, "secret"},
                            {nmdc_front.address("/?kp=" + certificate.key_print()), "Nmdc"},
                            {adcs + "SHA256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "Wrong",
                             HubEncoding::Utf8, "secret"}});
    const std::string output = folder.file("output.txt");
    const RunningBridge bridge(folder, output);
    const pid_t pid = bridge.pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(nmdc_hub.wait_for_received(0, "$MyINFO $ALL bot ", 60s)) << test::read_file_bytes(output);
    EXPECT_TRUE(shows(output, "Adc: Connected over TLS, key print " + uhub.key_print() + ", as the address pins it"))
        << test::read_file_bytes(output);
    ASSERT_TRUE(shows(output, "Connected, operator")) << test::read_file_bytes(output) << uhub.log();
    EXPECT_TRUE(shows(output, "The hub's TLS key print is " + uhub.key_print() + ", not the one its address pins"))
        << test::read_file_bytes(output);

    test::TempFolder forwarder_folder;
    test::TlsForwarder forwarder(forwarder_folder, uhub.port());
    ASSERT_TRUE(forwarder.started()) << test::read_file_bytes(forwarder_folder.file("socat.log"));
    test::AdcTestClient alice(forwarder.port(), adc_user("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user", 30s)) << uhub.log();

    ASSERT_TRUE(alice.say("h\xC3\xA4lsningar \xE2\x82\xAC | $"));
    EXPECT_TRUE(nmdc_hub.wait_for_received(
        0, "<bot> " + prefix_of(folder, 0) + ": <alice> h\xE4lsningar \x80 &#124; &#36;|", 30s))
        << nmdc_hub.received(0);
    nmdc_hub.broadcast("<carol> Gr\xFC\xDF" "e &amp; caf\xE9|");
    EXPECT_TRUE(alice.wait_for_event("chat <bot> " + prefix_of(folder, 1) + ": <carol> Gr\xC3\xBC\xC3\x9F" "e & caf\xC3\xA9",
                                     30s))
        << test::read_file_bytes(output);

    EXPECT_EQ(press_ctrl_c(pid), 0) << test::read_file_bytes(output);
}

TEST(UnderWine, TlsKeyPrintShownPinnedAndRefusedWhenWrong) {
    const test::TestCertificate certificate;
    test::ScriptedHub pinned_hub(test::login_script("P"));
    test::ScriptedHub wrong_hub(test::login_script("W"));
    test::TlsFrontEnd pinned_front(certificate, pinned_hub.port());
    test::TlsFrontEnd wrong_front(certificate, wrong_hub.port());
    test::TempFolder folder;
    write_settings(folder.path(), {{pinned_front.address("/?kp=" + certificate.key_print()), "Pinned"},
                            {wrong_front.address("/?kp=SHA256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
                             "Wrong"}});
    const std::string output = folder.file("output.txt");
    const RunningBridge bridge(folder, output);
    const pid_t pid = bridge.pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(pinned_hub.wait_for_received(0, "$MyINFO $ALL bot ", 60s)) << test::read_file_bytes(output);
    EXPECT_TRUE(test::wait_until([&] {
        const std::string shown = test::read_file_bytes(output);
        return shown.find("key print " + certificate.key_print()) != std::string::npos &&
               shown.find("The hub's TLS key print is " + certificate.key_print() + ", not the one its address pins") !=
                   std::string::npos;
    }, 30s)) << test::read_file_bytes(output);
    // Nothing of the login reached the hub behind the wrong key print.
    EXPECT_TRUE(wrong_hub.connection_count() == 0 || wrong_hub.received(0).empty());
    EXPECT_EQ(press_ctrl_c(pid), 0) << test::read_file_bytes(output);
}

// Runs a Windows program under Wine to its end; its output goes to `output`.
int run_under_wine(const std::vector<std::string>& arguments, const std::string& output) {
    return test::wait_status(test::spawn_with_output("/usr/bin/wine", arguments, output));
}

// Runs a command of the Windows program on the folder to its end; its output goes to `output`.
int run_command(const test::TempFolder& folder, std::vector<std::string> arguments, const std::string& output) {
    arguments.insert(arguments.begin(), {HUBWEAVER_WINDOWS_PROGRAM, "--dir", windows_path(folder)});
    return run_under_wine(arguments, output);
}

// The commands reach the running bridge over its control pipe and act at once;
// `stop` ends it as Ctrl+C does, saving the settings, and a follower is told.
TEST(UnderWine, CommandsReachTheRunningBridgeAndStopIt) {
    test::ScriptedHub hub_a(test::login_script("A"));
    test::ScriptedHub hub_b(test::login_script("B"));
    test::TempFolder folder;
    write_settings(folder.path(), {{hub_a.address(), "HubA"}});
    const std::string output = folder.file("output.txt");
    const RunningBridge bridge(folder, output);
    const pid_t pid = bridge.pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(hub_a.wait_for_received(0, "$MyINFO $ALL bot ", 60s)) << test::read_file_bytes(output);

    const std::string answer = folder.file("answer.txt");
    EXPECT_TRUE(test::wait_until([&] {
        return run_command(folder, {"status"}, answer) == 0 &&
               test::read_file_bytes(answer).find("logged in to 1 of 1 hubs") != std::string::npos;
    }, 30s)) << test::read_file_bytes(answer);
    // It names the folder of the settings as Windows writes folders, on a line of its own.
    std::string shown_folder = windows_path(folder);
    std::replace(shown_folder.begin(), shown_folder.end(), '/', '\\');
    EXPECT_NE(test::read_file_bytes(answer).find("\nsettings folder: " + shown_folder + "\r\n"), std::string::npos)
        << test::read_file_bytes(answer);
    EXPECT_EQ(run_command(folder, {"hubs", "add", hub_b.address(), "--alias", "HubB", "--nick", "bot", "--no-get"},
                          answer),
              0)
        << test::read_file_bytes(answer);
    EXPECT_EQ(test::read_file_bytes(answer).find("no bridge runs"), std::string::npos) << test::read_file_bytes(answer);
    ASSERT_TRUE(hub_b.wait_for_received(0, "$MyINFO $ALL bot ", 60s)) << test::read_file_bytes(output);

    const std::string followed = folder.file("tail.txt");
    const pid_t tail = test::spawn_with_output("/usr/bin/wine", {HUBWEAVER_WINDOWS_PROGRAM, "--dir", windows_path(folder), "tail"},
                                               followed);
    EXPECT_TRUE(test::wait_until([&] {
        hub_a.broadcast("<alice> caf\xE9|");
        // In UTF-8; the line end is the system's.
        return test::read_file_bytes(followed).find("<alice> caf\xC3\xA9\r\n") != std::string::npos;
    }, 60s)) << test::read_file_bytes(followed);
    EXPECT_TRUE(hub_b.wait_for_received(0, "<alice> caf\xE9|")) << hub_b.received(0);

    // Only the save at the end can bring the file back.
    ASSERT_TRUE(std::filesystem::remove(folder.file("Hubweaver.dat")));
    EXPECT_EQ(run_command(folder, {"stop"}, answer), 0) << test::read_file_bytes(answer);
    EXPECT_EQ(test::wait_status(pid), 0) << test::read_file_bytes(output);
    EXPECT_EQ(test::wait_status(tail), 0) << test::read_file_bytes(followed);
    EXPECT_NE(test::read_file_bytes(followed).find("the bridge ended"), std::string::npos);
    GlobalState saved;
    ASSERT_TRUE(load_settings(saved, folder.file("Hubweaver.dat")));
    ASSERT_EQ(saved.hubs.count(), 2u);
    EXPECT_EQ(saved.hubs.at(1)->settings.alias.str(), "HubB");

    EXPECT_EQ(run_command(folder, {"stop"}, answer), 1);
    EXPECT_NE(test::read_file_bytes(answer).find("no bridge runs on this folder"), std::string::npos)
        << test::read_file_bytes(answer);
}

// The program's service as Wine's service manager runs it: installed on a
// folder (here one with a space in its name) and removed at the end of a test
// however it ends, so that no test leaves it to the next.
class ServiceOnFolder {
public:
    ServiceOnFolder(const std::filesystem::path& folder, const std::string& output)
        : folder_("Z:" + folder.string()), output_(output) {}
    ~ServiceOnFolder() { run_under_wine({HUBWEAVER_WINDOWS_PROGRAM, "service", "remove"}, output_ + ".removed"); }
    ServiceOnFolder(const ServiceOnFolder&) = delete;
    ServiceOnFolder& operator=(const ServiceOnFolder&) = delete;

    // The program with these words; what it said is in said().
    int program(std::vector<std::string> words) const {
        words.insert(words.begin(), HUBWEAVER_WINDOWS_PROGRAM);
        return run_under_wine(words, output_);
    }
    // A command on the service's folder.
    int command(std::vector<std::string> words) const {
        words.insert(words.begin(), {"--dir", folder_});
        return program(std::move(words));
    }
    // Wine's net or sc on the service.
    int manager(const std::string& tool, const std::string& action) const {
        return run_under_wine({tool, action, "Hubweaver"}, output_);
    }
    std::string said() const { return test::read_file_bytes(output_); }
    const std::string& folder() const { return folder_; }

private:
    const std::string folder_;
    const std::string output_;
};

// Installed twice (refused), started, reached by the commands over its pipe,
// stopped by the service manager (which saves), removed while running (which
// stops and saves first), and removed again (refused).
TEST(UnderWine, RunsAsAServiceThatCommandsReachAndWhoseStopSaves) {
    test::ScriptedHub hub_a(test::login_script("A"));
    test::ScriptedHub hub_b(test::login_script("B"));
    test::TempFolder temp;
    const std::filesystem::path folder = temp.path() / "Service Folder";
    const ServiceOnFolder service(folder, temp.file("output.txt"));

    ASSERT_EQ(service.program({"service", "install", "--dir", service.folder()}), 0) << service.said();
    EXPECT_NE(service.said().find("installed the service Hubweaver"), std::string::npos) << service.said();
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // Its entries in the event log are shown as written.
    const std::string event_source = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Hubweaver";
    EXPECT_EQ(run_under_wine({"reg", "query", event_source, "/v", "EventMessageFile"}, temp.file("reg.txt")), 0);
    EXPECT_NE(test::read_file_bytes(temp.file("reg.txt")).find("EventCreate.exe"), std::string::npos)
        << test::read_file_bytes(temp.file("reg.txt"));
    write_settings(folder, {{hub_a.address(), "HubA"}});
    // Started by hand, the service's own option only says what it is for.
    EXPECT_EQ(service.command({"--headless", "--as-service"}), 2);
    EXPECT_NE(service.said().find("--as-service is for the service manager"), std::string::npos) << service.said();
    EXPECT_EQ(service.program({"service", "install", "--dir", service.folder()}), 1);
    EXPECT_NE(service.said().find("the service Hubweaver is already installed"), std::string::npos)
        << service.said();

    const auto answers_status = [&] {
        return test::wait_until([&] {
            return service.command({"status"}) == 0 &&
                   service.said().find("logged in to 1 of 1 hubs") != std::string::npos;
        }, 30s);
    };
    ASSERT_EQ(service.manager("net", "start"), 0) << service.said();
    ASSERT_TRUE(hub_a.wait_for_received(0, "$MyINFO $ALL bot ", 60s));
    EXPECT_TRUE(answers_status()) << service.said();
    EXPECT_EQ(service.command({"hubs", "add", hub_b.address(), "--alias", "HubB", "--nick", "bot"}), 0)
        << service.said();
    // Only the running bridge connects the hub it was given.
    EXPECT_TRUE(hub_b.wait_for_received(0, "$MyINFO $ALL bot ", 60s));

    // Only the save at the stop can bring the file back.
    const std::string settings = (folder / "Hubweaver.dat").string();
    ASSERT_TRUE(std::filesystem::remove(settings));
    EXPECT_EQ(service.manager("net", "stop"), 0) << service.said();
    EXPECT_EQ(service.manager("sc", "query"), 0);
    EXPECT_NE(service.said().find("STOPPED"), std::string::npos) << service.said();
    GlobalState saved;
    ASSERT_TRUE(load_settings(saved, settings));
    ASSERT_EQ(saved.hubs.count(), 2u);
    EXPECT_EQ(saved.hubs.at(1)->settings.alias.str(), "HubB");

    ASSERT_EQ(service.manager("net", "start"), 0) << service.said();
    ASSERT_TRUE(hub_b.wait_for_received(1, "$MyINFO $ALL bot ", 60s));
    ASSERT_TRUE(std::filesystem::remove(settings));
    EXPECT_EQ(service.program({"service", "remove"}), 0) << service.said();
    EXPECT_NE(service.said().find("stopped the service (it saved its settings) and removed the service Hubweaver"),
              std::string::npos)
        << service.said();
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_NE(run_under_wine({"reg", "query", event_source}, temp.file("reg.txt")), 0);
    EXPECT_EQ(service.program({"service", "remove"}), 1);
    EXPECT_NE(service.said().find("the service Hubweaver is not installed"), std::string::npos) << service.said();
}

// A service that cannot start (another bridge holds its folder) stops with the
// bridge's exit status as its own, where the service manager shows it.
TEST(UnderWine, AServiceThatCannotStartStopsWithTheBridgesExitStatus) {
    test::TempFolder temp;
    test::TempFolder held;
    const RunningBridge bridge(held, temp.file("bridge.txt"));
    const ServiceOnFolder service(held.path(), temp.file("output.txt"));
    ASSERT_TRUE(test::wait_until([&] { return service.command({"status"}) == 0; }, 30s)) << service.said();
    ASSERT_EQ(service.program({"service", "install", "--dir", service.folder()}), 0) << service.said();

    // Wine's net says a service started once the start was asked for, so its answer shows nothing here.
    service.manager("net", "start");
    EXPECT_TRUE(test::wait_until([&] {
        return service.manager("sc", "query") == 0 && service.said().find("STOPPED") != std::string::npos;
    }, 30s)) << service.said();
    EXPECT_NE(service.said().find("WIN32_EXIT_CODE    : 1066"), std::string::npos) << service.said();
    EXPECT_NE(service.said().find("SERVICE_EXIT_CODE  : 1 "), std::string::npos) << service.said();
}

TEST(UnderWine, CommandsEditTheSettingsWithoutABridge) {
    test::TempFolder folder;
    const std::string output = folder.file("output.txt");
    const auto command = [&](const std::vector<std::string>& arguments) { return run_command(folder, arguments, output); };
    EXPECT_EQ(command({"hubs", "add", "127.0.0.1:4111", "--alias", "Gr\xC3\xBC\xC3\x9F" "e"}), 0)
        << test::read_file_bytes(output);
    EXPECT_EQ(command({"hubs", "list"}), 0);
    EXPECT_NE(test::read_file_bytes(output).find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos)
        << test::read_file_bytes(output);
    GlobalState saved;
    ASSERT_TRUE(load_settings(saved, folder.file("Hubweaver.dat")));
    ASSERT_EQ(saved.hubs.count(), 1u);
    // The settings file holds Windows-1252, as it always has.
    EXPECT_EQ(saved.hubs.at(0)->settings.alias.str(), "Gr\xFC\xDF" "e");
}

}  // namespace
}  // namespace hw
