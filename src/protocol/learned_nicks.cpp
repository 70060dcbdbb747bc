/*
 * The duplicate test and the append run inside one update callback, which edits the list text in
 * place and returns its new length.
 */
#include "protocol/learned_nicks.h"

#include <algorithm>
#include <cstring>

#include "protocol/nick_folding.h"

namespace hw {

void learn_nick(FixedText<kWordListCapacity>& list, std::string_view nick) {
    list.update([nick](char* bytes, std::size_t length) {
        if (length >= kLearnedListLimit || nick_in_list({bytes, length}, nick)) return length;
        std::size_t end = length;
        if (length > 0 && bytes[length - 1] != '\r' && bytes[length - 1] != '\n') {
            bytes[end++] = '\r';
            bytes[end++] = '\n';
        }
        // The line break above is not counted against the limit; the nick is.
        const std::size_t taken = std::min(nick.size(), kLearnedListLimit - length);
        // Both line breaks come on top of the limit: from length 8178 without a final break, a
        // 10-byte nick is cut to 2 and the text ends at 8184, so the capacity must leave four
        // spare bytes.
        if (taken > 0) std::memcpy(bytes + end, nick.data(), taken);
        end += taken;
        bytes[end++] = '\r';
        bytes[end++] = '\n';
        return end;
    });
}

}  // namespace hw
