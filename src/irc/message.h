#pragma once
// One line from an IRC server, cut into its parts: tags (skipped), the
// source ("nick!user@host" or a server's name), the command (a word or a
// three-digit reply) and up to 15 parameters, the last of which may hold spaces
// when it starts with ":". A trailing CR is not part of the line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hw::irc {

inline constexpr std::size_t kMaxParameters = 15;

struct Message {
    std::string source;   // empty when the line names none
    std::string command;  // as written; replies are three digits
    std::vector<std::string> parameters;

    // The nick of a user source ("nick!user@host", or a bare nick); empty for none.
    std::string_view source_nick() const;
    // Whether the source is a user (it names a user and host) rather than a server.
    bool from_user() const;
    // The parameter at `index`, or empty when there is none.
    std::string_view parameter(std::size_t index) const;
};

// No value for a line without a command.
std::optional<Message> parse_message(std::string_view line);

// Nicks and channel names compared as IRC compares them: ASCII letters and
// "[]\~" against "{}|^" folded alike.
bool same_irc_name(std::string_view a, std::string_view b);

}  // namespace hw::irc
