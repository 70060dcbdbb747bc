#include "relay/word_list.h"

#include <string>

namespace hw {
namespace {

constexpr char kSpace = ' ';

bool is_separator(char byte) { return byte == '\r' || byte == '\n'; }

unsigned char fold(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b | 0x20) : b;
}

// The text ends at its first '|' or at the end of the view, whichever comes first.
std::string_view up_to_bar(std::string_view text) { return text.substr(0, text.find('|')); }

// The list ends at its first NUL or at the end of the view.
std::string_view up_to_nul(std::string_view list) { return list.substr(0, list.find('\0')); }

std::size_t skip_spaces(std::string_view s, std::size_t at) {
    while (at < s.size() && s[at] == kSpace) ++at;
    return at;
}

// Does the word starting at list[w] match the text from position t on?
bool word_matches_at(std::string_view text, std::size_t t, std::string_view list, std::size_t w) {
    t = skip_spaces(text, t);
    w = skip_spaces(list, w);
    while (t < text.size() && w < list.size() && !is_separator(list[w]) && fold(text[t]) == fold(list[w])) {
        t = skip_spaces(text, t + 1);
        w = skip_spaces(list, w + 1);
    }
    return w == list.size() || is_separator(list[w]);
}

}  // namespace

bool word_list_match_reference(std::string_view text, std::string_view list) {
    text = up_to_bar(text);
    list = up_to_nul(list);
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::size_t w = 0;
        while (true) {
            while (w < list.size() && (is_separator(list[w]) || list[w] == kSpace)) ++w;
            if (w == list.size()) break;
            if (word_matches_at(text, start, list, w)) return true;
            while (w < list.size() && !is_separator(list[w])) ++w;
        }
    }
    return false;
}

struct WordListCache::Entries {};

WordListCache::WordListCache() : entries_(new Entries) {}
WordListCache::~WordListCache() { delete entries_; }

bool WordListCache::matches(const FixedText<kWordListCapacity>& list, std::string_view text) {
    const std::string words = list.str();
    return word_list_match_reference(text, words);
}

}  // namespace hw
