#include "relay/compiled_word_list.h"

#include <cstddef>
#include <string>

namespace hw {
namespace {

// Column 0 holds every byte that no word contains; column 1 the space, which the
// comparison skips, so it leaves the state as it is. Word bytes take the rest.
constexpr std::uint8_t kOtherColumn = 0;
constexpr std::uint8_t kSpaceColumn = 1;
constexpr std::uint8_t kFirstWordColumn = 2;

unsigned char fold(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte | 0x20) : byte;
}

// The words of the list, folded and with their spaces taken out; words left
// empty (blank lines, lines of spaces) are no words.
std::vector<std::string> folded_words(std::string_view list) {
    list = list.substr(0, list.find('\0'));
    std::vector<std::string> words;
    std::string word;
    for (std::size_t at = 0; at <= list.size(); ++at) {
        const char byte = at < list.size() ? list[at] : '\n';
        if (byte == '\r' || byte == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else if (byte != ' ') {
            word.push_back(static_cast<char>(fold(static_cast<unsigned char>(byte))));
        }
    }
    return words;
}

}  // namespace

CompiledWordList::CompiledWordList(std::string_view list) {
    const std::vector<std::string> words = folded_words(list);

    // Columns: one per distinct word byte; 'A'..'Z' share the column of their small letter.
    std::size_t columns = kFirstWordColumn;
    class_of_[' '] = kSpaceColumn;
    for (const std::string& word : words) {
        for (char c : word) {
            const auto byte = static_cast<unsigned char>(c);
            if (class_of_[byte] == kOtherColumn) class_of_[byte] = static_cast<std::uint8_t>(columns++);
        }
    }
    for (unsigned char upper = 'A'; upper <= 'Z'; ++upper) class_of_[upper] = class_of_[fold(upper)];

    // The trie of the words: state 0 is the root, 0 in a row means no child yet.
    // Every word byte adds at most one state.
    std::size_t most_states = 1;
    for (const std::string& word : words) most_states += word.size();
    std::vector<std::uint32_t> child;
    child.reserve(most_states * columns);
    child.resize(columns, 0);
    std::vector<bool> word_ends(1, false);
    for (const std::string& word : words) {
        std::size_t state = 0;
        for (char c : word) {
            const std::size_t step = state * columns + class_of_[static_cast<unsigned char>(c)];
            if (child[step] == 0) {
                child[step] = static_cast<std::uint32_t>(word_ends.size());
                word_ends.push_back(false);
                child.resize(child.size() + columns, 0);
            }
            state = child[step];
        }
        word_ends[state] = true;
    }

    // Breadth first, each state's missing steps become the steps of its failure
    // state (the longest proper suffix that is also in the trie); a state whose
    // failure state ends a word ends one too.
    const std::size_t states = word_ends.size();
    std::vector<std::uint32_t> failure(states, 0);
    std::vector<std::uint32_t> order{0};
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::uint32_t state = order[at];
        std::uint32_t* row = &child[state * columns];
        row[kOtherColumn] = 0;
        row[kSpaceColumn] = state;
        for (std::size_t column = kFirstWordColumn; column < columns; ++column) {
            const std::uint32_t fallback = state == 0 ? 0 : child[failure[state] * columns + column];
            if (row[column] == 0) {
                row[column] = fallback;
            } else {
                const std::uint32_t next = row[column];
                failure[next] = fallback;
                word_ends[next] = word_ends[next] || word_ends[fallback];
                order.push_back(next);
            }
        }
    }

    next_ = std::move(child);
    for (std::uint32_t& step : next_) {
        const std::uint32_t target = step;
        step = static_cast<std::uint32_t>(target * columns) | (word_ends[target] ? kWordEnds : 0);
    }
}

bool CompiledWordList::matches(std::string_view text) const {
    text = text.substr(0, text.find('|'));
    std::uint32_t row = 0;
    for (char c : text) {
        row = next_[row + class_of_[static_cast<unsigned char>(c)]];
        if (row & kWordEnds) return true;
    }
    return false;
}

}  // namespace hw
