#pragma once
// The forbidden-words test: does any word of a list occur in a chat line?
// A word matches anywhere in the line (nick included), ASCII letters fold to
// lower case, spaces are ignored on both sides, and runs of CR, LF and spaces
// separate the words. The line ends at its first '|'.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/fixed_text.h"
#include "core/records.h"

namespace hw {

// The straightforward scan, word by word at every position of the line. Kept as
// the reference the compiled matcher is checked against.
bool word_list_match_reference(std::string_view text, std::string_view list);

// Compiled matchers for the word lists in use, keyed by the list and rebuilt when
// its text changed, so an edit takes effect at the very next test. Safe to call
// from every worker at once. A list is known by its address, so every list
// passed in must live as long as the cache (settings records live until shutdown).
class WordListCache {
public:
    WordListCache();
    ~WordListCache();
    WordListCache(const WordListCache&) = delete;
    WordListCache& operator=(const WordListCache&) = delete;

    // True when a word of `list` occurs in `text` (up to its first '|').
    bool matches(const FixedText<kWordListCapacity>& list, std::string_view text);

private:
    struct Entries;
    std::unique_ptr<Entries> entries_;
};

}  // namespace hw
