/*
 * Pins the text handling under the IRC session: cutting one raw line into source, command and
 * parameters, comparing names, and stripping formatting codes. parse_message gives an optional
 * Message, whose methods then answer questions about its source and parameters; without_formatting
 * works on any text by itself.
 */
#include "irc/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irc/formatting.h"

namespace hw::irc {
namespace {

// A parameter that starts with a colon runs to the end of the line and loses just that colon, so
// "::) hi" gives ":) hi"; an empty one still counts as a parameter. The fifteenth takes the rest
// even without a colon.
TEST(IrcMessage, CutsEveryForm) {
    const struct {
        const char* name;
        std::string line;
        std::string source;
        std::string command;
        std::vector<std::string> parameters;
    } cases[] = {
        {"chat", ":al!u@h PRIVMSG #c :hello there\r", "al!u@h", "PRIVMSG", {"#c", "hello there"}},
        {"no source", "PING :irc.test", "", "PING", {"irc.test"}},
        {"tags skipped", "@time=2026-01-01T00:00:00Z :s 001 bot :Welcome", "s", "001", {"bot", "Welcome"}},
        {"middle parameters", ":s 353 bot = #c :@bot al", "s", "353", {"bot", "=", "#c", "@bot al"}},
        {"empty trailing", ":al!u@h PART #c :", "al!u@h", "PART", {"#c", ""}},
        {"colon inside a trailing", ":a!u@h PRIVMSG #c ::) hi", "a!u@h", "PRIVMSG", {"#c", ":) hi"}},
        {"runs of spaces", ":s  MODE  #c  +o  bot", "s", "MODE", {"#c", "+o", "bot"}},
        {"fifteenth takes the rest", "X 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", "", "X",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15 16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Message> message = parse_message(c.line);
        // Must stop the test on failure, since the lines below dereference the optional.
        ASSERT_TRUE(message);
        EXPECT_EQ(message->source, c.source);
        EXPECT_EQ(message->command, c.command);
        EXPECT_EQ(message->parameters, c.parameters);
    }
    // Without a command there is no message, even when a source or tags were read.
    for (const char* empty : {"", "\r", ":source", "@tags", "   "}) EXPECT_FALSE(parse_message(empty)) << empty;
}

// Names are compared by IRC's older case rule, in which [ ] ^ equal { } ~ besides the letters. A
// parameter past the end reads as empty.
TEST(IrcMessage, SourcesAndNames) {
    const Message user = *parse_message(":Al[1]!~u@host PRIVMSG #c :x");
    EXPECT_EQ(user.source_nick(), "Al[1]");
    EXPECT_TRUE(user.from_user());
    const Message server = *parse_message(":irc.test NOTICE * :hi");
    EXPECT_EQ(server.source_nick(), "irc.test");
    EXPECT_FALSE(server.from_user());
    EXPECT_EQ(server.parameter(5), "");
    EXPECT_TRUE(same_irc_name("Al[1]^", "aL{1}~"));
    EXPECT_TRUE(same_irc_name("#Chat", "#chat"));
    EXPECT_FALSE(same_irc_name("#chat", "#chat2"));
    EXPECT_FALSE(same_irc_name("a", "b"));
}

// Literals are split after an escape where a hex digit follows, because \x takes in as many hex
// digits as it finds. In the "123" row the colour is 12, so "3" stays.
TEST(IrcFormatting, CodesAreRemovedAndTextKept) {
    const struct {
        std::string text;
        std::string plain;
    } cases[] = {
        {"\x02" "bold\x02 \x1Ditalic\x1D \x1Funder\x1F \x1Estrike\x1E \x11mono\x11 \x16rev\x0F", "bold italic under strike mono rev"},
        {"\x03" "4red\x03 \x03" "04,12both\x03 plain", "red both plain"},
        {"\x03" "123", "3"},                   // two digits at most
        {"\x03" "4,x", ",x"},                  // a comma without digits stays
        {"\x03,5x", ",5x"},                    // no foreground: nothing more is a colour
        {"\x04" "FF00aa,00ff00hex", "hex"},
        {"1\x03", "1"},                        // at the end
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // other bytes as they are
    };
    for (const auto& c : cases) EXPECT_EQ(without_formatting(c.text), c.plain) << c.text;
}

}  // namespace
}  // namespace hw::irc
