#include "adc/identity.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "adc/base32.h"

namespace hw::adc {
namespace {

// A view over the caller's characters without a copy, so the text must outlive it.
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Two digits make one byte: "32" gives 0x32, and 48 digits give the 24 bytes of a digest. A last
// odd digit would be dropped.
std::vector<unsigned char> from_hex(std::string_view hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
    }
    return bytes;
}

struct Base32Case {
    std::string_view bytes;
    std::string_view text;
};

// RFC 4648, section 10, without the padding ADC leaves out.
const Base32Case kRfcVectors[] = {
    {"", ""},
    {"f", "MY"},
    {"fo", "MZXQ"},
    {"foo", "MZXW6"},
    {"foob", "MZXW6YQ"},
    {"fooba", "MZXW6YTB"},
    {"foobar", "MZXW6YTBOI"},
};

TEST(AdcBase32, MatchesThePublishedVectorsBothWays) {
    for (const Base32Case& c : kRfcVectors) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(base32_encode(bytes_of(c.bytes)), c.text);
        const auto decoded = base32_decode(c.text);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
}

TEST(AdcBase32, RefusesTextNoEncodingGives) {
    // One character carries 5 bits, too few for a byte; three or six characters are lengths that
    // whole bytes never encode to. The others fail on lower case, on the digit 1, which is outside
    // the alphabet, and on padding.
    for (std::string_view bad : {"M", "MZX", "MZXW6Y", "my", "MZ1Q", "MZ=Q", "MZXW6YTBO="}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(base32_decode(bad).has_value());
    }
}

struct TigerCase {
    std::string_view message;
    std::string_view digest_hex;
};

// The Tiger authors' published test vectors (192-bit digests).
const TigerCase kTigerVectors[] = {
    {"", "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3"},
    {"abc", "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93"},
    {"Tiger", "DD00230799F5009FEC6DEBC838BB6A27DF2B9D6F110C7937"},
    // A whole block, so the padding takes a block of its own.
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-",
     "F71C8583902AFB879EDFE610F82C0D4786A3A534504486B5"},
};

TEST(AdcTiger, MatchesThePublishedVectors) {
    for (const TigerCase& c : kTigerVectors) {
        SCOPED_TRACE(std::string(c.message));
        const TigerDigest digest = tiger(bytes_of(c.message));
        EXPECT_EQ(std::vector<unsigned char>(digest.begin(), digest.end()), from_hex(c.digest_hex));
    }
}

TEST(AdcTiger, MatchesThePublishedVectorOfAMillionLetters) {
    const std::string million(1000000, 'a');
    const TigerDigest digest = tiger(bytes_of(million));
    EXPECT_EQ(std::vector<unsigned char>(digest.begin(), digest.end()),
              from_hex("6DB0E2729CBEAD93D715C6A7D36302E9B3CEE0D2BC314B41"));
}

TEST(AdcIdentity, TheClientIdIsTheTigerHashOfThePrivateId) {
    const ClientIdentity identity = ClientIdentity::random();
    const std::string pid = identity.pid_text();
    ASSERT_EQ(pid.size(), 39u);  // 192 bits in Base32
    const auto pid_bytes = base32_decode(pid);
    ASSERT_TRUE(pid_bytes.has_value());
    // The hash covers the 24 decoded bytes, not the 39 characters of text.
    EXPECT_EQ(identity.cid_text(), base32_encode(tiger(*pid_bytes)));
    EXPECT_NE(identity.cid_text(), pid);
}

TEST(AdcIdentity, EachConnectionDrawsItsOwnPrivateId) {
    EXPECT_NE(ClientIdentity::random().pid_text(), ClientIdentity::random().pid_text());
}

TEST(AdcIdentity, ThePasswordAnswerHashesThePasswordThenTheChallenge) {
    // "ab" then the challenge byte "c" is hashed as "abc".
    const std::vector<unsigned char> challenge{'c'};
    EXPECT_EQ(password_answer("ab", challenge), base32_encode(from_hex(kTigerVectors[1].digest_hex)));
    // With an empty password the challenge alone is hashed.
    EXPECT_EQ(password_answer("", bytes_of("Tiger")), base32_encode(from_hex(kTigerVectors[2].digest_hex)));
}

}  // namespace
}  // namespace hw::adc
