#pragma once
// Picking messages of one kind out of the bytes a scripted hub or server received.

#include <string>
#include <string_view>
#include <vector>

namespace hw::test {

// The messages (each up to and including `end`) that start with `start`.
inline std::vector<std::string> messages_starting(const std::string& received, std::string_view start,
                                                  std::string_view end) {
    std::vector<std::string> found;
    std::size_t at = 0;
    for (std::size_t found_end = received.find(end); found_end != std::string::npos;
         found_end = received.find(end, at)) {
        const std::string message = received.substr(at, found_end + end.size() - at);
        if (message.starts_with(start)) found.push_back(message);
        at = found_end + end.size();
    }
    return found;
}

}  // namespace hw::test
