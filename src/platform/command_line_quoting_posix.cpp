/*
 * Here a word shown for typing gets the POSIX shell's single quotes.
 */
#include "platform/command_line_quoting.h"

namespace hw::platform {

std::string typed_word(std::string_view word) {
    return posix_shell_quoted(word);
}

}  // namespace hw::platform
