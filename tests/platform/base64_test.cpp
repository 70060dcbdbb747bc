#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace hw::platform {
namespace {

using namespace std::string_view_literals;

struct Case {
    std::string_view bytes;
    std::string_view encoded;
};

// RFC 4648's vectors (every padding length), the SASL PLAIN answer with its NULs,
// bytes above 0x7F, and an answer longer than one line of MIME's 76 characters,
// which must stay one line.
TEST(Base64, EncodesAsSaslExpects) {
    const Case cases[] = {
        {""sv, ""sv},
        {"f"sv, "Zg=="sv},
        {"fo"sv, "Zm8="sv},
        {"foo"sv, "Zm9v"sv},
        {"foob"sv, "Zm9vYg=="sv},
        {"fooba"sv, "Zm9vYmE="sv},
        {"foobar"sv, "Zm9vYmFy"sv},
        {"bot\0bot\0pw"sv, "Ym90AGJvdABwdw=="sv},
        {"\xFF\xFE\x80\x00"sv, "//6AAA=="sv},
        {"Gr\xC3\xBC\xC3\x9F" "e\0Gr\xC3\xBC\xC3\x9F" "e\0" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"sv,
         "R3LDvMOfZQBHcsO8w59lAGFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYQ=="sv},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64(c.bytes), c.encoded) << "bytes of length " << c.bytes.size();
    }
}

}  // namespace
}  // namespace hw::platform
