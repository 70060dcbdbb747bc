#pragma once
// The bot's main-chat command on an ADC hub, "BMSG <bot SID> <escaped text>\n",
// and the merge of a further line into one still queued: its closing newline
// becomes an escaped newline and a TAB, as an NMDC merge puts CR LF TAB.

#include <string>
#include <string_view>

namespace hw::adc {

// What a merged line starts with, in the command's escaped text.
inline constexpr std::string_view kMergedLineBreak = "\\n\t";

std::string chat_command(std::string_view sid, std::string_view text);

// `command` is a whole chat command from chat_command(); `text` joins it as a further line.
void merge_chat_line(std::string& command, std::string_view text);

}  // namespace hw::adc
