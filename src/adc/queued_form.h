#pragma once
// An ADC hub's send queue holds what an NMDC hub's holds: its chat commands are
// queued as "<nick> text|" with the NMDC escapes, so the relay, the merge of a
// burst, the line and length limits, the flood limit and the echo-loop sums work
// on both kinds alike. A chat command becomes "BMSG <SID> <text>\n" only when it
// leaves; the session's replies and raw text are queued in ADC syntax already.
// A line received from an ADC hub is written in the same form before the intake
// sees it, so a line between an ADC and an NMDC hub keeps its text exactly.

#include <string>
#include <string_view>

namespace hw::adc {

// Appends "<sender> text|" for a main-chat line received from an ADC hub: "|",
// "$" and "&" written as "&#124;", "&#36;" and "&amp;", each newline as CR LF,
// an action line as "/me " and its text.
void append_queued_chat_line(std::string& out, std::string_view sender, std::string_view text, bool is_action);

// Appends the text as a queued chat command writes it: the NMDC escapes and
// CR LF line ends, nothing else changed.
void append_queued_text(std::string& out, std::string_view text);

// Appends what leaves for the hub for `queued` bytes of the send queue: each
// chat command (a '<' where a command starts, up to its '|') becomes
// "BMSG <sid> <text>\n", the text after its "<nick> " with the NMDC escapes
// undone, CR LF (or a lone CR) as a newline and the ADC escapes applied;
// anything else is passed on up to and including its newline.
void append_wire_form(std::string& wire, std::string_view queued, std::string_view sid);

}  // namespace hw::adc
