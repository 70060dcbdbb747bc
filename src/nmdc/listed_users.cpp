#include "nmdc/listed_users.h"

#include <algorithm>

#include "protocol/queued_form.h"

namespace hw {

namespace {

// Folded as same_nick_folded folds: bit 5 set in every byte.
std::string folded(std::string_view nick) {
    std::string key(nick);
    std::transform(key.begin(), key.end(), key.begin(), [](char byte) { return static_cast<char>(byte | 0x20); });
    return key;
}

// The text after `head` when the command starts with it.
bool after(std::string_view command, std::string_view head, std::string_view& rest) {
    if (!command.starts_with(head)) return false;
    rest = command.substr(head.size());
    return true;
}

}  // namespace

void ListedUsers::take(std::string_view command) {
    const std::string_view text = command_text(command);
    std::string_view rest;
    if (after(text, "$MyINFO $ALL ", rest)) {
        add(users_, rest.substr(0, rest.find(' ')));
    } else if (after(text, "$NickList ", rest)) {
        add_each(users_, rest);
    } else if (after(text, "$OpList ", rest)) {
        operators_.clear();
        add_each(operators_, rest);
    } else if (after(text, "$BotList ", rest)) {
        bots_.clear();
        add_each(bots_, rest);
    } else if (after(text, "$Quit ", rest)) {
        remove(rest);
    }
}

bool ListedUsers::lists_as_ordinary_user(std::string_view nick) const {
    if (overflowed_) return true;
    const std::string key = folded(nick);
    return users_.contains(key) && !operators_.contains(key) && !bots_.contains(key);
}

void ListedUsers::add(Nicks& nicks, std::string_view nick) {
    if (nick.empty()) return;
    if (users_.size() + operators_.size() + bots_.size() >= kMostListedNicks) {
        overflowed_ = true;
        return;
    }
    nicks.insert(folded(nick));
}

void ListedUsers::add_each(Nicks& nicks, std::string_view list) {
    while (!list.empty()) {
        const std::size_t end = list.find("$$");
        add(nicks, list.substr(0, end));
        if (end == std::string_view::npos) return;
        list.remove_prefix(end + 2);
    }
}

void ListedUsers::remove(std::string_view nick) {
    const std::string key = folded(nick);
    users_.erase(key);
    operators_.erase(key);
    bots_.erase(key);
}

}  // namespace hw
