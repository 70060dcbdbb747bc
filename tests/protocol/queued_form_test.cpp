/*
 * Checks the form in which chat waits in a hub's send queue, in both directions.
 * append_queued_chat_line turns decoded ADC text into an NMDC chat command closed by '|', and
 * adc::append_wire_form turns queued bytes into ADC messages. Two tables pin each direction by
 * itself, and the last test chains both functions and compares the outcome with the original text.
 * plain_text, which undoes the NMDC escapes with the help of an area the caller lends, is checked
 * between them.
 */
#include "protocol/queued_form.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <string_view>

#include "adc/message.h"
#include "adc/wire_form.h"

namespace hw {
namespace {

struct ReceivedCase {
    const char* name;
    std::string_view sender;
    std::string_view text;  // as the ADC session decoded it
    bool is_action;
    std::string_view queued;
};

// '&' is escaped along with '|' and '$', so a typed "&#124;" waits as "&amp;#124;" and cannot be
// taken for an escaped bar later. In the row with two lines, both '\n' become "\r\n", the trailing
// one included.
const ReceivedCase kReceived[] = {
    {"plain", "alice", "hello there", false, "<alice> hello there|"},
    {"NMDC's special bytes", "alice", "a|b$c&d", false, "<alice> a&#124;b&#36;c&amp;d|"},
    {"an escape typed as text", "alice", "&#124;", false, "<alice> &amp;#124;|"},
    {"lines", "alice", "one\ntwo\n", false, "<alice> one\r\ntwo\r\n|"},
    {"action", "alice", "waves", true, "<alice> /me waves|"},
    {"UTF-8 and backslashes stay",
     "b\xc3\xb6"
     "b",
     "gr\xc3\xbc\xc3\x9f \\n", false,
     "<b\xc3\xb6"
     "b> gr\xc3\xbc\xc3\x9f \\n|"},
    {"empty", "alice", "", false, "<alice> |"},
};

TEST(QueuedForm, ReceivedLinesTakeTheNmdcForm) {
    for (const ReceivedCase& c : kReceived) {
        SCOPED_TRACE(c.name);
        std::string queued;
        append_queued_chat_line(queued, c.sender, c.text, c.is_action);
        EXPECT_EQ(queued, c.queued);
    }
}

struct WireCase {
    const char* name;
    std::string_view queued;
    std::string_view wire;
};

// Escapes are undone by one level: "&amp;#36;" leaves as "&#36;", not as '$'. Control bytes become
// '?' one for one: in the row with eight of them, 0x01 and 0x08 give two, TAB stays, 0x0B, 0x0C,
// 0x0E and 0x1F give four, and 0x7F passes.
const WireCase kWire[] = {
    {"a chat command", "<bot> hello there|", "BMSG AAAB hello\\sthere\n"},
    {"NMDC escapes undone", "<bot> a&#124;b&#36;c&amp;d &amp;#36;|", "BMSG AAAB a|b$c&d\\s&#36;\n"},
    {"an ampersand that escapes nothing", "<bot> Tom & Jerry &#12|", "BMSG AAAB Tom\\s&\\sJerry\\s&#12\n"},
    {"a merged burst", "<bot> one\r\n\ttwo\r\n\tthree|", "BMSG AAAB one\\n\ttwo\\n\tthree\n"},
    {"lone CR and LF", "<bot> a\rb\nc|", "BMSG AAAB a\\nb\\nc\n"},
    {"backslashes", "<bot> C:\\dir\\n|", "BMSG AAAB C:\\\\dir\\\\n\n"},
    {"replies pass as they are", "HPAS ABC\nBINF AAAB NIx\n", "HPAS ABC\nBINF AAAB NIx\n"},
    {"chat between replies", "HPAS ABC\n<bot> hi|BINF AAAB NIx\n<bot> ho|",
     "HPAS ABC\nBMSG AAAB hi\nBINF AAAB NIx\nBMSG AAAB ho\n"},
    {"raw text without its newline", "HMSG x", "HMSG x"},
    {"a chat command without text", "<bot>|", "BMSG AAAB \n"},
    {"an action is flagged", "<bot> /me waves &amp; smiles|", "BMSG AAAB waves\\s&\\ssmiles ME1\n"},
    {"only a leading mark is an action", "<bot> say /me|<bot> /mention|",
     "BMSG AAAB say\\s/me\nBMSG AAAB /mention\n"},
    {"empty", "", ""},
    // uhub drops a message with any of these, and the lines merged with it.
    {"an escape sequence and a bell", "<bot> a\x1b]0;t\x07 b\x1b[31mc|", "BMSG AAAB a?]0;t?\\sb?[31mc\n"},
    {"every control byte but TAB and the line ends", "<bot> \x01\x08\t\x0b\x0c\x0e\x1f\x7f|",
     "BMSG AAAB ??\t????\x7f\n"},
    {"a control byte in a merged line", "<bot> one\r\n\ttw\x01o|", "BMSG AAAB one\\n\ttw?o\n"},
    {"in an action", "<bot> /me \x1b[5mwaves|", "BMSG AAAB ?[5mwaves ME1\n"},
};

TEST(QueuedForm, QueuedBytesLeaveInAdcForm) {
    for (const WireCase& c : kWire) {
        SCOPED_TRACE(c.name);
        std::string wire;
        // The queued nick is not sent; the id passed here names the sender in its place.
        adc::append_wire_form(wire, c.queued, "AAAB");
        EXPECT_EQ(wire, c.wire);
    }
}

// Text from an ADC hub, through the NMDC form, leaves for an ADC hub as it came.
TEST(QueuedForm, PlainTextUndoesTheEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"no escapes", "no escapes"},
        {"b&amp;&#36;&#124;t", "b&$|t"},
        {"&amp;amp; stays one level", "&amp; stays one level"},
        {"a lone & and &#12", "a lone & and &#12"},
    };
    for (const auto& [queued, plain] : cases) {
        std::array<char, 64> area;
        EXPECT_EQ(plain_text(queued, area), plain);
    }
    // An area too small keeps what fits.
    std::array<char, 2> small;
    // Three escapes of five bytes each would come to three '&'; the area's size limits this
    // output, not the 15 bytes read.
    EXPECT_EQ(plain_text("&amp;&amp;&amp;", small), "&&");
}

TEST(QueuedForm, TextKeepsItsBytesThroughTheQueue) {
    for (std::string_view text : {"a|b$c&d", "&amp; &#36; &#124;", "one\ntwo", " lead and trail ",
                                  "\\s\\n\\\\", "tab\there", "gr\xc3\xbc\xc3\x9f"}) {
        SCOPED_TRACE(text);
        std::string queued;
        // For "a|b$c&d" the queue holds "<bot> a&#124;b&#36;c&amp;d|", and the message carries
        // "a|b$c&d" again.
        append_queued_chat_line(queued, "bot", text, false);
        std::string wire;
        adc::append_wire_form(wire, queued, "AAAB");
        EXPECT_EQ(wire, "BMSG AAAB " + adc::escape(text) + "\n");
    }
}

}  // namespace
}  // namespace hw
