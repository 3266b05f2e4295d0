/*
 * Pins the conversions between Windows-1252, UTF-8 and UTF-16 and the Windows-1252 upper-casing to
 * literal byte strings. fromUtf8 and fromUtf16 are lossy and put "?" where a character has no
 * byte, while fromUtf8Exact gives no text at all and reports the code point that stopped it.
 * isValidUtf8 judges only the encoding, so a properly encoded U+FFFD passes.
 */
#include "storage/Cp1252.h"

#include <gtest/gtest.h>

#include <optional>

using namespace korvix;

namespace {

TEST(Cp1252Test, EveryByteSurvivesTheRoundTrips)
{
    std::string all;
    // The counter is an int because a char could not reach 256. Byte 0 is left out.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(cp1252::fromUtf16(cp1252::toUtf16(all)), all);
    EXPECT_EQ(cp1252::fromUtf8(cp1252::toUtf8(all)), all);
}

TEST(Cp1252Test, KnownCharacters)
{
    struct Case
    {
        std::string cp;
        std::string utf8;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\xFC", "\xC3\xBC"},     // ü
        {"\x80", "\xE2\x82\xAC"}, // €
        {"\x9F", "\xC5\xB8"},     // Ÿ
        {"\x81", "\xC2\x81"},     // unassigned: kept as the C1 control
        {"^1\xC4rger", "^1\xC3\x84rger"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp1252::toUtf8(c.cp), c.utf8);
        EXPECT_EQ(cp1252::fromUtf8(c.utf8), c.cp);
    }
}

TEST(Cp1252Test, UnmappableAndMalformedInputBecomesQuestionMarks)
{
    // One mark stands for the whole character: three bytes go in and a single "?" comes out.
    EXPECT_EQ(cp1252::fromUtf8("\xE4\xB8\xAD"), "?");       // a CJK character
    EXPECT_EQ(cp1252::fromUtf8("\xF0\x9F\x98\x80x"), "?x"); // outside the BMP
    EXPECT_EQ(cp1252::fromUtf8("a\xC3"), "a?");             // cut short
    EXPECT_EQ(cp1252::fromUtf8("\xC0\xAF"), "?");           // overlong
    EXPECT_EQ(cp1252::fromUtf16(u"\xD83D"), "?");           // lone surrogate
    EXPECT_EQ(cp1252::utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
    // 0x1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D, its lower ten 0x200
    // give 0xDE00.
    EXPECT_EQ(cp1252::utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
}

// The command line refuses what the games cannot hold instead of sending "?".
TEST(Cp1252Test, ExactConversionRefusesWhatWouldBeLost)
{
    struct Case
    {
        std::string utf8;
        std::optional<std::string> cp;
        char32_t refused;
    };
    const Case cases[] = {
        {"K\xC3\xB6ln \xE2\x82\xAC?", "K\xF6ln \x80?", 0},
        {"", "", 0},
        {"\xEF\xBF\xBD", std::nullopt, 0xFFFD}, // U+FFFD itself has no byte either
        {"\xE2\x9C\x93", std::nullopt, 0x2713},
        {"a\xF0\x9F\x98\x80", std::nullopt, 0x1F600},
        {"a\xC3", std::nullopt, 0xFFFD},
        {"\xC0\xAF", std::nullopt, 0xFFFD},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a success must leave it at 0 and no earlier refusal shows
        // through.
        char32_t refused = 0;
        EXPECT_EQ(cp1252::fromUtf8Exact(c.utf8, &refused), c.cp) << c.utf8;
        EXPECT_EQ(refused, c.refused) << c.utf8;
    }
    EXPECT_TRUE(cp1252::isValidUtf8("J\xC3\xBCrgen \xEF\xBF\xBD"));
    EXPECT_FALSE(cp1252::isValidUtf8("J\xFCrgen"));
    EXPECT_FALSE(cp1252::isValidUtf8("\xC3"));
}

TEST(Cp1252Test, UpperCaseAsWindowsGivesIt)
{
    struct Case
    {
        std::string text;
        std::string upper;
    };
    // The distance to the capital varies: 0xE4 to 0xC4 is 0x20, 0x9A to 0x8A is 0x10, and 0xFF to
    // 0x9F is 0x60.
    const Case cases[] = {
        {"abc xyz ABC", "ABC XYZ ABC"},
        {"^1fox9", "^1FOX9"},
        {"\xE4\xF6\xFC\xE0\xFE", "\xC4\xD6\xDC\xC0\xDE"}, // äöüàþ
        {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},         // š œ ž ÿ
        {"\xDF\xB5\xF7", "\xDF\xB5\xF7"},                 // ß, µ and ÷ have no capital here
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp1252::toUpper(c.text), c.upper) << c.text;
}

} // namespace
