#pragma once
// Turns text typed on the chat page into one command at the end of a hub's send
// queue: a main-chat command spoken by the bot, or, with "&Raw", the text as it
// is with a closing "|" (a newline for an ADC or IRC hub).

#include <cstddef>
#include <string>
#include <string_view>

#include "core/hub_encoding.h"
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
// Typed text as the hub's encoding writes it ("?" for a character it cannot
// hold). The window types Windows-1252; the command line UTF-8.
std::string in_hub_encoding(const TextConversion& conversion, const Hub& hub, std::string_view text,
                            HubEncoding typed = HubEncoding::Windows1252);
// Composes the typed text for every hub that takes it, each in its own
// encoding; returns how many did.
std::size_t compose_chat_for_all(GlobalState& state, const TextConversion& conversion, std::string_view text,
                                 bool raw, HubEncoding typed = HubEncoding::Windows1252);

// The chat page's Send: the typed text to the chosen hub whatever its state and
// flags, or, with none chosen ("<< ALL >>"), to every hub that takes it; the
// form (chat or raw) follows "&Raw".
void send_typed_text(GlobalState& state, const TextConversion& conversion, Hub* chosen, std::string_view text,
                     HubEncoding typed = HubEncoding::Windows1252);

}  // namespace hw
