/*
 * Compares nicks byte by byte with bit 5 forced on, and searches a line-separated list by viewing
 * each entry in place, without copying it.
 */
#include "protocol/nick_folding.h"

#include <cstddef>

namespace hw {

namespace {
constexpr char fold(char byte) {
    return static_cast<char>(byte | 0x20);
}
bool is_line_break(char byte) {
    return byte == '\r' || byte == '\n';
}
}  // namespace

bool same_nick_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

bool nick_in_list(std::string_view list, std::string_view nick) {
    std::size_t pos = 0;
    // A list that is empty or ends in a line break yields one last blank entry before the search
    // gives up.
    while (true) {
        std::size_t end = pos;
        while (end < list.size() && !is_line_break(list[end])) ++end;
        if (same_nick_folded(list.substr(pos, end - pos), nick)) return true;
        if (end == list.size()) return false;
        while (end < list.size() && is_line_break(list[end])) ++end;
        pos = end;
    }
}

}  // namespace hw
