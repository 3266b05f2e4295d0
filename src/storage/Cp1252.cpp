/*
 * Converts text between Windows-1252 bytes, UTF-8 and UTF-16, one character at a time and with no
 * state kept between calls. UTF-8 input is decoded by nextUtf8() and a Windows-1252 byte is chosen
 * by encodeUnit(), while both directions of the code page read the one table kHigh, so a change to
 * these reaches several public functions at once. Most conversions replace what they cannot
 * express and go on; fromUtf8Exact() runs the same two steps but stops at the first character that
 * would be lost.
 */
#include "Cp1252.h"

#include <array>
#include <cstdint>

namespace korvix::cp1252 {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes, which map to the C1 control
// with the same number (as Windows' own conversion does), so every byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside 0x80..0x9F a Windows-1252 byte has the same number as its code point, so 0xE4 gives
// U+00E4 without a lookup, while 0x80 takes kHigh[0] and gives U+20AC.
char16_t decodeByte(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
        return kHigh[b - 0x80];
    return b;
}

// The reverse of decodeByte(), with '?' for whatever has no byte. The first test also keeps c == 0
// away from the loop, where 0 marks an unassigned entry.
char encodeUnit(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        // An unassigned slot accepts only the control with its own number: U+0081 gives byte 0x81,
        // but U+0080 gives '?', because byte 0x80 belongs to U+20AC.
        if (kHigh[i] == 0 ? c == 0x80 + i : kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Writes c in the shortest form, for example U+20AC as E2 82 AC. It does not check for surrogates
// or values above U+10FFFF; callers have to replace those first, as utf16ToUtf8() does.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at i and advances i; malformed input gives U+FFFD and skips one byte.
char32_t nextUtf8(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    // The smallest value that needs this sequence length; a smaller result is an overlong form and
    // is refused below.
    char32_t min = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The sequence needs bytes i to i + extra, so a text that ends too early is caught before the
    // loop reads past it.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
        // possible start: C3 41 gives U+FFFD and then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
        // 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    i += extra + 1;
    // Here the sequence had the right shape and is consumed whole, so an encoded surrogate such as
    // ED A0 80 gives one U+FFFD for its three bytes, unlike the one-byte skips above.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    return c;
}

} // namespace

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text)
        out += decodeByte(static_cast<unsigned char>(ch));
    return out;
}

std::string fromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // A full pair gives a single '?'. An unpaired surrogate falls through to encodeUnit() and
        // becomes '?' as well.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i; // a character outside the BMP is never in Windows-1252
            out += '?';
            continue;
        }
        out += encodeUnit(u);
    }
    return out;
}

std::string toUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        appendUtf8(out, decodeByte(static_cast<unsigned char>(ch)));
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size())
        out += encodeUnit(nextUtf8(utf8, i));
    return out;
}

std::optional<std::string> fromUtf8Exact(std::string_view utf8, char32_t* refused)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t at = i;
        const char32_t c = nextUtf8(utf8, i);
        const char byte = encodeUnit(c);
        // '?' is also what a character without a byte becomes; only a real '?' may pass.
        const bool malformed = c == 0xFFFD && utf8.substr(at, 3) != "\xEF\xBF\xBD";
        if (malformed || (byte == '?' && c != U'?')) {
            if (refused)
                *refused = malformed ? 0xFFFD : c;
            return std::nullopt;
        }
        out += byte;
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        // A correctly encoded U+FFFD counts as valid; only one that nextUtf8() put in for bad
        // bytes does not.
        if (nextUtf8(text, i) == 0xFFFD && text.substr(at, 3) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = nextUtf8(utf8, i);
        if (c >= 0x10000) {
            // The offset leaves twenty bits to split: U+1F600 becomes 0xF600, whose upper part
            // 0x3D gives D83D and lower part 0x200 gives DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

bool isAscii(std::string_view text)
{
    for (char ch : text) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative
        // and this test would never be true.
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    }
    return true;
}

std::string toUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        const auto b = static_cast<unsigned char>(c);
        // Lower and upper case lie 0x20 apart here. 0xF7 is the division sign and would turn into
        // the multiplication sign 0xD7, so it is left out; ß (0xDF) lies below the range.
        if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
            c = static_cast<char>(b - 0x20);
        else if (b == 0x9A || b == 0x9C || b == 0x9E)
            c = static_cast<char>(b - 0x10);
        else if (b == 0xFF)
            c = static_cast<char>(0x9F);
    }
    return upper;
}

} // namespace korvix::cp1252
