#pragma once
// Turns text typed on the chat page into one command at the end of a hub's send
// queue: a main-chat command spoken by the bot, or, with "&Raw", the text as it
// is with a closing "|" (a newline for an ADC or IRC hub).

#include <cstddef>
#include <string>
#include <string_view>

#include "core/records.h"

namespace hw {

class TextConversion;

struct GlobalState;

// Appends `text` (up to its first NUL) to the hub's SendBuffer as one command.
// The caller holds no SendLock. Chat form: "<", the hub's current nick, "> ",
// then the text with "|", "$" and "&" written as "&#124;", "&#36;" and "&amp;".
// Text bytes go in while fewer than 16,382 bytes are queued; the closing "|"
// always follows, so the queue stays whole commands of at most 16,383 bytes.
// With more than 16,382 bytes already queued nothing is appended.
void compose_chat(const GlobalSettings& settings, Hub& hub, std::string_view text);
// The same with the form chosen by the caller: `raw` sends the text as it is.
void compose_chat(Hub& hub, std::string_view text, bool raw);

// "<< ALL >>" reaches the connected hubs we send to: for chat only those we are
// logged in to, for raw text also those still logging in.
bool takes_text_for_all(const Hub& hub, bool raw);
// Typed text (Windows-1252) as the hub's encoding writes it.
std::string in_hub_encoding(const TextConversion& conversion, const Hub& hub, std::string_view text);
// Composes the typed text for every hub that takes it, each in its own
// encoding; returns how many did.
std::size_t compose_chat_for_all(GlobalState& state, const TextConversion& conversion, std::string_view text,
                                 bool raw);

}  // namespace hw
