#include "relay/message_format.h"

namespace hw {
namespace {

// True when the bytes at format[at] read `name` with bit 5 set in each.
bool folded_name_is(std::string_view format, std::size_t at, std::string_view name) {
    if (format.size() - at < name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if ((format[at + k] | 0x20) != name[k]) return false;
    }
    return true;
}

struct KeywordName {
    std::string_view leading_bytes;
    FormatKeyword keyword;
};

// In the order they are compared.
constexpr KeywordName kKeywordNames[] = {
    {"hali", FormatKeyword::HubAlias}, {"hnam", FormatKeyword::HubName},
    {"hadd", FormatKeyword::HubAddress}, {"myni", FormatKeyword::MyNick},
    {"nick", FormatKeyword::Nick},       {"ms", FormatKeyword::Message},
};

}  // namespace

FormatKeyword keyword_named_at(std::string_view format, std::size_t name_start) {
    if (name_start > format.size()) return FormatKeyword::None;
    for (const KeywordName& name : kKeywordNames) {
        if (folded_name_is(format, name_start, name.leading_bytes)) return name.keyword;
    }
    return FormatKeyword::None;
}

}  // namespace hw
