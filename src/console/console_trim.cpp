#include "console/console_trim.h"

namespace hw {

std::size_t console_trim_length(std::size_t text_length, std::size_t line_length) {
    const std::size_t total = text_length + line_length;
    if (total <= kConsoleTextLimit) return 0;
    const std::size_t excess = total - kConsoleTextAfterTrim;
    // A line longer than what the trim keeps empties the console; it cannot cut more.
    return excess < text_length ? excess : text_length;
}

}  // namespace hw
