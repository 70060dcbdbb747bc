/*
 * Edits word lists held as one text with an entry per line, and checks entries before they go in.
 * Reading, adding and removing all split the text with each_line, so they agree on what a line is.
 * The edits work in place inside the list's update call, whose callback returns the new length.
 * add_word does not check the entry's form itself: it should have passed word_entry_problem, since
 * one with a line break would read back as two.
 */
#include "control/word_list_edits.h"

#include <cstring>

namespace hw {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool same_entry(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Folds ASCII letters only, 'A' (0x41) to 'a' (0x61); bytes above 0x7F must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    for (std::size_t k = 0; k < a.size(); ++k)
        if (fold(a[k]) != fold(b[k])) return false;
    return true;
}

// Calls `visit(line, start, end_with_line_end)` for each line of the list.
template <class Visit>
void each_line(std::string_view list, Visit&& visit) {
    // A run of CR and LF counts as one line end: "a\r\n\r\nb" visits "a" with start 0 and next 5,
    // then "b" at 5. An empty line is therefore visited only when the list starts with a line end.
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = list.size();
        std::size_t next = end;
        while (next < list.size() && (list[next] == '\r' || list[next] == '\n')) ++next;
        visit(list.substr(at, end - at), at, next);
        at = next;
    }
}

}  // namespace

std::vector<std::string> word_list_entries(std::string_view list) {
    std::vector<std::string> entries;
    each_line(list, [&](std::string_view line, std::size_t, std::size_t) {
        if (!line.empty()) entries.emplace_back(line);
    });
    return entries;
}

std::string word_entry_problem(std::string_view entry, std::string_view what) {
    const std::string name(what);
    if (entry.empty()) return "the " + name + " is empty";
    // The length 5 is given because the NUL in the set would otherwise end it early.
    if (entry.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos)
        return "the " + name + " '" + std::string(entry) + "' holds a space, a tab or a line break";
    // The entry must fit an empty list together with its line end; room in a list already in use
    // is add_word's concern.
    if (entry.size() + kLineEnd.size() > kWordListCapacity - 1)
        return "the " + name + " is " + std::to_string(entry.size()) + " bytes long; it cannot fit in a list";
    return {};
}

WordEdit add_word(WordListText& list, std::string_view entry) {
    WordEdit result = WordEdit::Added;
    list.update([&](char* bytes, std::size_t length) {
        const std::string_view text(bytes, length);
        each_line(text, [&](std::string_view line, std::size_t, std::size_t) {
            if (same_entry(line, entry)) result = WordEdit::AlreadyThere;
        });
        if (result != WordEdit::Added) return length;
        // A last line the editor left without its line end gets one first.
        const bool needs_end = length > 0 && bytes[length - 1] != '\n';
        // Adding "cd" to "ab" needs 2 + 2 + 2 + 2 = 8 bytes and gives "ab\r\ncd\r\n". The size is
        // tested before the first write, so a full list stays untouched.
        const std::size_t grown = length + (needs_end ? kLineEnd.size() : 0) + entry.size() + kLineEnd.size();
        if (grown > WordListText::max_length) {
            result = WordEdit::NoRoom;
            return length;
        }
        std::size_t at = length;
        auto put = [&](std::string_view part) {
            std::memcpy(bytes + at, part.data(), part.size());
            at += part.size();
        };
        if (needs_end) put(kLineEnd);
        put(entry);
        put(kLineEnd);
        return at;
    });
    return result;
}

WordEdit remove_word(WordListText& list, std::string_view entry) {
    WordEdit result = WordEdit::NotThere;
    list.update([&](char* bytes, std::size_t length) {
        std::string kept;
        each_line(std::string_view(bytes, length),
                  [&](std::string_view line, std::size_t start, std::size_t next) {
                      // Does not stop at the first match, so repeated entries all go, whatever
                      // their ASCII case.
                      if (same_entry(line, entry)) {
                          result = WordEdit::Removed;
                          return;
                      }
                      // Copies the line with its own line ends, so the lines that stay keep their
                      // bytes.
                      kept.append(bytes + start, next - start);
                  });
        std::memcpy(bytes, kept.data(), kept.size());
        // `kept` holds only pieces of the old text, so it is never longer than `length` and the
        // subtraction cannot wrap.
        std::memset(bytes + kept.size(), 0, length - kept.size());  // no old text behind the new end
        return kept.size();
    });
    return result;
}

}  // namespace hw
