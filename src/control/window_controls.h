#pragma once
// What both windows' text controls take and what their "?" box says: the
// limits follow what the settings hold.

#include <cstddef>

#include "core/records.h"

namespace hw::window_controls {

inline constexpr int kAddressLimit = 255;
inline constexpr int kNickLimit = 49;
inline constexpr int kPasswordLimit = 49;
inline constexpr int kPrefixTextLimit = 99;
inline constexpr int kAliasLimit = 99;
inline constexpr int kMessageFormatLimit = 255;
inline constexpr std::size_t kWordListLimit = kWordListCapacity - 1;

// The help box of the "?" button, in ASCII.
inline constexpr char kMessageFormatHelpCaption[] = "Message format";
inline constexpr char kMessageFormatHelpText[] =
    "Message format can have one of the following keywords:\r\n\r\n"
    "%[halias]\t\t-\thub alias\r\n"
    "%[hname]\t\t-\thub name\r\n"
    "%[haddr]\t\t-\thub address\r\n"
    "%[nick]\t\t-\tsender nickname\r\n"
    "%[mynick]\t\t-\thubweaver's nickname\r\n"
    "%[msg]\t\t-\tmessage\r\n";

}  // namespace hw::window_controls
