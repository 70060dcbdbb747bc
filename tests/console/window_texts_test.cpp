/*
 * Checks the count part at the front of a window title, the conversion of Windows-1252 bytes to
 * UTF-8, and what a headless window writes. The first two run tables of cases through one function
 * each. The last gives the window two output queues, each over its own temporary file, and reads
 * the files back after the window calls. Both texts are compared whole, so an extra line fails
 * just as a missing one does.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/headless_window.h"
#include "console/output_queue.h"
#include "console/text_codec.h"
#include "console/window_title.h"
#include "core/records.h"

namespace hw {
namespace {

TEST(WindowTitle, CountReplacesTheOldCountPart) {
    struct Case {
        const char* name;
        std::uint32_t count;
        std::string current;
        std::string expected;
    };
    // A count part goes only when its closing bracket is there. The 250-character caption keeps
    // 199 characters, so with "[ 5 ] " in front the result is 205 long.
    const std::vector<Case> cases = {
        {"bare caption", 1, "Hubweaver", "[ 1 ] Hubweaver"},
        {"old count", 2, "[ 1 ] Hubweaver", "[ 2 ] Hubweaver"},
        {"back to zero", 0, "[ 12 ] Hubweaver", "[ 0 ] Hubweaver"},
        {"bracket without its end stays", 3, "[Hubweaver", "[ 3 ] [Hubweaver"},
        {"only the first count part goes", 4, "[ 1 ] [ 2 ] Hubweaver", "[ 4 ] [ 2 ] Hubweaver"},
        {"read back at most 199 characters", 5, std::string(250, 't'), "[ 5 ] " + std::string(199, 't')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(title_with_count(c.count, c.current), c.expected);
    }
}

TEST(TextCodec, Windows1252ToUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string utf8;
    };
    // From 0xA0 up a byte's value is its code point, so 0xE9 becomes C3 A9. The range 0x80 to 0x9F
    // has a mapping of its own: 0x80 is U+20AC, and the unassigned 0x81 stays U+0081.
    const std::vector<Case> cases = {
        {"ascii", "plain <nick> text|", "plain <nick> text|"},
        {"euro sign", "\x80", "\xE2\x82\xAC"},
        {"quotes and dash", "\x93x\x94\x96", "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x93"},
        {"latin-1 letters", "\xE9\xFF", "\xC3\xA9\xC3\xBF"},
        {"unassigned byte", "\x81", "\xC2\x81"},
        {"last of the high range", "\x9F", "\xC5\xB8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windows1252_to_utf8(c.bytes), c.utf8);
    }
}

// An output queue writing into a temporary file.
class FileOutput {
public:
    OutputQueue& output() { return output_; }
    std::string text() {
        // Lines may still be queued when the caller asks, so the file is read only after the
        // drain.
        EXPECT_TRUE(output_.drain(10000));
        std::rewind(file_.get());
        std::string text;
        for (int c = std::fgetc(file_.get()); c != EOF; c = std::fgetc(file_.get())) text += static_cast<char>(c);
        return text;
    }

private:
    // Must stay declared before output_: members are built in this order, and fileno needs the
    // open file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{std::tmpfile(), &std::fclose};
    OutputQueue output_{fileno(file_.get())};  // stopped before the file closes
};

TEST(HeadlessWindow, ConsoleToStandardOutputEventsToStandardError) {
    FileOutput console;
    FileOutput events;
    HeadlessWindow window(console.output(), events.output());
    Hub hub;
    hub.settings.address.assign("h\xE9:411");
    // Two flags are set so that the last check can tell clearing one from clearing all.
    hub.settings.flags.store(hub_flag::kGet | hub_flag::kChecked);

    window.append_console_text("[14:05] [A]: caf\xC3\xA9\r\n");
    window.append_console_text("[14:05] [A]: Connected\r\n\r\n");
    window.set_status_text(hub, "Connecting ...");
    window.update_title();
    window.set_status_text(hub, "Connected, normal user");
    window.add_to_hub_selector(hub, "h:411");
    window.remove_from_hub_selector(hub);
    window.uncheck_hub_item(hub);

    EXPECT_EQ(console.text(), "[14:05] [A]: caf\xC3\xA9\n[14:05] [A]: Connected\n");
    // Status changes only: a title line would say nothing the status lines do not.
    EXPECT_EQ(events.text(), "h\xC3\xA9:411: Connecting ...\nh\xC3\xA9:411: Connected, normal user\n");
    EXPECT_EQ(hub.settings.flags.load(), hub_flag::kGet) << "unchecking clears only the checked flag";
}

}  // namespace
}  // namespace hw
