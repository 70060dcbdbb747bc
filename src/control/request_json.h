#pragma once
// The control connection's messages: one request, one reply, each a JSON
// object on one line. A request that is not what a command would send gets a
// message saying what is wrong, never a crash.

#include <cstddef>
#include <string>
#include <string_view>

#include "control/request.h"

namespace hw {

// The most a request may hold (an import brings a whole settings export).
inline constexpr std::size_t kMaxRequestBytes = 4 * 1024 * 1024;
// The deepest nesting of arrays and objects a message may hold, as for a settings file.
inline constexpr std::size_t kMaxRequestNesting = 256;

std::string request_to_json(const Request& request);
// JSON carries only UTF-8: a request whose texts are not would arrive changed.
bool request_is_utf8(const Request& request);
// Empty when `request` was filled; otherwise what was wrong.
std::string request_from_json(std::string_view json, Request& request);

std::string reply_to_json(const Reply& reply);
// Empty when `reply` was filled; otherwise what was wrong.
std::string reply_from_json(std::string_view json, Reply& reply);

}  // namespace hw
