#include "QtText.h"

#include "storage/Cp1252.h"

namespace korvix {

QString fromGameText(std::string_view text)
{
    const std::u16string wide = cp1252::toUtf16(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string toGameText(const QString& text)
{
    return cp1252::fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString visibleReply(std::string_view reply)
{
    constexpr std::string_view kOutOfBand = "\xFF\xFF\xFF\xFF";
    if (reply.starts_with(kOutOfBand)) {
        reply.remove_prefix(kOutOfBand.size());
        // Removed only directly after the header; a "print" line in a text without one is kept.
        constexpr std::string_view kPrintLine = "print\n";
        if (reply.starts_with(kPrintLine))
            reply.remove_prefix(kPrintLine.size());
    }
    std::string shown;
    for (char c : reply) {
        // Unsigned, so that bytes from 0x80 up, such as umlauts, pass the range test and the shift
        // below gives a valid index.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n' || b == '\t' || (b >= 0x20 && b != 0x7F && b != 0xFF)) {
            shown += c;
        } else {
            // Byte 0x1B becomes <1B>, and a carriage return <0D>.
            static const char* digits = "0123456789ABCDEF";
            shown += '<';
            shown += digits[b >> 4];
            shown += digits[b & 15];
            shown += '>';
        }
    }
    return fromGameText(shown);
}

QString withoutMnemonic(const QString& caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            ++i;
            if (i == caption.size())
                break;
        }
        plain += caption[i];
    }
    return plain;
}

} // namespace korvix
