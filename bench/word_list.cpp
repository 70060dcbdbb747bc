// The forbidden-word test: the word-by-word scan (the reference) against the
// compiled list behind WordListCache, on a 1,000-byte chat line that holds no
// listed word (the whole line is searched), for the default list and for a full
// 8,191-byte list of real-looking words. Also the one-off cost of compiling a
// full list, paid at the first test after an edit.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/fixed_text.h"
#include "core/records.h"
#include "relay/compiled_word_list.h"
#include "relay/word_list.h"

namespace {

const std::string kDefaultList = "http\r\nwww.\r\ndchub\r\nno-ip\r\ndyndns\r\n://\r\n:411\r\n:1411\r\n";

// Made-up words of two to four syllables, some capitalised, one per CR LF line,
// filling the list's 8,191 bytes.
std::string full_list() {
    static const char* const syllables[] = {"ka", "zu", "vor", "mi", "tel", "qua", "rix", "do", "fen",
                                            "gly", "pho", "sna", "wek", "jo", "bri", "xan", "lum", "tro"};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> syllable(0, std::size(syllables) - 1);
    std::uniform_int_distribution<int> count(2, 4);
    std::string list;
    while (list.size() < hw::kWordListCapacity - 1) {
        std::string word;
        for (int n = count(random); n > 0; --n) word += syllables[syllable(random)];
        if (random() % 5 == 0) word[0] = static_cast<char>(word[0] - 0x20);
        list += word + "\r\n";
    }
    list.resize(hw::kWordListCapacity - 1);
    return list;
}

// A chat line of 1,000 bytes before its '|'.
std::string chat_line() {
    const std::string talk =
        " well I think we should meet up later today and talk about the new release plans, "
        "the build is green again and the tests are fast, so maybe we can ship it on Friday.";
    std::string line = "<alice>";
    while (line.size() < 1000) line += talk;
    line.resize(1000);
    return line + "|";
}

void run_reference(benchmark::State& state, const std::string& list) {
    const std::string line = chat_line();
    if (hw::word_list_match_reference(line, list)) state.SkipWithError("the line holds a listed word");
    for (auto _ : state) benchmark::DoNotOptimize(hw::word_list_match_reference(line, list));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void run_cache(benchmark::State& state, const std::string& words) {
    const std::string line = chat_line();
    hw::FixedText<hw::kWordListCapacity> list;
    list.assign(words);
    hw::WordListCache cache;
    if (cache.matches(list, line)) state.SkipWithError("the line holds a listed word");
    for (auto _ : state) benchmark::DoNotOptimize(cache.matches(list, line));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_ReferenceDefaultList(benchmark::State& state) { run_reference(state, kDefaultList); }
void BM_CacheDefaultList(benchmark::State& state) { run_cache(state, kDefaultList); }
void BM_ReferenceFullList(benchmark::State& state) { run_reference(state, full_list()); }
void BM_CacheFullList(benchmark::State& state) { run_cache(state, full_list()); }

void BM_CompileFullList(benchmark::State& state) {
    const std::string list = full_list();
    for (auto _ : state) {
        hw::CompiledWordList compiled(list);
        benchmark::DoNotOptimize(&compiled);
    }
}

BENCHMARK(BM_ReferenceDefaultList);
BENCHMARK(BM_CacheDefaultList);
BENCHMARK(BM_ReferenceFullList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheFullList);
BENCHMARK(BM_CompileFullList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
