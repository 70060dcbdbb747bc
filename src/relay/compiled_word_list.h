#pragma once
// A word list compiled once into an automaton that tests a line in one pass:
// the words, folded and without their spaces, become one Aho-Corasick machine
// whose steps are a single table lookup per byte of the line. It gives the same
// verdicts as the word-by-word scan of word_list_match_reference.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hw {

class CompiledWordList {
public:
    // `list` ends at its first NUL or at the end of the view.
    explicit CompiledWordList(std::string_view list);

    // True when a word occurs in `text`, which ends at its first '|' or the end of the view.
    bool matches(std::string_view text) const;

private:
    // Each entry is the next state's row offset (state * class count); the top
    // bit says that a word ends in that state.
    static constexpr std::uint32_t kWordEnds = 0x8000'0000u;

    std::array<std::uint8_t, 256> class_of_{};  // byte -> its column in the table
    std::vector<std::uint32_t> next_;
};

}  // namespace hw
