// Control messages: a request survives the trip, and anything else gets a
// message, never a crash.

#include "control/request_json.h"

#include <gtest/gtest.h>

#include "core/records.h"

namespace hw {
namespace {

// The request goes through request_to_json and request_from_json and is then compared field by
// field, so a new field needs both a value and a check here: one that is not compared could get
// lost without a failure.
TEST(RequestJson, RequestsSurviveTheTrip) {
    Request sent;
    sent.kind = RequestKind::HubsSet;
    sent.hub = "Main";
    sent.change.address = "nmdcs://hub.example:411/?kp=SHA256/ABC";
    sent.change.alias = "Lobby";
    sent.change.nick = "bøt";
    // Empty text is a value, in contrast to prefix_text, which stays unset; the trip has to keep
    // the two apart.
    sent.change.password = "";
    sent.change.encoding = "utf-8";
    // Setting and clearing name different flags, so a mix-up of the two fields would show.
    sent.change.set_flags = hub_flag::kGet;
    sent.change.clear_flags = hub_flag::kChecked;
    sent.list = WordListKind::ForbiddenWords;
    sent.word = "w";
    // The line break has to travel escaped, as a backslash and an 'n', or it would split the
    // message in two.
    sent.text = "line\none";
    sent.json = true;
    sent.with_passwords = true;
    Request got;
    // An empty return means success; ASSERT stops here because the comparisons below mean nothing
    // after a failed parse.
    ASSERT_EQ(request_from_json(request_to_json(sent), got), "");
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.hub, sent.hub);
    EXPECT_EQ(got.change.address, sent.change.address);
    EXPECT_EQ(got.change.alias, sent.change.alias);
    EXPECT_EQ(got.change.nick, sent.change.nick);
    EXPECT_EQ(got.change.password, sent.change.password);
    // A field that was never set must come back unset, not as empty text.
    EXPECT_FALSE(got.change.prefix_text.has_value());
    EXPECT_EQ(got.change.encoding, sent.change.encoding);
    EXPECT_EQ(got.change.set_flags, sent.change.set_flags);
    EXPECT_EQ(got.change.clear_flags, sent.change.clear_flags);
    EXPECT_EQ(got.list, sent.list);
    EXPECT_EQ(got.word, sent.word);
    EXPECT_EQ(got.text, sent.text);
    EXPECT_TRUE(got.json);
    EXPECT_TRUE(got.with_passwords);
    EXPECT_EQ(request_to_json(sent).find('\n'), std::string::npos);  // one line on the wire
}

// Problems are compared whole, so the JSON library's own wording of a parse error counts too. The
// sizes sit at the limits: two halves of kMaxRequestBytes brackets just pass the size check and
// fail on depth, while one byte more than the limit is refused for its size.
TEST(RequestJson, MalformedRequestsAreRefusedWithAReason) {
    const struct {
        std::string json;
        // Empty where the request is accepted: an object around 255 arrays is 256 levels deep and
        // passes, around 256 arrays it is 257 and is refused.
        const char* problem;
    } cases[] = {
        {"",
         "the message is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
         "unexpected end of input; "
         "expected '[', '{', or a literal"},
        {"{",
         "the message is not valid JSON: parse error at line 1, column 2: syntax error while parsing object "
         "key - unexpected end of "
         "input; expected string literal"},
        {"[1,2]", "the message is an array, not a JSON object"},
        {"null", "the message is null, not a JSON object"},
        {"1e400", "the message is not valid JSON: number overflow parsing '1e400'"},
        {"\"x\"", "the message is a string, not a JSON object"},
        {std::string(257, '[') + std::string(257, ']'), "the message nests values deeper than 256 levels"},
        {"{\"a\":" + std::string(256, '[') + std::string(256, ']') + "}",
         "the message nests values deeper than 256 levels"},
        {"{\"command\":\"status\",\"a\":" + std::string(255, '[') + std::string(255, ']') + "}", ""},
        // The largest request, all brackets: refused without building the tree.
        {std::string(kMaxRequestBytes / 2, '[') + std::string(kMaxRequestBytes / 2, ']'),
         "the message nests values deeper than 256 levels"},
        {"{}", "unknown command ''"},
        {R"({"command":"format disk"})", "unknown command 'format disk'"},
        {R"({"command":7})", "the request's field 'command' has the wrong type"},
        {R"({"command":"hubs add","hub":["a"]})", "the request's field 'hub' has the wrong type"},
        {R"({"command":"hubs set","set_flags":"all"})", "the request's field 'set_flags' has the wrong type"},
        {R"({"command":"hubs set","clear_flags":65555555555555555555555555554})",
         "the request's field 'clear_flags' has the wrong type"},
        {R"({"command":"hubs set","set_flags":4294967296})",
         "the request's field 'set_flags' has the wrong type"},
        {R"({"command":"hubs set","set_flags":-1})", "the request's field 'set_flags' has the wrong type"},
        {R"({"command":"hubs set","set_flags":1.5})", "the request's field 'set_flags' has the wrong type"},
        {R"({"command":"word add","list":"other"})", "the request's field 'list' must be ignore or forbid"},
        {R"({"command":"status","json":"yes"})", "the request's field 'json' has the wrong type"},
        {std::string(kMaxRequestBytes + 1, ' '), "the request is larger than 4194304 bytes"},
    };
    for (const auto& c : cases) {
        // A new request for each case, so nothing read from one input carries over to the next.
        Request request;
        // Only the first 60 bytes are printed on a failure, as some inputs are megabytes long.
        EXPECT_EQ(request_from_json(c.json, request), c.problem) << c.json.substr(0, 60);
    }
}

TEST(RequestJson, RepliesSurviveTheTrip) {
    // Both texts hold a line break, which must come back unchanged.
    const Reply sent{2, "out\ntext", "problem\n"};
    Reply got;
    ASSERT_EQ(reply_from_json(reply_to_json(sent), got), "");
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, sent.out);
    EXPECT_EQ(got.err, sent.err);
    // Here any problem text will do, as only the refusal matters. It comes last because it reuses
    // got, whose fields are already checked.
    EXPECT_NE(reply_from_json("nonsense", got), "");
}

}  // namespace
}  // namespace hw
