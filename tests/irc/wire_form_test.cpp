#include "irc/wire_form.h"

#include <gtest/gtest.h>

#include <string>

namespace hw::irc {
namespace {

std::string wire_of(std::string_view queued, std::size_t room = 400, bool utf8 = true) {
    std::string wire;
    append_wire_form(wire, queued, ChatTarget{"#c", room, utf8});
    return wire;
}

TEST(IrcWireForm, ChatCommandsBecomeOnePrivmsgPerLine) {
    const struct {
        const char* name;
        std::string queued;
        std::string wire;
    } cases[] = {
        {"one line", "<bot> hello|", "PRIVMSG #c :hello\r\n"},
        {"escapes undone", "<bot> a&#124;b&#36;c&amp;d|", "PRIVMSG #c :a|b$c&d\r\n"},
        {"a merged burst, its TABs left out", "<bot> one\r\n\ttwo\r\n\tthree|",
         "PRIVMSG #c :one\r\nPRIVMSG #c :two\r\nPRIVMSG #c :three\r\n"},
        {"lone CR and LF end lines too", "<bot> a\rb\nc|", "PRIVMSG #c :a\r\nPRIVMSG #c :b\r\nPRIVMSG #c :c\r\n"},
        {"empty lines and NUL bytes left out", std::string("<bot> a\r\n\r\n\tb\0c|", 16),
         "PRIVMSG #c :a\r\nPRIVMSG #c :bc\r\n"},
        {"a TAB that starts the first line stays", "<bot> \tx|", "PRIVMSG #c :\tx\r\n"},
        {"an action", "<bot> /me waves|", "PRIVMSG #c :\x01" "ACTION waves\x01\r\n"},
        {"replies and raw text pass", "JOIN #c\r\n<bot> hi|PONG :x\n", "JOIN #c\r\nPRIVMSG #c :hi\r\nPONG :x\n"},
        {"two commands", "<bot> a|<bot> b|", "PRIVMSG #c :a\r\nPRIVMSG #c :b\r\n"},
        {"no text", "<bot> |", ""},
        // What a hub user wrote never becomes a client-to-client request of the bot's.
        {"a CTCP request on a later line", "<bot> Main: <carol> hi\r\x01VERSION\x01|",
         "PRIVMSG #c :Main: <carol> hi\r\nPRIVMSG #c :VERSION\r\n"},
        {"a CTCP request in a merged line", "<bot> a\r\n\t\x01" "DCC SEND f 2130706433 1 1\x01|",
         "PRIVMSG #c :a\r\nPRIVMSG #c :DCC SEND f 2130706433 1 1\r\n"},
        {"a CTCP mark inside an action", "<bot> /me Main: <carol> x\x01\x01VERSION\x01|",
         "PRIVMSG #c :\x01" "ACTION Main: <carol> xVERSION\x01\r\n"},
        {"a later line's /me is text", "<bot> Main: <carol> hi\r/me is the bot|",
         "PRIVMSG #c :Main: <carol> hi\r\nPRIVMSG #c :/me is the bot\r\n"},
        {"a merged line's /me is text", "<bot> a\r\n\t/me b|", "PRIVMSG #c :a\r\nPRIVMSG #c :/me b\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(wire_of(c.queued), c.wire) << c.name;
}

// A line longer than the room continues in further messages, never splitting a character.
TEST(IrcWireForm, LongLinesAreCutAtCharacterBoundaries) {
    EXPECT_EQ(wire_of("<bot> abcdefg|", 3), "PRIVMSG #c :abc\r\nPRIVMSG #c :def\r\nPRIVMSG #c :g\r\n");
    // "é" is two bytes: a cut after 3 bytes would split the second one.
    EXPECT_EQ(wire_of("<bot> \xC3\xA9\xC3\xA9|", 3), "PRIVMSG #c :\xC3\xA9\r\nPRIVMSG #c :\xC3\xA9\r\n");
    // A single-byte encoding is cut anywhere.
    EXPECT_EQ(wire_of("<bot> \xC3\xA9\xC3\xA9|", 3, false), "PRIVMSG #c :\xC3\xA9\xC3\r\nPRIVMSG #c :\xA9\r\n");
    // An action keeps its wrapping in every part.
    EXPECT_EQ(wire_of("<bot> /me abcd|", 11),
              "PRIVMSG #c :\x01" "ACTION ab\x01\r\nPRIVMSG #c :\x01" "ACTION cd\x01\r\n");

    std::string text;
    for (int k = 0; k < 200; ++k) text += "\xE2\x82\xAC";  // 600 bytes of three-byte characters
    const std::string wire = wire_of("<bot> " + text + "|", 401);
    std::size_t at = 0;
    std::string joined;
    while (at < wire.size()) {
        const std::size_t end = wire.find("\r\n", at);
        const std::string line = wire.substr(at, end - at);
        ASSERT_EQ(line.rfind("PRIVMSG #c :", 0), 0u);
        EXPECT_LE(line.size() - 12, 401u);
        EXPECT_EQ((line.size() - 12) % 3, 0u) << "a character split";
        joined += line.substr(12);
        at = end + 2;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(cut_length("\xFF\x80\x80\x80\x80", 2, true), 2u);  // not UTF-8: cut by bytes
}

}  // namespace
}  // namespace hw::irc
