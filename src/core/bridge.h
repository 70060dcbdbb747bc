#pragma once
// What the protocol handler, the chat intake and the hub workers work with: the
// global state and the services around it. Built once by the entry point (or a
// test) and passed by reference; nothing here is global.

namespace hw {

struct GlobalState;
class WindowOperations;
class DayLogs;
class WordListCache;
class TextConversion;
class AdcIdentities;
namespace platform {
class Clock;
}

struct Bridge {
    GlobalState& state;
    WindowOperations& window;
    const platform::Clock& clock;
    DayLogs& logs;
    WordListCache& word_lists;
    const TextConversion& conversion;
    // Where each hub record's ADC identity is kept; none: a new one for every connection.
    AdcIdentities* adc_identities = nullptr;
};

}  // namespace hw
