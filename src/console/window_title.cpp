/*
 * Puts the login count in front of the title after cutting off an old one, so counts never pile
 * up: "[ 2 ] Hubweaver" with 3 gives "[ 3 ] Hubweaver".
 */
#include "console/window_title.h"

#include "core/text_helpers.h"

namespace hw {

std::string title_with_count(std::uint32_t logged_in_count, std::string_view current_title) {
    std::string_view caption = current_title.substr(0, kTitleReadLimit);
    if (caption.starts_with('[')) {
        const std::size_t end = caption.find("] ");
        if (end != std::string_view::npos) caption.remove_prefix(end + 2);
    }
    std::string title = "[ ";
    title += decimal_text(logged_in_count);
    title += " ] ";
    title += caption;
    return title;
}

}  // namespace hw
