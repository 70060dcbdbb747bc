#include "relay/word_list.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "relay/compiled_word_list.h"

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

namespace {

// One list's compiled form, with the version of the list text it was compiled from.
struct CompiledAt {
    std::uint32_t version;
    CompiledWordList words;
};

// A list known to the cache. Slots are never removed before the cache ends, so a
// reader may walk a bucket's chain without a lock; `next` is set before the slot
// is published and never changes afterwards. The lock is held only to copy or
// replace the pointer to the compiled form (a leaf: nothing else is taken under
// it); the matching itself runs on the reader's own reference.
struct Slot {
    const FixedText<kWordListCapacity>* list;
    Slot* next;

    std::shared_ptr<const CompiledAt> current() {
        std::lock_guard guard(lock);
        return compiled;
    }
    void replace(std::shared_ptr<const CompiledAt> fresh) {
        std::lock_guard guard(lock);
        compiled = std::move(fresh);
    }

private:
    std::mutex lock;
    std::shared_ptr<const CompiledAt> compiled;
};

}  // namespace

// Lock-free buckets of slots, keyed by the list's address: the lists are fields of
// records that live until shutdown.
struct WordListCache::Entries {
    std::array<std::atomic<Slot*>, 64> buckets{};

    ~Entries() {
        for (std::atomic<Slot*>& bucket : buckets) {
            for (Slot* slot = bucket.load(); slot != nullptr;) delete std::exchange(slot, slot->next);
        }
    }

    static Slot* find(Slot* chain, const FixedText<kWordListCapacity>* list) {
        while (chain != nullptr && chain->list != list) chain = chain->next;
        return chain;
    }

    Slot& slot_for(const FixedText<kWordListCapacity>& list) {
        // The low bits of an address are the same for every aligned record.
        const auto key = reinterpret_cast<std::uintptr_t>(&list) >> 6;
        std::atomic<Slot*>& bucket = buckets[key % buckets.size()];
        Slot* head = bucket.load(std::memory_order_acquire);
        if (Slot* known = find(head, &list)) return *known;
        auto fresh = std::make_unique<Slot>();
        fresh->list = &list;
        while (true) {
            fresh->next = head;
            if (bucket.compare_exchange_weak(head, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
                return *fresh.release();
            }
            // Another thread added a slot meanwhile; it may be for this very list.
            if (Slot* known = find(head, &list)) return *known;
        }
    }
};

WordListCache::WordListCache() : entries_(std::make_unique<Entries>()) {}
WordListCache::~WordListCache() = default;

bool WordListCache::matches(const FixedText<kWordListCapacity>& list, std::string_view text) {
    Slot& slot = entries_->slot_for(list);
    std::shared_ptr<const CompiledAt> compiled = slot.current();
    // The version is read before the text: a matcher is never marked newer than its text.
    const std::uint32_t version = list.version();
    if (compiled == nullptr || compiled->version != version) {
        compiled = std::make_shared<const CompiledAt>(CompiledAt{version, CompiledWordList(list.str())});
        slot.replace(compiled);
    }
    return compiled->words.matches(text);
}

}  // namespace hw
