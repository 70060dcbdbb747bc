/*
 * Builds a one-line BMSG command in a string, and extends such a line in place, so that however
 * many lines are merged exactly one closing newline remains.
 */
#include "adc/chat_command.h"

#include "adc/message.h"

namespace hw::adc {

std::string chat_command(std::string_view sid, std::string_view text) {
    std::string command = "BMSG ";
    command += sid;
    command += ' ';
    append_escaped(command, text);
    command += '\n';
    return command;
}

void merge_chat_line(std::string& command, std::string_view text) {
    if (command.ends_with('\n')) command.pop_back();
    command += kMergedLineBreak;
    append_escaped(command, text);
    command += '\n';
}

}  // namespace hw::adc
