#pragma once
// What an ADC hub's send queue becomes when it leaves: its chat commands are
// queued as every hub's are (protocol/queued_form.h) and become "BMSG" here; the
// session's replies and raw text are queued in ADC syntax already.

#include <string>
#include <string_view>

namespace hw::adc {

// Appends what leaves for the hub for `queued` bytes of the send queue: each
// chat command (a '<' where a command starts, up to its '|') becomes
// "BMSG <sid> <text>\n", the text after its "<nick> " with the queued form's
// escapes undone, CR LF (or a lone CR) as a newline and the ADC escapes applied
// (an action, "/me " and its text, as its text flagged "ME1");
// anything else is passed on up to and including its newline.
void append_wire_form(std::string& wire, std::string_view queued, std::string_view sid);

}  // namespace hw::adc
