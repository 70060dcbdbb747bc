#include "protocol/learned_nicks.h"

#include <algorithm>
#include <cstring>

#include "protocol/nick_folding.h"

namespace hw {

bool learn_nick(FixedText<kWordListCapacity>& list, std::string_view nick) {
    bool added = false;
    list.update([nick, &added](char* bytes, std::size_t length) {
        if (length >= kLearnedListLimit || nick_in_list({bytes, length}, nick)) return length;
        added = true;
        std::size_t end = length;
        if (length > 0 && bytes[length - 1] != '\r' && bytes[length - 1] != '\n') {
            bytes[end++] = '\r';
            bytes[end++] = '\n';
        }
        // The line break above is not counted against the limit; the nick is.
        const std::size_t taken = std::min(nick.size(), kLearnedListLimit - length);
        if (taken > 0) std::memcpy(bytes + end, nick.data(), taken);
        end += taken;
        bytes[end++] = '\r';
        bytes[end++] = '\n';
        return end;
    });
    return added;
}

}  // namespace hw
