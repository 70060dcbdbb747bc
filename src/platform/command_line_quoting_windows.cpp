#include "platform/command_line_quoting.h"

namespace hw::platform {

// What "hubweaver" is typed at here: cmd or PowerShell.
std::string typed_word(std::string_view word) {
    return prompt_quoted(word);
}

}  // namespace hw::platform
