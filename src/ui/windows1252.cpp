/*
 * Turns Windows-1252 bytes into Qt text and back through one table of 256 characters, filled from
 * the console's own codec. Decoding looks a byte up in the table and encoding searches the same
 * table for the character, so the two directions agree. The line forms build on the plain ones and
 * change line ends.
 */
#include "ui/windows1252.h"

#include <array>
#include <cstdint>

#include <QList>

#include "console/text_codec.h"

namespace hw::ui {
namespace {

// The character of every byte value, as the console's codec decodes it.
const std::array<char16_t, 256>& characters() {
    // Filled on the first call and kept; the language runs this initialiser once even if threads
    // race to it.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> chars{};
        for (int byte = 0; byte < 256; ++byte) {
            const char one[1] = {static_cast<char>(byte)};
            chars[static_cast<std::size_t>(byte)] =
                QString::fromStdString(windows1252_to_utf8(std::string_view(one, 1))).at(0).unicode();
        }
        return chars;
    }();
    return table;
}

char byte_of(char32_t code) {
    const auto& chars = characters();
    for (std::size_t byte = 0; byte < chars.size(); ++byte)
        if (chars[byte] == code) return static_cast<char>(byte);
    return '?';
}

}  // namespace

QString text_from_bytes(std::string_view bytes) {
    const auto& chars = characters();
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char byte : bytes) text.append(QChar(chars[static_cast<unsigned char>(byte)]));
    return text;
}

std::string bytes_from_text(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (char32_t code : text.toUcs4()) {
        // Here byte and code point are equal, so the search is skipped. The euro sign, U+20AC, is
        // outside both ranges and is found at byte 0x80.
        const bool same_value = code < 0x80 || (code >= 0xA0 && code <= 0xFF);
        bytes.push_back(same_value ? static_cast<char>(code) : byte_of(code));
    }
    return bytes;
}

QString lines_from_bytes(std::string_view bytes) {
    QString text = text_from_bytes(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string bytes_from_lines(const QString& text) {
    std::string bytes;
    for (char byte : bytes_from_text(text)) {
        if (byte == '\n') bytes.push_back('\r');
        bytes.push_back(byte);
    }
    return bytes;
}

std::size_t line_bytes_length(QStringView text) {
    std::size_t length = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        // A surrogate pair is one code point, which becomes one "?", so both halves count as one
        // byte.
        if (c.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) ++k;
        length += c == u'\n' ? 2 : 1;
    }
    return length;
}

}  // namespace hw::ui
