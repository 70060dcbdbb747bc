/*
 * Checks how one ADC line is escaped, unescaped and split into a message. The escape table is run
 * in both directions. The parser tests turn each result into a line of text with describe(), so a
 * row compares type, addresses, features and parameters at once. Refusals are tested apart: a
 * malformed line gives no message at all, not a partial one.
 */
#include "adc/message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace hw::adc {
namespace {

struct EscapeCase {
    const char* name;
    std::string_view plain;
    std::string_view escaped;
};

// Each pair goes both ways: escape(plain) == escaped and unescape(escaped) == plain.
const EscapeCase kEscapes[] = {
    {"plain text", "hello", "hello"},
    {"space", "a b", "a\\sb"},
    {"newline", "a\nb", "a\\nb"},
    {"backslash", "a\\b", "a\\\\b"},
    {"backslash before s", "\\s", "\\\\s"},
    {"backslash before n", "\\n", "\\\\n"},
    {"two backslashes", "\\\\", "\\\\\\\\"},
    {"all at the ends", " x\n", "\\sx\\n"},
    {"tab and CR stay", "a\tb\rc", "a\tb\rc"},
    {"UTF-8 stays", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
    {"empty", "", ""},
};

// The backslash rows guard against replacing in several passes: the escaped text of backslash and
// "s" is two backslashes and "s", and a pass that looked for "\s" first would wrongly find a space
// in it.
TEST(AdcEscapes, EscapeAndUnescapeAreInverse) {
    for (const EscapeCase& c : kEscapes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape(c.plain), c.escaped);
        const std::optional<std::string> plain = unescape(c.escaped);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(*plain, c.plain);
    }
}

TEST(AdcEscapes, UnknownOrUnfinishedEscapesAreRefused) {
    // Three backslashes are one finished escape and one unfinished. Escape letters are
    // case-sensitive, so "\S" is refused, and a backslash before a real space is no escape either.
    for (std::string_view bad : {"\\", "abc\\", "\\t", "a\\Sb", "\\\\\\", "\\x41", "\\ "}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(unescape(bad).has_value());
    }
}

// Empty addresses are left out, while parameters stand in brackets, so an empty one still shows:
// "BMSG AAAB " gives "[]" and "HSUP" gives no brackets. Features print with their sign, "+" for
// required and "-" for excluded.
std::string describe(const Message& m) {
    std::string out(1, static_cast<char>(m.type));
    out += m.command;
    if (!m.source_sid.empty()) out += " from=" + m.source_sid;
    if (!m.target_sid.empty()) out += " to=" + m.target_sid;
    if (!m.source_cid.empty()) out += " cid=" + m.source_cid;
    for (const FeatureCondition& f : m.features) out += std::string(" ") + (f.required ? "+" : "-") + f.name;
    for (const std::string& p : m.positional) out += " [" + p + "]";
    for (const NamedParameter& p : m.named) out += " " + p.name + "=[" + p.value + "]";
    return out;
}

struct ParseCase {
    const char* name;
    std::string_view line;
    std::string_view parsed;  // describe() of the result
};

TEST(AdcParser, ReadsEachMessageTypeOnce) {
    // The command decides how many fixed parameters come before the named ones: two for STA, one
    // for MSG, SID, GPA and QUI, none for SUP and INF. After those, the first two characters are
    // the name, so "CT32" reads as CT=[32] and "DE" as an empty DE. An empty fixed parameter is
    // kept, but an empty piece between named ones is skipped.
    const ParseCase cases[] = {
        {"hub support", "ISUP ADBASE ADTIGR", "ISUP AD=[BASE] AD=[TIGR]"},
        {"session id", "ISID AAAB", "ISID [AAAB]"},
        {"hub information", "IINF CT32 NIMy\\sHub DEPowered\\sby\\s\\\\o/",
         "IINF CT=[32] NI=[My Hub] DE=[Powered by \\o/]"},
        {"broadcast chat", "BMSG AAAB hello\\sworld", "BMSG from=AAAB [hello world]"},
        {"action chat", "BMSG AAAB waves ME1", "BMSG from=AAAB [waves] ME=[1]"},
        {"direct private message", "DMSG AAAB AAAC hi PMAAAB", "DMSG from=AAAB to=AAAC [hi] PM=[AAAB]"},
        {"echoed private message", "EMSG AAAB AAAC hi PMAAAB", "EMSG from=AAAB to=AAAC [hi] PM=[AAAB]"},
        {"feature broadcast", "FSCH AAAB +TCP4-NAT0 ANfoo", "FSCH from=AAAB +TCP4 -NAT0 AN=[foo]"},
        {"status with text", "ISTA 231 You\\sare\\sbanned TL-1", "ISTA [231] [You are banned] TL=[-1]"},
        {"quit with kick fields", "IQUI AAAC IDAAAB MSbye DI1", "IQUI [AAAC] ID=[AAAB] MS=[bye] DI=[1]"},
        {"password challenge", "IGPA ABCDEFGH", "IGPA [ABCDEFGH]"},
        {"info message", "IMSG Welcome", "IMSG [Welcome]"},
        {"command only", "HSUP", "HSUP"},
        {"udp with cid", "URES ABCDEFGHIJ SIhello", "URES cid=ABCDEFGHIJ SI=[hello]"},
        {"empty fixed parameter", "BMSG AAAB ", "BMSG from=AAAB []"},
        {"fewer fixed parameters than the command has", "ISTA 000", "ISTA [000]"},
        {"stray space between named parameters", "BINF AAAB NIbot  SS0", "BINF from=AAAB NI=[bot] SS=[0]"},
        {"named parameter with empty value", "BINF AAAB DE", "BINF from=AAAB DE=[]"},
        {"escaped newline in chat", "BMSG AAAB a\\nb", "BMSG from=AAAB [a\nb]"},
        {"unknown command", "IXYZ ABfoo", "IXYZ AB=[foo]"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Message> message = parse_message(c.line);
        // Stops the test on a refusal, since the next line reads the message out of the optional.
        ASSERT_TRUE(message.has_value()) << c.line;
        EXPECT_EQ(describe(*message), c.parsed);
    }
}

TEST(AdcParser, RefusesMalformedMessages) {
    // A SID is exactly four characters of A-Z and 2-7, so "AA1B" fails on its digit 1. A feature
    // is a sign and a four-character name. The NUL row gives its length by hand; without it the
    // view would stop at the NUL and only repeat the empty line.
    const std::pair<const char*, std::string_view> cases[] = {
        {"empty line", ""},
        {"space only", " "},
        {"unknown type", "XMSG AAAB hi"},
        {"lower-case type", "bMSG AAAB hi"},
        {"short command", "BMS"},
        {"long command", "BMSGX AAAB hi"},
        {"lower-case command", "Bmsg AAAB hi"},
        {"command starting with a digit", "B1SG AAAB hi"},
        {"broadcast without SID", "BMSG"},
        {"SID too short", "BMSG AAA hi"},
        {"SID too long", "BMSG AAAAB hi"},
        {"SID outside Base32", "BMSG AA1B hi"},
        {"lower-case SID", "BMSG aaab hi"},
        {"direct without target", "DMSG AAAB"},
        {"feature without list", "FSCH AAAB"},
        {"feature list without sign", "FSCH AAAB TCP4"},
        {"feature name too short", "FSCH AAAB +TCP"},
        {"udp without CID", "URES"},
        {"unknown escape in text", "BMSG AAAB a\\tb"},
        {"trailing backslash", "BMSG AAAB ab\\"},
        {"unknown escape in named value", "BINF AAAB NIa\\xb"},
        {"named parameter of one character", "BINF AAAB N"},
        {"escape in a parameter name", "BINF AAAB \\sX"},
        {"NUL as type", std::string_view("\0MSG", 4)},
    };
    // One bad escape refuses the whole line, even where its type, SID and other parts are valid.
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_message(line).has_value());
    }
}

TEST(AdcParser, FindsNamedParametersByName) {
    // SU stands twice, with other fields between, to show that find_all collects every match in
    // the order of the message.
    const std::optional<Message> message = parse_message("BINF AAAB SUTCP4 NIbot SUADC0 CT4");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->find("NI"), "bot");
    EXPECT_EQ(message->find("CT"), "4");
    // A missing field gives no value, which differs from a field that is there but empty.
    EXPECT_FALSE(message->find("DE").has_value());
    EXPECT_EQ(message->find_all("SU"), (std::vector<std::string_view>{"TCP4", "ADC0"}));
}

}  // namespace
}  // namespace hw::adc
