#pragma once
// The protocol handler: the hub's data pump hands it every framed command, one
// at a time, and it answers the hub, updates the hub record and passes chat on.

#include <string_view>

namespace hw {

struct Bridge;
struct Hub;
class ListedUsers;

// `command` is one whole command including its closing '|'. `users` is what the
// hub listed of its users in this connection, kept up to date here.
void handle_command(Bridge& bridge, Hub& hub, ListedUsers& users, std::string_view command);

}  // namespace hw
