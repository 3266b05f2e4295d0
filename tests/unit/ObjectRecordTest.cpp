#include "storage/ObjectRecord.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>

using namespace korvix;
using namespace korvix::objrec;
using korvix::test::bytes;
using korvix::test::shortString;

namespace {

constexpr std::array<PropDef, 3> kProps = {{
    {"Count", PropKind::Integer},
    {"Title", PropKind::Text},
    {"Enabled", PropKind::Boolean},
}};
const ObjectClass kClass{"Tsample", kProps};

std::string textBytes(std::string_view text)
{
    std::string out;
    appendText(out, text);
    return out;
}

std::string header(std::int32_t count)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<std::uint32_t>(count) >> (8 * i)) & 0xFF);
    return out;
}

std::string recordStart()
{
    return "TPF0" + shortString("Tsample") + bytes({0});
}

TEST(ObjectRecordTest, IntegersUseTheSmallestTag)
{
    struct Case
    {
        std::int32_t value;
        std::string expected;
    };
    const Case cases[] = {
        {-1, bytes({0x02, 0xFF})},
        {0, bytes({0x02, 0x00})},
        {127, bytes({0x02, 0x7F})},
        {-128, bytes({0x02, 0x80})},
        {128, bytes({0x03, 0x80, 0x00})},
        {28960, bytes({0x03, 0x20, 0x71})},
        {-32768, bytes({0x03, 0x00, 0x80})},
        {32768, bytes({0x04, 0x00, 0x80, 0x00, 0x00})},
        {70000, bytes({0x04, 0x70, 0x11, 0x01, 0x00})},
        {-70000, bytes({0x04, 0x90, 0xEE, 0xFE, 0xFF})},
    };
    for (const auto& c : cases) {
        std::string out;
        appendInteger(out, c.value);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

TEST(ObjectRecordTest, TextTagFollowsTheEncodingRule)
{
    const std::string ascii255(255, 'a');
    const std::string ascii256(256, 'b');
    EXPECT_EQ(textBytes("abc"), bytes({0x06, 3}) + "abc");
    EXPECT_EQ(textBytes(ascii255), bytes({0x06, 0xFF}) + ascii255);
    EXPECT_EQ(textBytes(ascii256), bytes({0x0C, 0x00, 0x01, 0x00, 0x00}) + ascii256);
    // One umlaut in six characters: UTF-8 (7 bytes) is shorter than twice the UTF-16 units (12).
    EXPECT_EQ(textBytes("M\xFCller"), bytes({0x14, 7, 0, 0, 0}) + "M\xC3\xBCller");
    // Two umlauts alone: UTF-8 is 4 bytes, not shorter than 2 x 2, so UTF-16.
    EXPECT_EQ(textBytes("\xE4\xF6"), bytes({0x12, 2, 0, 0, 0, 0xE4, 0, 0xF6, 0}));
    // The euro sign is U+20AC in UTF-16 and three bytes in UTF-8.
    EXPECT_EQ(textBytes("\x80"), bytes({0x12, 1, 0, 0, 0, 0xAC, 0x20}));
}

TEST(ObjectRecordTest, RecordsRoundTripWithEveryTextTag)
{
    const std::vector<std::vector<PropValue>> objects = {
        {std::int32_t{70000}, std::string("M\xFCller"), true},
        {std::int32_t{-1}, std::string(300, 'x'), false},
        {std::int32_t{5}, std::string("\xE4\xF6\x80"), true},
        {std::int32_t{0}, std::string(), false},
    };
    const std::string file = writeFile(kClass, objects);
    const ReadResult read = readFile(file, kClass);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.objects.size(), objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(read.objects[i][0], objects[i][0]);
        if (std::get<std::string>(objects[i][1]).empty())
            EXPECT_FALSE(read.objects[i][1].has_value()) << "empty texts are not written";
        else
            EXPECT_EQ(read.objects[i][1], objects[i][1]);
        EXPECT_EQ(read.objects[i][2], objects[i][2]);
    }
}

TEST(ObjectRecordTest, ReaderAcceptsAnyOrderAndLetterCaseOfNames)
{
    const std::string file = header(1) + recordStart() + shortString("ENABLED") + bytes({0x09}) + shortString("title") +
                             bytes({0x0C, 2, 0, 0, 0}) + "hi" + shortString("count") + bytes({0x03, 0x10, 0x27}) +
                             bytes({0, 0});
    const ReadResult read = readFile(file, kClass);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.objects.size(), 1u);
    EXPECT_EQ(read.objects[0][0], PropValue(std::int32_t{10000}));
    EXPECT_EQ(read.objects[0][1], PropValue(std::string("hi")));
    EXPECT_EQ(read.objects[0][2], PropValue(true));
}

TEST(ObjectRecordTest, Utf16TextIsReadBackAsWindows1252)
{
    // "Ärger€" as UTF-16LE.
    const std::string file = header(1) + recordStart() + shortString("Title") +
                             bytes({0x12, 6, 0, 0, 0, 0xC4, 0, 'r', 0, 'g', 0, 'e', 0, 'r', 0, 0xAC, 0x20}) +
                             bytes({0, 0});
    const ReadResult read = readFile(file, kClass);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.objects.at(0)[1], PropValue(std::string("\xC4rger\x80")));
}

TEST(ObjectRecordTest, DamagedFilesKeepTheEntriesBeforeTheFault)
{
    const std::string good = recordStart() + shortString("Count") + bytes({0x02, 7}) + bytes({0, 0});
    struct Case
    {
        const char* what;
        std::string file;
        std::size_t entries;
    };
    const Case cases[] = {
        {"shorter than the count", bytes({1, 0}), 0},
        {"count promises more entries", header(3) + good + good, 2},
        {"count of 2^31 - 1 with one entry", header(0x7FFFFFFF) + good, 1},
        {"bad signature", header(2) + good + "TPF1" + good.substr(4), 1},
        {"unknown property", header(1) + recordStart() + shortString("Colour") + bytes({0x02, 1, 0, 0}), 0},
        {"text tag on an integer", header(1) + recordStart() + shortString("Count") + bytes({0x06, 1, 'x', 0, 0}), 0},
        {"integer tag on a boolean", header(1) + recordStart() + shortString("Enabled") + bytes({0x02, 1, 0, 0}), 0},
        {"unknown tag", header(1) + recordStart() + shortString("Title") + bytes({0x07, 1, 0, 0}), 0},
        {"length beyond the end",
         header(1) + recordStart() + shortString("Title") + bytes({0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), 0},
        {"UTF-16 count beyond the end",
         header(1) + recordStart() + shortString("Title") + bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}), 0},
        {"child objects", header(1) + recordStart() + bytes({0, 1}), 0},
        {"ends after the properties", header(1) + recordStart() + bytes({0}), 0},
    };
    for (const auto& c : cases) {
        const ReadResult read = readFile(c.file, kClass);
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_FALSE(read.error.empty()) << c.what;
        EXPECT_EQ(read.objects.size(), c.entries) << c.what;
    }
}

TEST(ObjectRecordTest, NegativeCountReadsNothing)
{
    const ReadResult read = readFile(header(-5) + "TPF0", kClass);
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.objects.empty());
}

} // namespace
