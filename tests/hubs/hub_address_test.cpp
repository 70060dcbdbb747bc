/*
 * Checks how the text of a hub address is taken apart, which addresses are turned down and with
 * what message, and what must be appended to an address to pin a key print. Each test walks a
 * table of rows and compares the results field by field, so a new case is a new row. The last test
 * chains the three functions: it appends the parameter, has the result checked for problems, then
 * parses the address before and after to show that nothing but the print changed.
 */
#include "hubs/hub_address.h"

#include <gtest/gtest.h>

#include <string>

namespace hw {
namespace {

// The first four members have no default, so a plain NMDC row stops after the port. A row that
// sets a later member must also fill those before it, which is why many rows carry `{}` and
// `false` in the middle.
struct AddressCase {
    const char* name;
    std::string address;
    std::string host;
    std::uint16_t port;
    bool tls = false;
    std::string key_print = {};
    HubProtocol protocol = HubProtocol::Nmdc;
    // Empty when the parse succeeds. A failed parse still returns what it could read, so rows with
    // an error also state the host: "myhub:105949" gives host "myhub", port 0 and this text.
    std::string error = {};
    std::string channel = {};
    std::string channel_key = {};
};

constexpr HubProtocol kAdc = HubProtocol::Adc;
constexpr HubProtocol kNmdc = HubProtocol::Nmdc;
// Covers a port of 0 as well as a colon with no digits after it, for NMDC addresses; the IRC row
// with a bare colon expects the same text.
const std::string kNoPortAfterColon = "The address's port is not a number from 1 to 65535";
constexpr HubProtocol kIrc = HubProtocol::Irc;
// ADC rows expect this one text for a missing port, a colon without digits and port 0 alike,
// because no default can stand in for any of them.
const std::string kNoPort = "The address has no port: ADC hubs have no default one";
// Kept apart from the other port errors so that an overflow can't pass as a small number: 105949
// cut to 16 bits would be 40413, and 4294967296 cut to 32 bits would be 0.
const std::string kPortTooHigh = "The address's port is above 65535";

TEST(HubAddress, ParsesEveryForm) {
    // The two rows with a NUL pass an explicit length, since a string built from the bare literal
    // would end at the NUL and the row would test nothing. "host\0:5" is 7 bytes, and its ":5"
    // must be ignored, which leaves the default port 411.
    const AddressCase cases[] = {
        {"scheme", "dchub://10.0.0.5:4111", "10.0.0.5", 4111},
        {"scheme in capitals", "DCHUB://10.0.0.5:4111", "10.0.0.5", 4111},
        {"scheme mixed case", "DcHuB://10.0.0.5:4111", "10.0.0.5", 4111},
        {"the second slash is optional", "dchub:/host:5", "host", 5},
        {"only one slash after \"dchub:/\" is skipped", "dchub:///host", "/host", 411},
        {"leading spaces, default port", "  myhub", "myhub", 411},
        {"tabs and spaces around the scheme", "\t dchub:// \thost:7", "host", 7},
        {"bare colon: no port", "myhub:", "myhub", 0, false, {}, kNmdc, kNoPortAfterColon},
        {"highest port", "myhub:65535", "myhub", 65535},
        {"port beyond 16 bits", "myhub:105949", "myhub", 0, false, {}, kNmdc, kPortTooHigh},
        {"port 0", "dchub://myhub:0", "myhub", 0, false, {}, kNmdc, kNoPortAfterColon},
        {"digits end at the first other byte", "myhub:41x1", "myhub", 41},
        {"no digits after the colon", "myhub:abc", "myhub", 0, false, {}, kNmdc, kNoPortAfterColon},
        {"host stops at the first colon", "a:1:2", "a", 1},
        {"scheme without its slash is a host", "dchub:x", "dchub", 0, false, {}, kNmdc, kNoPortAfterColon},
        {"short text", "dchu", "dchu", 411},
        {"empty", "", "", 411},
        {"field ends at its NUL", std::string("host\0:5", 7), "host", 411},
        {"a dchub host keeps a slash", "dchub://host/x", "host/x", 411},
        {"TLS", "nmdcs://10.0.0.5:4111", "10.0.0.5", 4111, true},
        {"TLS scheme in capitals", "NMDCS://hub.example:411", "hub.example", 411, true},
        {"TLS with a key print", "nmdcs://hub:5/?kp=SHA256/ABC234", "hub", 5, true, "SHA256/ABC234"},
        {"TLS key print without a port", "nmdcs://hub/?kp=SHA256/ABC", "hub", 411, true, "SHA256/ABC"},
        {"TLS key print among parameters", "nmdcs://hub:5/?x=1&kp=SHA256/Q&y=2", "hub", 5, true, "SHA256/Q"},
        {"TLS without a key print", "nmdcs://hub:5/?x=1", "hub", 5, true},
        {"a key print needs TLS", "dchub://hub:5/?kp=SHA256/Q", "hub", 5},
        {"ADC", "adc://10.0.0.5:1511", "10.0.0.5", 1511, false, {}, kAdc},
        {"ADC scheme in capitals, blanks around", " \tADC:// hub:2", "hub", 2, false, {}, kAdc},
        {"ADC host ends at a slash", "adc://hub:7/path", "hub", 7, false, {}, kAdc},
        {"ADC highest port", "adc://hub:65535", "hub", 65535, false, {}, kAdc},
        {"ADC has no default port", "adc://hub", "hub", 0, false, {}, kAdc, kNoPort},
        {"ADC colon without digits", "adc://hub:/x", "hub", 0, false, {}, kAdc, kNoPort},
        {"ADC port 0", "adc://hub:0", "hub", 0, false, {}, kAdc, kNoPort},
        {"ADC slash before the port", "adc://hub/:5", "hub", 0, false, {}, kAdc, kNoPort},
        {"ADC port beyond 16 bits", "adc://hub:70000", "hub", 0, false, {}, kAdc, kPortTooHigh},
        {"ADC port beyond 32 bits", "adc://hub:4294967296", "hub", 0, false, {}, kAdc, kPortTooHigh},
        {"ADC key print needs TLS", "adc://hub:5/?kp=SHA256/Q", "hub", 5, false, {}, kAdc},
        {"ADC over TLS", "adcs://hub.example:4111", "hub.example", 4111, true, {}, kAdc},
        {"ADC over TLS, mixed case", "AdCs://hub:5", "hub", 5, true, {}, kAdc},
        {"ADC over TLS with a key print", "adcs://hub:5/?kp=SHA256/ABC234", "hub", 5, true, "SHA256/ABC234",
         kAdc},
        {"ADC over TLS, key print but no port", "adcs://hub/?kp=SHA256/ABC", "hub", 0, true, "SHA256/ABC",
         kAdc, kNoPort},
        {"ADC field ends at its NUL", std::string("adc://h\0:5", 10), "h", 0, false, {}, kAdc, kNoPort},
        {"\"adc\" without its slash is a host", "adc:5", "adc", 5},
        {"a scheme that only starts as adc", "adcx://hub:5", "adcx", 0, false, {}, kNmdc, kNoPortAfterColon},
        {"IRC, default port", "irc://irc.example/#chat", "irc.example", 6667, false, {}, kIrc, {}, "#chat"},
        {"IRC with port and key", "IRC://h:7000/#chat?key=sesame", "h", 7000, false, {}, kIrc, {}, "#chat",
         "sesame"},
        {"IRC key among parameters", "irc://h/#c?x=1&key=k&y=2", "h", 6667, false, {}, kIrc, {}, "#c", "k"},
        {"IRC channel without its \"#\"", "irc://h/chat", "h", 6667, false, {}, kIrc, {}, "#chat"},
        {"IRC \"&\" channel kept", "irc://h/&local", "h", 6667, false, {}, kIrc, {}, "&local"},
        {"IRC non-ASCII channel", "irc://h/#\xC3\xA9t\xC3\xA9", "h", 6667, false, {}, kIrc, {},
         "#\xC3\xA9t\xC3\xA9"},
        {"IRC over TLS, default port", "ircs://h/#c", "h", 6697, true, {}, kIrc, {}, "#c"},
        {"IRC over TLS, key print and key", "ircs://h:7/#c?kp=SHA256/AB&key=k", "h", 7, true, "SHA256/AB", kIrc,
         {}, "#c", "k"},
        {"IRC without a channel", "irc://h:6667", "h", 6667, false, {}, kIrc,
         "The address names no channel: write irc://host[:port]/#channel"},
        {"IRC with only a \"#\"", "irc://h/#", "h", 6667, false, {}, kIrc,
         "The address names no channel: write irc://host[:port]/#channel"},
        {"IRC without a host", "irc:///#c", "", 6667, false, {}, kIrc,
         "The address has no host: write irc://host[:port]/#channel"},
        {"IRC colon without a port", "irc://h:/#c", "h", 0, false, {}, kIrc,
         "The address's port is not a number from 1 to 65535"},
        {"IRC port beyond 16 bits", "irc://h:65536/#c", "h", 0, false, {}, kIrc, kPortTooHigh},
        {"IRC channel with a space", "irc://h/#a b", "h", 6667, false, {}, kIrc,
         "The channel's name holds a space, a comma or a control character"},
        {"IRC channel list", "irc://h/#a,#b", "h", 6667, false, {}, kIrc,
         "The channel's name holds a space, a comma or a control character"},
        {"IRC channel with a line break", "irc://h/#a\r\nQUIT", "h", 6667, false, {}, kIrc,
         "The channel's name holds a space, a comma or a control character"},
        {"IRC key with a space", "irc://h/#a?key=x y", "h", 6667, false, {}, kIrc,
         "The channel's key holds a space, a comma or a control character"},
        {"a scheme that only starts as irc", "ircx://h/#c", "ircx", 0, false, {}, kNmdc, kNoPortAfterColon},
    };
    for (const AddressCase& c : cases) {
        // Names the row in a failure message; without it the line number alone would not tell
        // which address failed.
        SCOPED_TRACE(c.name);
        const HubAddress parsed = parse_hub_address(c.address);
        EXPECT_EQ(parsed.host, c.host);
        EXPECT_EQ(parsed.port, c.port);
        EXPECT_EQ(parsed.tls, c.tls);
        EXPECT_EQ(parsed.key_print, c.key_print);
        EXPECT_EQ(parsed.protocol, c.protocol);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.channel, c.channel);
        EXPECT_EQ(parsed.channel_key, c.channel_key);
        EXPECT_EQ(is_adc_address(c.address), c.protocol == HubProtocol::Adc);
        EXPECT_EQ(is_irc_address(c.address), c.protocol == HubProtocol::Irc);
    }
}

// Addresses typed by a user, imported, or sent by a hub in a redirect: one that
// no connection can ever be made to is refused before it is stored.
TEST(HubAddress, ProblemsOfAnAddressFromOutside) {
    // A SHA-256 digest has 256 bits and a base32 letter carries 5, so 51 letters (255 bits) fall
    // one bit short and 52 are needed.
    const std::string print = "SHA256/" + std::string(52, 'A');
    // An empty problem means the address is accepted. The key print rows show what is tolerated, a
    // trailing "=" and lower case, and what is not: a wrong length or another digest name. One
    // host literal is split in two because a hex escape would otherwise swallow the "b" that
    // follows it.
    const struct {
        std::string address;
        std::string problem;
    } cases[] = {
        {"hub.example", ""},
        {"dchub://10.0.0.5:4111", ""},
        {"adcs://hub_1.example:1511", ""},
        {"nmdcs://hub:5/?kp=" + print, ""},
        {"adcs://hub:5/?kp=" + print + "=", ""},
        {"adcs://hub:5/?kp=sha256/" + std::string(52, 'a'), ""},
        {"", "The address is empty"},
        {" \t", "The address is empty"},
        {"adc://hub.example", kNoPort},
        {"adc://hub.example:70000", kPortTooHigh},
        {"hub:105949", kPortTooHigh},
        {"dchub://", "The address has no host"},
        {"  :411", "The address has no host"},
        {"hub.example:", kNoPortAfterColon},
        {"hub example:411", "The address's host may hold only letters, digits, '.', '-' and '_'"},
        {"hub\x1b[2J.example", "The address's host may hold only letters, digits, '.', '-' and '_'"},
        {"hub|$Lock.example", "The address's host may hold only letters, digits, '.', '-' and '_'"},
        {"h\xC3\xBC" "b.example", "The address's host may hold only letters, digits, '.', '-' and '_'"},
        {"nmdcs://hub:5/?kp=SHA256/ABC", "The address's key print 'SHA256/ABC' is not SHA256/ and 52 base32 letters"},
        {"adcs://hub:5/?kp=MD5/" + std::string(52, 'A'),
         "The address's key print 'MD5/" + std::string(52, 'A') + "' is not SHA256/ and 52 base32 letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The whole text is compared, so the order of the checks counts too: "  :411" has a valid
        // port and must be reported for its empty host.
        EXPECT_EQ(address_problem(c.address), c.problem);
    }
}

// The console tells what to add to an address to pin the key print its hub
// showed: the address with it added must name the same hub, channel and key,
// and pin that print.
TEST(HubAddress, TheKeyPrintParameterPinsTheSameHubChannelAndKey) {
    const std::string print = "SHA256/" + std::string(52, 'B');
    // What goes in front of "kp=" depends on what the address already holds. Hub addresses get
    // "/?", even after a final slash; an IRC address has its channel in that place and gets "?",
    // or "&" when a key has already opened the parameters.
    const struct {
        std::string address;
        std::string parameter;
    } cases[] = {
        {"nmdcs://hub.example:411", "/?kp=" + print},
        {"adcs://hub.example:1511", "/?kp=" + print},
        {"adcs://hub.example:1511/", "/?kp=" + print},
        {"ircs://irc.example/#dc", "?kp=" + print},
        {"ircs://irc.example:7000/dc", "?kp=" + print},
        {"IRCS://irc.example/#dc", "?kp=" + print},
        {"ircs://irc.example/#dc?key=sesame", "&kp=" + print},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(key_print_parameter(c.address, print), c.parameter);
        const std::string pinned_address = c.address + key_print_parameter(c.address, print);
        // The pinned address has to pass the same check as one typed in by hand, or the advice
        // would lead to an address that is refused.
        EXPECT_EQ(address_problem(pinned_address), "");
        const HubAddress before = parse_hub_address(c.address);
        // Both forms are parsed and compared with each other rather than with fixed values, so a
        // separator that leaked into the channel or its key would show up as a difference.
        const HubAddress pinned = parse_hub_address(pinned_address);
        EXPECT_EQ(pinned.key_print, print);
        EXPECT_EQ(pinned.host, before.host);
        EXPECT_EQ(pinned.port, before.port);
        EXPECT_EQ(pinned.protocol, before.protocol);
        EXPECT_EQ(pinned.channel, before.channel);
        EXPECT_EQ(pinned.channel_key, before.channel_key);
    }
}

}  // namespace
}  // namespace hw
