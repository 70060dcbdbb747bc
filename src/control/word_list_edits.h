#pragma once
// Adding and removing one entry of a word list (ignored nicks, forbidden
// words): one entry per line, lines ended by CR LF, as the editors write them.
// Entries compare with ASCII letters folded, as the lists are matched. Each
// edit is one step under the list's own lock, so a worker that learns a nick
// at the same moment loses nothing.

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace hw {

using WordListText = FixedText<kWordListCapacity>;

// The list's entries in order, empty lines left out.
std::vector<std::string> word_list_entries(std::string_view list);

// Why an entry cannot be in a list; empty when it can. `what` names it ("nick").
std::string word_entry_problem(std::string_view entry, std::string_view what);

enum class WordEdit { Added, AlreadyThere, NoRoom, Removed, NotThere };

// Appends the entry as a line of its own, unless it is there already or the
// list has no room for it.
WordEdit add_word(WordListText& list, std::string_view entry);
// Removes every line that holds the entry.
WordEdit remove_word(WordListText& list, std::string_view entry);

}  // namespace hw
