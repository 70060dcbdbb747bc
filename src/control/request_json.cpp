/*
 * Turns requests and replies into one-line JSON objects and back. Going out, request_object builds
 * the tree that request_to_json sends and request_is_utf8 tests. Coming in, request_from_json and
 * reply_from_json share parse, which limits the nesting and insists on an object, then read the
 * fields through take, where an absent field keeps the value it had and the first wrong one ends
 * the reading. Errors travel as text in a problem string that stays empty on success.
 */
#include "control/request_json.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <nlohmann/json.hpp>

namespace hw {
namespace {

using nlohmann::json;

// The position is the numeric value of the RequestKind: "hubs list" stands for 0 and "stop" for
// 17. Both directions convert by index, so the order must follow the enum; the assertion below
// compares only the count.
constexpr std::array<std::string_view, 18> kKindNames = {
    "hubs list",   "hubs add",    "hubs set", "hubs remove", "hubs connect", "hubs disconnect",
    "options get", "options set", "word add", "word remove", "word list",    "export",
    "import",      "status",      "say",      "raw",         "tail",         "stop",
};
static_assert(kKindNames.size() == static_cast<std::size_t>(RequestKind::Stop) + 1);

// Leaves the key out when there is no value, so "not given" and "given as empty" stay different:
// an empty alias travels as "" and arrives as a set value.
void put_optional(json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

// Reads a field of the expected type when present; says which field is wrong.
template <class T>
bool take(const json& object, const char* key, T& into, std::string& problem) {
    const auto found = object.find(key);
    if (found == object.end()) return true;
    try {
        // The library would convert 1.5 to 1 without complaint, hence the check before get.
        // Unsigned is asked first because is_number_integer holds for unsigned values too. bool
        // counts as integral in C++ but needs no range check, as get refuses a number for it.
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // Only a whole number the field can hold: a larger one, or one written
            // as a fraction or with an exponent, is refused rather than cut.
            const bool fits = found->is_number_unsigned()  ? std::in_range<T>(found->template get<std::uint64_t>())
                              : found->is_number_integer() ? std::in_range<T>(found->template get<std::int64_t>())
                                                           : false;
            // Thrown only to reach the catch below, so a bad range and a bad type give the same
            // message; this text is never shown.
            if (!fits) throw json::type_error::create(302, "not a whole number the field can hold", nullptr);
        }
        into = found->get<T>();
        return true;
    } catch (const json::exception&) {
        problem = std::string("the request's field '") + key + "' has the wrong type";
        return false;
    }
}

// Fills a local first, so the optional gets a value only after a successful read. A JSON null
// counts as present and is refused, not taken as absent.
bool take_optional(const json& object, const char* key, std::optional<std::string>& into,
                   std::string& problem) {
    if (!object.contains(key)) return true;
    std::string value;
    if (!take(object, key, value, problem)) return false;
    into = std::move(value);
    return true;
}

// What the library says is wrong, without its "[json.exception.KIND.N] " label.
std::string reason_of(const json::exception& error) {
    const std::string_view what = error.what();
    const std::size_t label_end = what.find("] ");
    return std::string(label_end == std::string_view::npos ? what : what.substr(label_end + 2));
}

// The caller must look at problem before using the result, which on failure may be null,
// incomplete or not an object.
json parse(std::string_view text, std::string& problem) {
    // A value nested deeper than this is dropped as it is read, so a request of
    // brackets cannot build a tree many times its own size.
    bool too_deep = false;
    const json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t event, json&) {
        const bool opens =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        // The outermost value has depth 0, so 256 levels use depths 0 to 255 and the first refused
        // opening has depth 256. From then on each event is refused, but the text is still read to
        // its end.
        if (opens && depth >= static_cast<int>(kMaxRequestNesting)) too_deep = true;
        return !too_deep;
    };
    json parsed;
    try {
        parsed = json::parse(text, limit_depth);
    } catch (const json::exception& error) {
        problem = "the message is not valid JSON: " + reason_of(error);
        return parsed;
    }
    // Depth is asked first because a tree cut short says nothing reliable about the message's
    // type.
    if (too_deep)
        problem = "the message nests values deeper than " + std::to_string(kMaxRequestNesting) + " levels";
    else if (!parsed.is_object())
        problem = "the message is " +
                  std::string(parsed.is_array()  ? "an "
                              : parsed.is_null() ? ""
                                                 : "a ") +
                  parsed.type_name() + ", not a JSON object";
    return parsed;
}

json request_object(const Request& r) {
    json object = {{"command", kKindNames[static_cast<std::size_t>(r.kind)]}};
    if (!r.hub.empty()) object["hub"] = r.hub;
    put_optional(object, "address", r.change.address);
    put_optional(object, "alias", r.change.alias);
    put_optional(object, "nick", r.change.nick);
    put_optional(object, "password", r.change.password);
    put_optional(object, "prefix_text", r.change.prefix_text);
    put_optional(object, "encoding", r.change.encoding);
    if (r.change.set_flags != 0) object["set_flags"] = r.change.set_flags;
    if (r.change.clear_flags != 0) object["clear_flags"] = r.change.clear_flags;
    if (!r.option.empty()) object["option"] = r.option;
    if (r.list == WordListKind::ForbiddenWords) object["list"] = "forbid";
    if (!r.word.empty()) object["word"] = r.word;
    if (!r.text.empty()) object["text"] = r.text;
    if (r.json) object["json"] = true;
    if (r.with_passwords) object["with_passwords"] = true;
    if (r.replace) object["replace"] = true;
    return object;
}

}  // namespace

// Indent -1 keeps the dump on one line, and line breaks inside texts are escaped. The replace
// handler puts U+FFFD for invalid UTF-8 where the default would throw.
std::string request_to_json(const Request& r) {
    return request_object(r).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool request_is_utf8(const Request& r) {
    try {
        (void)request_object(r).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

std::string request_from_json(std::string_view text, Request& r) {
    if (text.size() > kMaxRequestBytes)
        return "the request is larger than " + std::to_string(kMaxRequestBytes) + " bytes";
    std::string problem;
    const json object = parse(text, problem);
    if (!problem.empty()) return problem;
    std::string command;
    if (!take(object, "command", command, problem)) return problem;
    // A missing command leaves the name empty, which matches no entry and is refused as unknown.
    std::size_t kind = 0;
    while (kind < kKindNames.size() && kKindNames[kind] != command) ++kind;
    if (kind == kKindNames.size()) return "unknown command '" + command + "'";
    // Nothing of an earlier request may survive, since absent fields are not written. Up to here a
    // refusal leaves r untouched; after it r may be partly filled.
    r = Request{};
    r.kind = static_cast<RequestKind>(kind);
    // request_object sends the list only for forbidden words, so an absent field must mean ignore.
    std::string list = "ignore";
    const bool ok =
        take(object, "hub", r.hub, problem) && take_optional(object, "address", r.change.address, problem) &&
        take_optional(object, "alias", r.change.alias, problem) &&
        take_optional(object, "nick", r.change.nick, problem) &&
        take_optional(object, "password", r.change.password, problem) &&
        take_optional(object, "prefix_text", r.change.prefix_text, problem) &&
        take_optional(object, "encoding", r.change.encoding, problem) &&
        take(object, "set_flags", r.change.set_flags, problem) &&
        take(object, "clear_flags", r.change.clear_flags, problem) &&
        take(object, "option", r.option, problem) && take(object, "list", list, problem) &&
        take(object, "word", r.word, problem) && take(object, "text", r.text, problem) &&
        take(object, "json", r.json, problem) && take(object, "with_passwords", r.with_passwords, problem) &&
        take(object, "replace", r.replace, problem);
    if (!ok) return problem;
    if (list != "ignore" && list != "forbid") return "the request's field 'list' must be ignore or forbid";
    r.list = list == "forbid" ? WordListKind::ForbiddenWords : WordListKind::IgnoredNicks;
    return {};
}

std::string reply_to_json(const Reply& reply) {
    const json object = {{"status", reply.status}, {"out", reply.out}, {"err", reply.err}};
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string reply_from_json(std::string_view text, Reply& reply) {
    std::string problem;
    const json object = parse(text, problem);
    if (!problem.empty()) return problem;
    // The reply is not reset first: an absent field keeps the caller's value, and a failure at
    // "err" leaves status and out already replaced.
    if (!take(object, "status", reply.status, problem) || !take(object, "out", reply.out, problem) ||
        !take(object, "err", reply.err, problem))
        return problem;
    return {};
}

}  // namespace hw
