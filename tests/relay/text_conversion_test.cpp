/*
 * Checks TextConversion, which turns text from one hub encoding into another and puts '?' where a
 * character is broken or has no place in the target. Known samples go through convert, and ASCII
 * is tried between each pair that hub_encodings lists. Further tests cover the form of convert
 * that writes into a fixed buffer, and windows1252_byte, which gives the single Windows-1252 byte
 * that stands for a character.
 */
#include "relay/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace hw {
namespace {

using E = HubEncoding;

// Comparing hex text keeps a failure readable when the bytes are not valid in the terminal's
// encoding: the two bytes C3 A9 become "C3 A9".
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (char byte : bytes) {
        // Plain char may be signed; E4 would then be -28, and the shift would give a negative
        // index into kDigits.
        const auto value = static_cast<unsigned char>(byte);
        if (!text.empty()) text += ' ';
        text += kDigits[value >> 4];
        text += kDigits[value & 0xF];
    }
    return text;
}

struct SampleLine {
    const char* name;
    E from;
    E to;
    std::string text;
    std::string converted;
};

TEST(TextConversion, SampleLines) {
    const SampleLine cases[] = {
        {"accents and the euro sign, UTF-8 to Windows-1252", E::Utf8, E::Windows1252, "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC",
         "\xE4\xF6\xFC \x80"},
        {"accents and the euro sign, Windows-1252 to UTF-8", E::Windows1252, E::Utf8, "caf\xE9 \x80",
         "caf\xC3\xA9 \xE2\x82\xAC"},
        {"Cyrillic, UTF-8 to Windows-1251", E::Utf8, E::Windows1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
         "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"Cyrillic, Windows-1251 to KOI8-R", E::Windows1251, E::Koi8R, "\xCF\xF0\xE8\xE2\xE5\xF2",
         "\xF0\xD2\xC9\xD7\xC5\xD4"},
        {"Cyrillic, KOI8-R to UTF-8", E::Koi8R, E::Utf8, "\xF0\xD2\xC9\xD7\xC5\xD4",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"Central European, Windows-1250 to ISO-8859-2", E::Windows1250, E::Iso8859_2, "\xA3\xF3\x64\x9F",
         "\xA3\xF3\x64\xBC"},
        {"Cyrillic that Windows-1252 cannot hold", E::Utf8, E::Windows1252, "<\xD0\x98\xD0\xB2> hi \xD0\xAF", "<?" "?> hi ?"},
        {"the euro sign that ISO-8859-2 cannot hold", E::Utf8, E::Iso8859_2, "5 \xE2\x82\xAC", "5 ?"},
        {"a lead byte without its continuation", E::Utf8, E::Windows1252, "a\xC3" "b", "a?b"},
        {"a cut euro sign in the middle", E::Utf8, E::Windows1252, "\xE2\x82 x", "? x"},
        {"a cut sequence at the end", E::Utf8, E::Windows1252, "x\xE2\x82", "x?"},
        {"stray continuation bytes, one each", E::Utf8, E::Windows1252, "\x80\x80!", "?" "?!"},
        {"bytes UTF-8 never uses", E::Utf8, E::Windows1251, "\xFF\xFE ok", "?? ok"},
        {"a byte Windows-1252 leaves unassigned", E::Windows1252, E::Utf8, "a\x81" "b", "a?b"},
        {"a long line keeps going after each fault",
         E::Utf8, E::Windows1252, std::string(600, 'a') + "\xC3" + std::string(600, 'b') + "\xE2\x82\xAC",
         std::string(600, 'a') + "?" + std::string(600, 'b') + "\x80"},
        {"ASCII and the protocol's bytes pass unchanged", E::Koi8R, E::Utf8, "<nick> a|b$c", "<nick> a|b$c"},
        {"equal single-byte encodings copy", E::Windows1251, E::Windows1251, "\xFF\x98", "\xFF\x98"},
        {"UTF-8 to UTF-8 mends broken sequences", E::Utf8, E::Utf8, "\xFF\xC3\xA9\xC3", "?\xC3\xA9?"},
    };
    // One const object serves all the cases, so a line with broken bytes must not affect the
    // conversions after it.
    const TextConversion conversion;
    for (const SampleLine& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(conversion.convert(c.from, c.to, c.text)), hex(c.converted));
    }
}

// ASCII text is copied without a converter; the converters agree that ASCII
// is the same in every encoding a hub may speak (a text with one character
// beyond ASCII goes through them).
TEST(TextConversion, AsciiIsTheSameInEveryEncoding) {
    std::string ascii;
    // The text starts with a zero byte, so it also shows that the length is what counts and not a
    // terminator.
    for (int byte = 0; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
    const TextConversion conversion;
    for (const EncodingInfo& from : hub_encodings()) {
        for (const EncodingInfo& to : hub_encodings()) {
            SCOPED_TRACE(std::string(from.name) + " to " + std::string(to.name));
            EXPECT_EQ(hex(conversion.convert(from.encoding, to.encoding, ascii)), hex(ascii));
            // An accented e in UTF-8; in the single-byte encodings the byte E9 stands for a letter
            // that depends on the encoding.
            const std::string beyond = from.encoding == E::Utf8 ? "\xC3\xA9" : "\xE9";
            const std::string converted = conversion.convert(from.encoding, to.encoding, ascii + beyond);
            // What follows the 128 ASCII bytes differs from pair to pair, so just this part is
            // compared.
            EXPECT_EQ(hex(converted.substr(0, ascii.size())), hex(ascii));
        }
    }
}

TEST(TextConversion, ACutResultEndsAtAWholeCharacter) {
    const TextConversion conversion;
    char out[5];
    // "äöü" in UTF-8 takes six bytes: only two whole characters fit in five.
    EXPECT_EQ(conversion.convert(E::Windows1252, E::Utf8, "\xE4\xF6\xFC", out), 4u);
    // The buffer is not initialised, and its fifth byte is no part of the result, so only the four
    // reported bytes are read.
    EXPECT_EQ(hex(std::string_view(out, 4)), "C3 A4 C3 B6");
    // Here each character takes one byte, so the cut text fills all five.
    EXPECT_EQ(conversion.convert(E::Utf8, E::Windows1252, "abcdefgh", out), 5u);
}

TEST(TextConversion, TheWindows1252ByteOfACharacter) {
    const TextConversion conversion;
    // The byte is read in its own encoding first: CF is a Cyrillic letter in Windows-1251 and
    // gives '?', although Windows-1252 has a letter at CF too. A lone lead byte also gives '?'.
    const struct {
        E encoding;
        std::string character;
        unsigned char byte;
    } cases[] = {
        {E::Windows1252, "\x80", 0x80},   {E::Utf8, "\xE2\x82\xAC", 0x80}, {E::Utf8, "a", 'a'},
        {E::Utf8, "\xD0\xAF", '?'},       {E::Windows1251, "\xCF", '?'},    {E::Windows1250, "\xF3", 0xF3},
        {E::Koi8R, "A", 'A'},             {E::Utf8, "\xC3", '?'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.character));
        EXPECT_EQ(conversion.windows1252_byte(c.encoding, c.character), c.byte);
    }
}

}  // namespace
}  // namespace hw
