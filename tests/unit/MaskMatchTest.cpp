#include "mask/MaskMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace korvix;

namespace {

constexpr std::string_view kAddressMask =
    "*@{[(n;0;255);1-3:09][?.][(n;0;255);1-3:09][?.][(n;0;255);1-3:09][?.][(n;0;255);1-3:09]}[?\\:]"
    "@{[(n;0;65535);1-5:09]}*";

// Whether each mask matches each text as a whole.
struct MatchCase
{
    std::string mask;
    std::string text;
    bool matches;
};

void expectMatches(const std::vector<MatchCase>& cases)
{
    for (const auto& c : cases) {
        MaskCaptures captures;
        EXPECT_EQ(MaskMatch(c.text, c.mask, 1, captures), c.matches)
            << "mask \"" << c.mask << "\" text \"" << c.text << '"';
    }
}

// The result and the captures 1, 2, ... (texts and 1-based positions) of one match from position 1.
struct CaptureCase
{
    std::string mask;
    std::string text;
    bool matches;
    std::vector<std::pair<std::string, int>> captures;
};

void expectCaptures(const std::vector<CaptureCase>& cases)
{
    for (const auto& c : cases) {
        MaskCaptures captures;
        const bool matched = MaskMatch(c.text, c.mask, 1, captures);
        const std::string where = "mask \"" + c.mask + "\" text \"" + c.text + '"';
        EXPECT_EQ(matched, c.matches) << where;
        ASSERT_EQ(captures.count, c.captures.size()) << where;
        for (std::size_t n = 1; n <= c.captures.size(); ++n) {
            EXPECT_EQ(captures.texts[n], c.captures[n - 1].first) << where << " capture " << n;
            EXPECT_EQ(captures.positions[n], c.captures[n - 1].second) << where << " capture " << n;
        }
    }
}

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(MaskAddressTest, FindsTheFirstAddressAndPort)
{
    expectCaptures({
        {std::string(kAddressMask), "bla43.23.55.100:23445blablubb", true, {{"43.23.55.100", 4}, {"23445", 17}}},
        {std::string(kAddressMask), "53.223.12.80:28961", true, {{"53.223.12.80", 1}, {"28961", 14}}},
        // The leading "*" grows one character at a time; "8" at position 3 is followed by "a", not ".",
        // so the first start from which the rest matches is the "3" at position 6.
        {std::string(kAddressMask), "ds8af33.23.100.25:29384dsid93", true, {{"33.23.100.25", 6}, {"29384", 19}}},
        // A six-digit port: the port set takes five digits and the final "*" the sixth.
        {std::string(kAddressMask), "1.2.3.4:123456", true, {{"1.2.3.4", 1}, {"12345", 9}}},
        // A four-digit first group: from "1" no group of up to three digits reaches the ".", from "2" one does.
        {std::string(kAddressMask), "1234.2.3.4:5", true, {{"234.2.3.4", 2}, {"5", 12}}},
        // A four-digit last group takes three digits and then meets "7" instead of ":"; the second
        // address is found instead.
        {std::string(kAddressMask), "1.2.3.4567:80 or 5.6.7.8:9", true, {{"5.6.7.8", 18}, {"9", 26}}},
        {std::string(kAddressMask), "10.0.0.1:28960 and 10.0.0.2:28961", true, {{"10.0.0.1", 1}, {"28960", 10}}},
        {std::string(kAddressMask), "1.2.3.4567:80", false, {{"", 1}, {"", 1}}},
        {std::string(kAddressMask), "83.122.98.10", false, {{"", 1}, {"", 1}}},
        {std::string(kAddressMask), "83.122.98.10:", false, {{"", 1}, {"", 1}}},
        {std::string(kAddressMask), "1.2.3:4", false, {{"", 1}, {"", 1}}},
        {std::string(kAddressMask), "", false, {{"", 1}, {"", 1}}},
    });
}

TEST(MaskAddressTest, LongPastedTexts)
{
    std::string text;
    while (text.size() < (1u << 20))
        text += "Lorem ipsum 12 dolor 3.4 sit 5.6.7 amet, 111.222.333: consectetur ";
    MaskCaptures captures;
    EXPECT_FALSE(MaskMatch(text, kAddressMask, 1, captures));
    const auto addressAt = static_cast<int>(text.size()) + 1;
    text += "83.122.98.10:28961";
    ASSERT_TRUE(MaskMatch(text, kAddressMask, 1, captures));
    EXPECT_EQ(captures.texts[1], "83.122.98.10");
    EXPECT_EQ(captures.positions[1], addressAt);
    EXPECT_EQ(captures.texts[2], "28961");
    EXPECT_EQ(captures.positions[2], addressAt + 13);
}

TEST(MaskEscapeTest, EscapedCharactersAreOrdinary)
{
    expectMatches({
        {"a\\*b", "a*b", true},
        {"a\\*b", "axb", false},
        {"\\s\\t\\c\\l", " \t\r\n", true},
        {"\\\\", "\\", true},
        {"ab\\", "ab", true},   // a backslash at the end is dropped
        {"\\$41", "$41", true}, // the "$" of a written escape is itself escaped
        {"{a\\;b;c}", "a;b", true},
        {"{a\\;b;c}", "c", true},
        {"\\{a\\}", "{a}", true},
        {"[%:\\;]", ";;", true},
        {"[?\\:]", ":", true},
        // The quantifier is not unescaped: "\2" is no integer, so the set takes exactly one character.
        {"[\\2:a]", "a", true},
        {"[\\2:a]", "aa", false},
        {"[2:a]", "aa", true},
        {"[1\\-3:a]", "aa", false},
    });
}

TEST(MaskParseTest, EdgeCases)
{
    expectMatches({
        // Two-character items are ranges only in rising order.
        {"[az]", "m", true},
        {"[za]", "m", false},
        {"[za]", "z", true},
        {"[za]", "a", true},
        {"[a\xe9]", "z", true}, // compared unsigned: "a" to "é" is a range
        {"[abc]", "b", true},
        {"[abc]", "bb", false},
        // Alternatives end at the first empty field.
        {"{a;;b}", "a", true},
        {"{a;;b}", "b", false},
        {"{;a}", "a", false},
        {"{}", "", false},
        // Closers outside a group, and the characters after a closed group, are ordinary.
        {"a)b>c]d}", "a)b>c]d}", true},
        {"{a}}", "a}", true},
        // Unclosed sets and groups are discarded with the rest of their list.
        {"ab[cd", "ab", true},
        {"ab(r;x", "ab", true},
        {"ab{x;y", "ab", true},
        {"ab<x", "ab", true},
        {"{ab[c}", "ab", true}, // "[" is not tracked while the group is collected: "}" closes it
        // Function groups that create nothing.
        {"a(q;1)b", "ab", true},
        {"a()b", "ab", true},
        {"a(n;x;5)b", "ab", true},
        {"a(n;0;5;ab)b", "ab", true},
        {"a(f;;50)b", "ab", true},
        {"a(f;x;y)b", "ab", true},
        {"a(r;)b", "ab", true},
        {"a(c;)b", "ab", true},
        // A set quantifier with a group in it: lower count 1 (no integer), upper count 3.
        {"[(n;0;255);1-3:09]", "", false},
        {"[(n;0;255);1-3:09]", "123", true},
        {"[(n;0;255);1-3:09]", "1234", false},
    });
}

TEST(MaskParseTest, CapturesFollowTheOrderOfCreation)
{
    expectCaptures({
        {"@{@a@b}@c", "abc", true, {{"ab", 1}, {"a", 1}, {"b", 2}, {"c", 3}}},
        {"@a@@b", "ab", true, {{"a", 1}, {"b", 2}}},
        // A mark before a group that creates nothing passes to the next element.
        {"@(n;x;9)ab", "ab", true, {{"ab", 1}}},
        {"@(n;x;9)?@?", "ab", true, {{"a", 1}, {"b", 2}}},
        // A mark at the end of a body passes to the element after the group.
        {"{a@}b", "ab", true, {{"b", 2}}},
        {"ab@", "ab", true, {}},
        {"@<x>@(c;b)", "ab", true, {{"a", 1}, {"b", 2}}},
        {"@(r;@a)b", "aab", true, {{"aa", 1}, {"a", 2}}},
    });
}

TEST(MaskElementTest, LiteralsWildcardsAndDigits)
{
    expectMatches({
        {"abc", "abc", true},  {"abc", "abd", false},  {"abc", "ab", false}, {"abc", "abcd", false},
        {"abc", "ABC", false}, {"", "", true},         {"", "a", false},     {"a?c", "abc", true},
        {"a?c", "ac", false},  {"?", "", false},       {"a?", "a", false},   {"a_c", "abc", true},
        {"a_c", "ac", true},   {"a_c", "abbc", false}, {"a_", "a", true},    {"a*c", "ac", true},
        {"a*c", "abbc", true}, {"a*c", "abcd", false}, {"*", "", true},      {"a%c", "ac", false},
        {"a%c", "abc", true},  {"%", "", false},       {"%", "xyz", true},   {"#", "5", true},
        {"#", "55", false},    {"#", "a", false},      {"#", "", false},     {"##:##", "12:34", true},
    });
    expectCaptures({
        // "*" and "%" take the shortest run, except a final "*", which takes everything.
        {"@*@#@*", "ab12c", true, {{"ab", 1}, {"1", 3}, {"2c", 4}}},
        {"@%@%", "abc", true, {{"a", 1}, {"bc", 2}}},
        {"@_@?", "a", true, {{"", 1}, {"a", 1}}},
        // "%" ending an open-ended alternative takes one character.
        {"@{a%}@*", "axyz", true, {{"ax", 1}, {"yz", 3}}},
        {"@{a*}@*", "axyz", true, {{"axyz", 1}, {"", 1}}},
    });
}

TEST(MaskElementTest, CharacterSets)
{
    expectMatches({
        {"[:a]", "", true},
        {"[:a]", "a", true},
        {"[:a]", "aa", false},
        {"[I:a]", "", true},
        {"[E:a]", "a", true},
        {"[I:a]", "aa", false},
        {"[2:a]", "a", false},
        {"[2-3:a]", "a", false},
        {"[2-3:a]", "aaa", true},
        {"[2-3:a]", "aaaa", false},
        {"[2-:a]", "aaaaa", true},
        {"[-2:a]", "", false},
        {"[-2:a]", "aa", true},
        {"[-2:a]", "aaa", false},
        {"[%:a]", "", false},
        {"[%:a]", "aaa", true},
        {"[*:a]", "", true},
        {"[?:a]", "aa", false},
        {"[_:a]", "", true},
        {"[3-1:a]", "aa", false},
        {"[0:a]", "", true},
        {"[%:az]", "hello", true},
        {"[%:az]", "Hello", false},
        {"[%:!x]", "abc", true},
        {"[%:!x]", "axc", false},
        {"[%:az;!x]", "abc", true},
        {"[%:az;!x]", "a1c", false},
        {"[%:az;!x]", "axc", false},
        // Needed characters must all be among those taken.
        {"[%:09;?.]", "1.5", true},
        {"[%:09;?.]", "15", false},
        {"[%:?ab]", "ba", true},
        {"[%:?ab]", "aa", false},
        // A set that is not required and finds nothing takes nothing.
        {"[0-3:?x]b", "b", true},
        // Possessive sets never give back; a set ending its list is always possessive.
        {"[%:a]a", "aaa", true},
        {"[E%:a]a", "aaa", true},
        {"[I%:a]a", "aaa", false},
        {"[i%:a]a", "aaa", false},
        {"{[%:a]}a", "aaa", false},
        // Counts beyond int range are no integers.
        {"[2147483648:a]", "a", true},
        {"[1-2147483648:a]", "aaaa", true},
        {"[2147483647:a]", "a", false},
        {"[2147483647-2147483647:a]", "aa", false},
        // Case-blind parts leave sets alone.
        {"(c;[a])", "A", false},
    });
    expectCaptures({
        {"@[%:a]@*", "aaa", true, {{"a", 1}, {"aa", 2}}},
        {"@[I%:a]@*", "aaa", true, {{"aaa", 1}, {"", 1}}},
        {"@[2-4:09]@*", "12345", true, {{"12", 1}, {"345", 3}}},
    });
}

TEST(MaskElementTest, AlternativesAndNegation)
{
    expectMatches({
        {"{ab;a}b", "ab", true},
        {"{a;b}", "c", false},
        {"x{a;b}", "x", false},
        // A matched alternative is final: "*" ends its list and takes the rest, and "%" in an
        // open-ended alternative takes just one character.
        {"{a*}b", "axb", false},
        {"{a%}b", "axb", true},
        {"{a%}b", "axyb", false},
        {"<abc>", "abd", true},
        {"<abc>", "abc", false},
        {"<abc>x", "abdx", true},
        {"<abc>x", "abcx", false},
        {"<[09]>", "a", true},
        {"<[09]>", "5", false},
        {"<{a;b}>c", "xc", true},
        {"<{a;b}>c", "ac", false},
        {"<a>*", "", false},
        {"<a><b>", "ba", true},
        {"<a><b>", "ab", false},
        // A negated literal longer than the rest of the text takes only what is left.
        {"x<abc>", "xab", true},
        {"x<abcdef>", "xa", true},
    });
    expectCaptures({
        {"@{ab;a}@*", "abc", true, {{"ab", 1}, {"c", 3}}},
        {"@{a;ab}@*", "abc", true, {{"a", 1}, {"bc", 2}}},
        {"@{ab;a}b", "ab", true, {{"a", 1}}},
        {"@<abc>@*", "xyzw", true, {{"xyz", 1}, {"w", 4}}},
        {"<@abc>*", "xyzw", true, {{"xyz", 1}}}, // an element failing inside a negation records
    });
}

TEST(MaskElementTest, Numbers)
{
    expectMatches({
        {"(n;0;255)", "0", true},
        {"(n;0;255)", "255", true},
        {"(n;0;255)", "256", false},
        {"(n;0;255)", "-1", false},
        {"(n;0;255)", "12a", false},
        {"(n;0;255)a", "12a", true},
        {"(n;-5;5)", "-5", true},
        {"(n;0;10)", "5.5", true},
        {"(n;0;10)", "5-3", false},
        {"(n;0;10)", "-", false},
        {"(n;0;10)", ".5", true},
        {"(n;0;10)", "1..2", false},
        {"(n;1e3;2e3)", "1500", true},
        {"(N;0;10)", "7", true},
        // A dotted address is one run that does not convert, and no shorter run is tried.
        {"(n;0;255)*", "1.2.3.4", false},
        {"(n;0;255)*", "12.5", true},
        {"(n;0;10;,)", "5,5", true},
        {"(n;0;10;,)", "5.5", false},
        {"(n;0;2000;;,)", "1,500", true},
        {"(n;0;2000;;,)", "1,500x", false},
        {"(n;0;10;x)", "5X5", false},
        {"(c;(n;0;10;x))", "5X5", true},
        {"(n;0;10;;ab)", "a1b", true},
        {"(n;0;10;;ab)", "ab", false},
        {"(n;0;10)", "00000000000000000000000000000000000000000000000000000000000000000007", true},
    });
    expectCaptures({{"@(n;0;99)@*", "42 rest", true, {{"42", 1}, {" rest", 3}}}});
}

TEST(MaskElementTest, Repeats)
{
    expectMatches({
        // Ending an exact list, the body itself must reach the end of the text.
        {"(r;ab)", "ab", true},
        {"(r;ab)", "abab", false},
        {"(r;ab;2;3).", "ab.", false},
        {"(r;ab;2;3).", "abab.", true},
        {"(r;ab;2;3).", "ababab.", true},
        {"(r;ab;2;3).", "abababab.", false},
        {"(r;ab).", ".", true},
        {"a(r;b)", "a", true},
        // Possessive repeats never give back; the non-possessive form stops at the first fit.
        {"(r;a)a", "aaa", false},
        {"(re;a)a", "aaa", true},
        {"(rE;a)a", "a", true},
        // Counts are cut to integers; an upper count that is no number is unbounded.
        {"(r;a;2.9;2.9)b", "aab", true},
        {"(r;a;2.9;2.9)b", "ab", false},
        {"(r;a;2.9;2.9)b", "aaab", false},
        {"(r;a;1;x)b", "aaaaab", true},
        {"(r;a;1;-1)b", "ab", false},
        {"(r;a;x;2)b", "b", true},
        {"(r;a;1;99999999999)b", "aab", true},
        // A body matching the empty text stands for all the repetitions left.
        {"(r;[*:a];3;5)x", "x", true},
        {"(r;[*:a];3;5)x", "aax", true},
        {"(r;[*:a];5;3)x", "x", false},
        {"(re;[*:a];3;5)x", "aax", true},
        {"(r;{a;bc})x", "abcax", true},
        {"(r;{a;bc})x", "abx", false},
    });
    expectCaptures({
        {"@(re;a)a", "aaa", true, {{"aa", 1}}},
        {"@(re;a)@*", "aaa", true, {{"", 1}, {"aaa", 1}}},
        {"@(re;a;2)@*", "aaa", true, {{"aa", 1}, {"a", 3}}},
        {"@(r;a)@*", "aaa", true, {{"aaa", 1}, {"", 1}}},
    });
}

TEST(MaskElementTest, CaseBlindParts)
{
    expectMatches({
        {"(c;abc)", "ABC", true},
        {"(c;abc)", "aBc", true},
        {"abc", "ABC", false},
        {"(c;ab)C", "ABC", true},
        {"(c;ab)C", "ABc", false},
        {"(C;x)", "X", true},
        {"a(c;b)", "a", true},
        {"(c;\xe9)", "\xc9", true},
        {"(c;a<b>)", "AC", true},
        {"(c;a<b>)", "AB", false},
    });
}

TEST(MaskElementTest, SimilarText)
{
    expectMatches({
        // "WIKIMANIA" scores 2 * 7 / 18 = 77.8, but its prefix "WIKIMA" scores 2 * 6 / 15 = 80.
        {"(fe;WIKIMEDIA;78)x", "WIKIMANIAx", true},
        {"(fe;WIKIMEDIA;79)x", "WIKIMANIAx", false},
        {"(f;WIKIMEDIA;50)", "WIKIMANIA", false}, // the best candidate is the prefix; the rest fails
        {"(f;abc;100)", "ABC", false},
        {"(c;(f;abc;100))", "ABC", true},
        {"(f;abc;101)", "abc", false},
    });
    expectCaptures({
        // The best candidate wins: "abc" (100) before "a" (50), "ab" (80) and "abca" (6 / 7 = 86).
        {"@(f;abc;50)@*", "abcabc", true, {{"abc", 1}, {"abc", 4}}},
        {"@(f;WIKIMEDIA;50)@*", "WIKIMANIA", true, {{"WIKIMA", 1}, {"NIA", 7}}},
        // "a" and "axxxb" both score 50 (2 / 4 and 4 / 8); the shorter one wins.
        {"@(f;abc;20)@*", "axxxbyy", true, {{"a", 1}, {"xxxbyy", 2}}},
        // "axxx" (2 / 7 = 29) is longer than the model and below 30, so "axxxbc" is never reached.
        {"@(f;abc;30)@*", "axxxbc", true, {{"a", 1}, {"xxxbc", 2}}},
        {"@(f;abc;20)@*", "axxxbc", true, {{"axxxbc", 1}, {"", 1}}},
        // The non-possessive form takes the first candidate after which the rest matches.
        {"@(fe;abc;50)@*", "abcabc", true, {{"a", 1}, {"bcabc", 2}}},
        {"@(fe;abc;80)@*", "abcabc", true, {{"ab", 1}, {"cabc", 3}}},
    });
}

TEST(MaskSimilarityTest, RatcliffObershelp)
{
    struct Case
    {
        std::string a;
        std::string b;
        int percent;
    };
    const std::vector<Case> cases = {
        {"WIKIMEDIA", "WIKIMANIA", 78},
        {"", "a", 0},
        {"a", "", 0},
        {"abc", "abc", 100},
        {"abc", "xyz", 0},
        {"abc", "ABC", 0},
        {"ab", "ba", 50},
        {"abcxdef", "abcydef", 86},                                      // "abc", then "def" right of it: 12 / 14
        {"a" + std::string(39, 'b'), "a" + std::string(39, 'c'), 2},     // 2.5 rounds to even
        {"abc" + std::string(37, 'x'), "abc" + std::string(37, 'y'), 8}, // 7.5 rounds to even
        {"axxxb", "abc", 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskSimilarity(c.a, c.b), c.percent) << c.a << " / " << c.b;
}

TEST(MaskCaptureTest, ReadOutAfterEveryMatch)
{
    MaskCaptures captures;
    // A failed match still reads out what the body of a group recorded before the rest failed.
    EXPECT_FALSE(MaskMatch("abx", "{@ab}c", 1, captures));
    EXPECT_EQ(captures.count, 1);
    EXPECT_EQ(captures.texts[1], "ab");
    EXPECT_FALSE(MaskMatch("abx", "@a@b@c", 1, captures));
    EXPECT_EQ(captures.count, 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(captures.texts[n], "");
        EXPECT_EQ(captures.positions[n], 1);
    }

    // Entries above the last mask's count keep older values; entry 0 holds the start.
    ASSERT_TRUE(MaskMatch("1.2.3.4:5", kAddressMask, 1, captures));
    ASSERT_TRUE(MaskMatch("xa", "@*a", 2, captures));
    EXPECT_EQ(captures.count, 1);
    EXPECT_EQ(captures.positions[0], 2);
    EXPECT_EQ(captures.texts[0], "");
    EXPECT_EQ(captures.texts[1], "");
    EXPECT_EQ(captures.positions[1], 2);
    EXPECT_EQ(captures.texts[2], "5");
    EXPECT_EQ(captures.positions[2], 9);
}

TEST(MaskCaptureTest, StartPositions)
{
    MaskCaptures captures;
    ASSERT_TRUE(MaskMatch("xx1.2.3.4:5", kAddressMask, 3, captures));
    EXPECT_EQ(captures.texts[1], "1.2.3.4");
    EXPECT_EQ(captures.positions[1], 3);
    EXPECT_EQ(captures.positions[2], 11);
    EXPECT_FALSE(MaskMatch("xx1.2.3.4:5", kAddressMask, 4, captures));
    EXPECT_TRUE(MaskMatch("abc", "bc", 2, captures));
    EXPECT_FALSE(MaskMatch("abc", "abc", 2, captures));
    EXPECT_TRUE(MaskMatch("abc", "", 4, captures));
    EXPECT_TRUE(MaskMatch("abc", "@*", 4, captures));
    EXPECT_EQ(captures.positions[1], 4);
    for (const int start : {0, -1, 5}) {
        EXPECT_FALSE(MaskMatch("abc", "*", start, captures)) << start;
        EXPECT_EQ(captures.positions[0], start);
    }

    // The overload without a table fills the thread's own.
    ASSERT_TRUE(MaskMatch("join 10.0.0.7:28960 now", kAddressMask));
    EXPECT_EQ(maskCaptures().count, 2);
    EXPECT_EQ(maskCaptures().texts[1], "10.0.0.7");
    EXPECT_EQ(maskCaptures().texts[2], "28960");
}

TEST(MaskLimitTest, NestingAndCaptureCounts)
{
    MaskCaptures captures;
    EXPECT_TRUE(MaskMatch("a", repeated("{", 100) + "a" + repeated("}", 100), 1, captures));
    EXPECT_FALSE(MaskMatch("a", repeated("{", 101) + "a" + repeated("}", 101), 1, captures));
    EXPECT_EQ(captures.count, 0);
    EXPECT_TRUE(MaskMatch("a", "{a" + repeated("[", 100) + "}", 1, captures));
    EXPECT_FALSE(MaskMatch("a", "{a" + repeated("[", 101) + "}", 1, captures));
    // An unclosed group is discarded, but one nested too deeply rejects the mask.
    EXPECT_TRUE(MaskMatch("a", "a" + repeated("(", 100), 1, captures));
    EXPECT_FALSE(MaskMatch("a", "a" + repeated("(", 101), 1, captures));

    const std::string text(256, 'x');
    ASSERT_TRUE(MaskMatch(text, repeated("@?", 255) + "?", 1, captures));
    EXPECT_EQ(captures.count, 255);
    EXPECT_EQ(captures.positions[255], 255);
    EXPECT_FALSE(MaskMatch(text, repeated("@?", 256), 1, captures));
    EXPECT_EQ(captures.count, 0);
}

TEST(MaskLimitTest, PathologicalMasksEnd)
{
    MaskCaptures captures;
    // Ten nested choices of a run over 300 characters: far too many ways; the step budget ends it.
    EXPECT_FALSE(MaskMatch(std::string(300, 'a'), repeated("*a", 10) + "*b", 1, captures));
    // Repeats of bodies that match the empty text, unbounded counts and a long chain of elements.
    EXPECT_FALSE(MaskMatch(std::string(1000, 'a') + "b", "(r;(r;_;0;2147483647);0;2147483647)c", 1, captures));
    EXPECT_FALSE(MaskMatch("ab", "(r;(r;[*:x]))c", 1, captures));
    EXPECT_TRUE(MaskMatch(std::string(500, 'a'), repeated("?", 500), 1, captures));
    EXPECT_FALSE(MaskMatch(std::string(5000, 'a'), repeated("?", 5000), 1, captures));
    EXPECT_TRUE(MaskMatch(std::string(1000, 'a'), "(f;aaaa;0)*", 1, captures));
}

} // namespace
