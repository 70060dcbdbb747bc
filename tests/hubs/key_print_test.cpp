/*
 * Checks that key_print_text and parse_key_print are each other's inverse for a certificate
 * digest, and which other spellings the parser accepts or turns down.
 */
#include "hubs/key_print.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(KeyPrint, WrittenAsDirectConnectClientsWriteIt) {
    platform::CertificateDigest digest{};
    // 32 bytes are 256 bits; at 5 bits a letter that takes 52 letters, the last one only partly
    // used.
    EXPECT_EQ(key_print_text(digest), "SHA256/" + std::string(52, 'A'));
    digest[0] = 0xFF;
    digest[31] = 0x01;
    const std::string text = key_print_text(digest);
    EXPECT_EQ(text.size(), 7u + 52u);
    // 0xFF and the zero byte after it begin 11111 11100, which is 31 and 28, in base32 "7" and
    // "4".
    EXPECT_TRUE(text.starts_with("SHA256/74"));
    EXPECT_TRUE(text.ends_with("AQ")) << text;  // the last bit, then four bits of zeros
    EXPECT_EQ(parse_key_print(text), digest);
}

TEST(KeyPrint, ReadsWhatAUserMayWrite) {
    platform::CertificateDigest digest{};
    digest[0] = 0xFF;
    digest[31] = 0x01;
    const std::string print = key_print_text(digest);
    std::string lower = print;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        // Cutting 7 characters removes "SHA256/". One letter short leaves 51 * 5 = 255 bits, one
        // too few.
        std::string written;
        bool names_the_digest;
    } cases[] = {
        {"as written", print, true},
        {"lower case", lower, true},
        {"with padding", print + "====", true},
        {"without the scheme", print.substr(7), false},
        {"another hash", "SHA1/" + print.substr(7), false},
        {"one letter short", print.substr(0, print.size() - 1), false},
        {"a letter outside base32", print.substr(0, print.size() - 1) + "1", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_key_print(c.written);
        // A rejected text may give nothing or another digest; has_value() is tested first, as an
        // empty optional must not be read.
        EXPECT_EQ(parsed.has_value() && *parsed == digest, c.names_the_digest);
    }
}

}  // namespace
}  // namespace hw
