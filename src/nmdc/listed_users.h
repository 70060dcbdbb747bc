#pragma once
// Who an NMDC hub lists in the connection: users ($MyINFO $ALL, $NickList),
// operators ($OpList) and bots ($BotList), less those who left ($Quit). The
// security bot is learned only among senders the hub does not list as an
// ordinary user: a hub's bot speaks before the lists arrive or is listed as an
// operator or a bot, while a user who happens to speak first is listed as a user.
// Touched only by the hub's own worker; one list per connection.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace hw {

// The most nicks kept; past it every sender counts as listed, so a hub that
// floods the lists cannot make the bridge learn or grow without bound.
inline constexpr std::size_t kMostListedNicks = 100000;

class ListedUsers {
public:
    // Takes what a list command says of the hub's users; other commands change nothing.
    void take(std::string_view command);
    // True when the hub lists `nick` as a user that is neither an operator nor a
    // bot (nicks compared folded, as nick lists are), or when the lists overflowed.
    bool lists_as_ordinary_user(std::string_view nick) const;

private:
    using Nicks = std::unordered_set<std::string>;
    void add(Nicks& nicks, std::string_view nick);
    // Every nick of a "$$"-separated list into `nicks`.
    void add_each(Nicks& nicks, std::string_view list);
    void remove(std::string_view nick);

    Nicks users_;
    Nicks operators_;
    Nicks bots_;
    bool overflowed_ = false;
};

}  // namespace hw
