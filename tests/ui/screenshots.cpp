// Saves a picture of each page of the window, filled with a few example hubs
// and some chat, into the folder given: hubs.png, chat.png, options.png.
// scripts/screenshots runs it under Xvfb.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <cstdio>

#include "test_window.h"
#include "ui/chat_console.h"
#include "ui/chat_page.h"

// Returns 2 for a wrong argument count, 1 when the window never shows or a picture cannot be
// saved, and 0 once all three are written.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // QDir only names the folder and does not create it, so it must exist already or the first
    // save fails.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    using namespace hw;
    // The hubs are added in the preparation step so that they are in the state before the window
    // is built over it.
    test::TestWindow t([](GlobalState& state) {
        const struct {
            const char* address;
            const char* alias;
            const char* nick;
            std::uint32_t flags;
            std::uint32_t state;
        } hubs[] = {
            {"dchub://main.example.net:411", "Main", "weaver", 0x47, hub_state::kConnected | hub_state::kNormalUser},
            {"chat.example.org", "Lounge", "weaver", 0x43, hub_state::kConnected | hub_state::kOperator},
            {"files.example.com:1411", "Files", "weaver", 0x46, hub_state::kNotConnected},
        };
        for (const auto& h : hubs) {
            Hub& hub = test::add_hub(state, h.address, h.alias, h.flags);
            hub.settings.nick.assign(h.nick);
            hub.settings.password.assign("secret");
            hub.settings.ignored_nicks.assign("Hub-Security\r\nOpChat");
            hub.settings.forbidden_words.assign("spam\r\nfree money");
            // The state is set by hand, so a hub shows as connected without any connection being
            // made here.
            hub.state.store(h.state);
        }
    });
    ui::ChatPage& chat = t.window().chat_page();
    // Only the two hubs marked as connected go to the chat page; the third, marked not connected,
    // is left out.
    chat.add_hub(*t.state().hubs.at(0), QStringLiteral("dchub://main.example.net:411"));
    chat.add_hub(*t.state().hubs.at(1), QStringLiteral("chat.example.org"));
    chat.console().append_text(
        "\r\n[14:02] Main: Connected, normal user"
        "\r\n[14:02] Lounge: Connected, operator"
        "\r\n[14:03] Main: <alice> good morning, everyone"
        "\r\n[14:03] Lounge: <bob> morning alice, coffee is on"
        "\r\n[14:04] Main: <carol> has anyone seen the new release?"
        "\r\n[14:05] Lounge: <dave> yes, it came out last night"
        "\r\n[14:05] Main: <alice> thanks, downloading now");
    // The count matches the two hubs marked as connected above.
    t.window().update_title(2);
    t.window().show();
    if (!QTest::qWaitForWindowExposed(&t.window())) return 1;

    auto* selector = t.control<QListWidget>(200);
    auto* hubs = t.control<QListWidget>(201);
    const struct {
        int row;
        const char* file;
    } pages[] = {{0, "hubs.png"}, {1, "chat.png"}, {2, "options.png"}};
    for (const auto& page : pages) {
        selector->setCurrentRow(page.row);
        // The hub page is pictured with its first hub selected; the other two pages leave the hub
        // list alone.
        if (page.row == 0) hubs->setCurrentRow(0);
        // Runs the event loop for 200 ms, so that the page change and its repaint are handled
        // before the grab.
        QTest::qWait(200);
        if (!t.window().grab().save(folder.filePath(QString::fromLatin1(page.file)))) return 1;
    }
    return 0;
}
