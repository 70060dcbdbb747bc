#pragma once
// One ADC message, parsed once: its type, command, the SIDs and features of its
// header and its parameters with the escapes (\s, \n, \\) decoded. The leading
// parameters of a command have fixed places (the text of MSG, the code and text
// of STA); the rest are named by their first two characters ("NIbot").
// Composing goes the other way: escape() makes text safe to send as one parameter.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hw::adc {

// How a message travels, its first letter.
enum class MessageType : char {
    Broadcast = 'B',  // from a client to every client
    Client = 'C',     // between two clients
    Direct = 'D',     // from a client to one client
    Echo = 'E',       // as Direct, and back to its sender
    Feature = 'F',    // to every client with the listed features
    Hub = 'H',        // from a client to the hub
    Info = 'I',       // from the hub to a client
    Udp = 'U',        // between two clients over UDP
};

// One feature of a Feature message's header: "+TCP4" (required) or "-NAT0" (excluded).
struct FeatureCondition {
    bool required = true;
    std::string name;
};

// A named parameter: its two-character name and its decoded value.
struct NamedParameter {
    std::string name;
    std::string value;
};

struct Message {
    MessageType type = MessageType::Info;
    std::string command;                     // three characters: "MSG", "INF", ...
    std::string source_sid;                  // Broadcast, Direct, Echo and Feature messages
    std::string target_sid;                  // Direct and Echo messages
    std::string source_cid;                  // Udp messages
    std::vector<FeatureCondition> features;  // Feature messages
    std::vector<std::string> positional;     // decoded, in order
    std::vector<NamedParameter> named;       // decoded, in order

    // The first parameter with that name, if any.
    std::optional<std::string_view> find(std::string_view name) const;
    // Every parameter with that name, in order ("SU" may repeat).
    std::vector<std::string_view> find_all(std::string_view name) const;
};

// Parses one message given without its closing newline. Refuses (no value) an
// empty line, an unknown type, a malformed command, SID, CID or feature list, a
// named parameter shorter than its name and an unknown or unfinished escape. A
// message with fewer fixed parameters than its command has keeps those it has:
// the handler of the command decides whether that is enough.
std::optional<Message> parse_message(std::string_view line);

// Decodes \s, \n and \\; no value for any other escape or a lone closing '\'.
std::optional<std::string> unescape(std::string_view text);

// Text as one parameter: space, newline and backslash escaped.
std::string escape(std::string_view text);
void append_escaped(std::string& out, std::string_view text);

// A SID: four characters of the Base32 alphabet.
bool is_sid(std::string_view text);

}  // namespace hw::adc
