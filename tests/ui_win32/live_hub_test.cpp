// The window over real hub workers: a hub checked and connected from the Hubs
// page logs in to a hub on loopback, its chat shows in the console, text sent
// from the Chat page reaches it as exact bytes, and disconnecting takes it out
// of the hub selector again.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "core/bridge.h"
#include "hubs/hub_workers.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "relay/word_list.h"
#include "test_dialog.h"
#include "ui_win32/control_ids.h"
#include "ui_win32/win32_window_operations.h"

namespace hw::test {
namespace {

namespace id = ui_win32::id;

// A hub on 127.0.0.1 for one client: it sends the lock and its name, welcomes
// the nick the client validates with its bot's greeting, and records every
// byte the client sends.
class LoopbackHub {
public:
    LoopbackHub() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 1);
        int length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHub() {
        ::closesocket(listener_);
        if (client_ != INVALID_SOCKET) ::closesocket(client_);
        thread_.join();
    }

    int port() const { return port_; }
    std::string received() {
        std::lock_guard guard(lock_);
        return received_;
    }
    void send(const std::string& bytes) { ::send(client_, bytes.data(), static_cast<int>(bytes.size()), 0); }
    bool client_left() const { return left_.load(); }

private:
    void serve() {
        client_ = ::accept(listener_, nullptr, nullptr);
        if (client_ == INVALID_SOCKET) return;
        send("$Lock EXTENDEDPROTOCOLABCABCABCABCABCABC Pk=loop|$HubName Loop|");
        bool welcomed = false;
        char buffer[4096];
        for (;;) {
            const int got = ::recv(client_, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            std::lock_guard guard(lock_);
            received_.append(buffer, static_cast<std::size_t>(got));
            if (!welcomed && received_.find("$ValidateNick bot|") != std::string::npos) {
                welcomed = true;
                // The first chat line of a connection is the hub's own bot's.
                send("$Hello bot|<Hub-Security> Welcome|");
            }
        }
        left_.store(true);
    }

    SOCKET listener_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    int port_ = 0;
    std::mutex lock_;
    std::string received_;
    std::atomic<bool> left_{false};
    std::thread thread_;
};

LRESULT selector_count(TestDialog& window) {
    return ::SendDlgItemMessageW(window.handle(), id::kHubSelector, CB_GETCOUNT, 0, 0);
}

TEST(LiveHub, ConnectedFromTheWindowItChatsAndLeavesTheSelectorWhenDisconnected) {
    LoopbackHub peer;
    HubWorkers* workers = nullptr;
    Hub* hub = nullptr;
    TestDialog window(
        [&](GlobalState& state) {
            hub = &add_hub(state, "127.0.0.1:" + std::to_string(peer.port()), "loop");
            hub->settings.nick.assign("bot");
        },
        [&](Hub& toggled) { workers->toggle_connection(toggled); });
    platform::SystemClock clock;
    WordListCache word_lists;
    ui_win32::Win32WindowOperations operations(window.dialog());
    Bridge bridge{window.state(), operations, clock, window.logs(), word_lists, window.conversion(), nullptr};
    platform::SystemNetwork network;
    HubWorkers hub_workers(bridge, network);
    workers = &hub_workers;

    window.select_item(id::kPageSelector, 0);
    window.select_item(id::kHubList, 0);
    window.click(id::kToggleConnection);
    ASSERT_TRUE(window.serve_until([&] { return selector_count(window) == 2; }));
    ASSERT_TRUE(window.serve_until([&] { return window.text(id::kStatus) == "Connected, normal user"; }))
        << window.text(id::kStatus);

    peer.send("<alice> gr\xFC\xDF" "e|");
    EXPECT_TRUE(window.serve_until(
        [&] { return window.text(id::kConsole).find("<alice> gr\xC3\xBC\xC3\x9F" "e") != std::string::npos; }))
        << window.text(id::kConsole);

    // To the hub chosen in the selector, typed as Unicode, sent in the hub's encoding.
    window.select_item(id::kPageSelector, 1);
    ::SendDlgItemMessageW(window.handle(), id::kHubSelector, CB_SETCURSEL, 1, 0);
    window.set_text(id::kChatInput, "h\xC3\xA9llo | all");
    window.click(id::kSend);
    EXPECT_TRUE(window.serve_until(
        [&] { return peer.received().find("<bot> h\xE9llo &#124; all|") != std::string::npos; }))
        << peer.received();

    // Unticked and disconnected: the hub leaves the selector, which shows "<< ALL >>" again.
    ListView_SetCheckState(window.control(id::kHubList), 0, FALSE);
    window.serve();
    EXPECT_FALSE(hub->settings.has_flag(hub_flag::kChecked));
    window.click(id::kToggleConnection);
    EXPECT_TRUE(window.serve_until([&] { return selector_count(window) == 1 && peer.client_left(); }));
    EXPECT_EQ(window.text(id::kHubSelector), "<< ALL >>");
}

}  // namespace
}  // namespace hw::test
