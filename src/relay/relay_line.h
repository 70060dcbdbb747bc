#pragma once
// The relay: one line received on a source hub, queued into one destination
// hub's send queue as a chat command spoken by the bot, rebuilt from the
// MessageFormat. A line that arrives while the destination's last queued chat
// command still waits is merged into it as a further line (CR LF TAB), within
// the line and width limits. Nothing of the line is escaped or changed, except
// that a line between hubs of different encodings is converted into the
// destination's encoding before the format rebuilds it, and the format, the
// prefixes and the aliases (Windows-1252, as the window typed them) are written
// in the destination's encoding too. The forbidden words see the line in
// Windows-1252; byte limits count the destination's bytes; in pixels a
// character counts the width of its Windows-1252 byte, or of "?". An action
// ("<nick> /me waves|") is relayed as the bot's action, "<bot> /me " and the
// format with the text after "/me ", and is never merged with another line.

#include <string_view>

#include "core/global_state.h"
#include "core/records.h"
#include "relay/word_list.h"

namespace hw {

class TextConversion;

// Queues `line` for `destination`, or drops it for that destination (a
// forbidden word, the queue nearly full, too many lines, no width left). `line`
// is a chat line "<nick> message|" or a notice (any other first byte), ended by
// its first '|'. Sets the destination's relay_sum when something was queued.
// A line queued into an empty queue is sent at once from the calling thread
// when the destination's connection allows it (SendBuffer::sender).
// The caller holds no SendLock and passes a destination other than the source.
void relay_line(const GlobalState& state, WordListCache& word_lists, const TextConversion& conversion,
                Hub& destination, const Hub& source, std::string_view line);

}  // namespace hw
