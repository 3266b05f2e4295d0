// Checks the generated data/ipranges.dat and data/flags/ that ship with the program, through the
// same reader and lookup the program uses.

#include "identity/FlagTable.h"
#include "identity/IpRanges.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

const std::filesystem::path kDataDir = KORVIX2_SOURCE_DATA_DIR;

// Loads the data once for the whole suite, since the tests only read it. Each test starts with the
// checks in SetUp and reaches the table through ranges().
class ShippedIpRanges : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ranges = new korvix::IpRanges;
        s_loaded = s_ranges->load(kDataDir / "ipranges.dat").ok();
    }
    static void TearDownTestSuite()
    {
        delete s_ranges;
        // Cleared so that no stale pointer remains; a repeated run of the suite allocates a new
        // table in SetUpTestSuite.
        s_ranges = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded table with at least record 0.
        ASSERT_TRUE(s_loaded);
        ASSERT_FALSE(s_ranges->empty()) << "data/ipranges.dat is missing; run tools/data/generate.sh";
    }

    static const korvix::IpRanges& ranges() { return *s_ranges; }

    static korvix::IpRanges* s_ranges;
    static bool s_loaded;
};

korvix::IpRanges* ShippedIpRanges::s_ranges = nullptr;
bool ShippedIpRanges::s_loaded = false;

std::int64_t addressNumber(int a, int b, int c, int d)
{
    return (std::int64_t{a} << 24) | (b << 16) | (c << 8) | d;
}

TEST_F(ShippedIpRanges, FileHoldsWholeRecordsOnly)
{
    // An incomplete record at the end would make the file larger than the record count times the
    // record size.
    EXPECT_EQ(std::filesystem::file_size(kDataDir / "ipranges.dat"), ranges().size() * korvix::IpRangeRecord::kSize);
}

TEST_F(ShippedIpRanges, WellKnownAddressesMapToTheirCountries)
{
    struct Case
    {
        const char* address;
        // The address again as numbers, so that the expected value does not depend on the parser
        // under test.
        int octets[4];
        const char* code;
        const char* name; // nullptr: only the code is checked
    };
    const Case cases[] = {
        {"8.8.8.8", {8, 8, 8, 8}, "US", "United States"},
        {"1.1.1.1", {1, 1, 1, 1}, "AU", "Australia"},
        {"193.99.144.80", {193, 99, 144, 80}, "DE", "Germany"},
        {"212.58.244.20", {212, 58, 244, 20}, "GB", "United Kingdom"},
        {"133.242.0.3", {133, 242, 0, 3}, "JP", "Japan"},
        {"200.160.2.3", {200, 160, 2, 3}, "BR", "Brazil"},
        {"195.113.232.88", {195, 113, 232, 88}, "CZ", nullptr},
        // The first address above 2^31, where a signed 32-bit reading would go wrong.
        {"128.0.0.1", {128, 0, 0, 1}, "NL", nullptr},
        // Held by the last record, reached only by the scan over the final partial block.
        {"223.255.255.255", {223, 255, 255, 255}, "AU", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const int index = ranges().GetRangesIndexFromIP(c.address);
        const auto& rec = ranges()[static_cast<std::size_t>(index)];
        // Record 0 is also the no-match answer, so the record must really hold the address.
        const auto number = addressNumber(c.octets[0], c.octets[1], c.octets[2], c.octets[3]);
        EXPECT_LE(rec.start, number);
        EXPECT_GE(rec.end, number);
        EXPECT_EQ(rec.countryCode, c.code);
        if (c.name) {
            EXPECT_EQ(rec.countryName, c.name);
        }
    }
}

TEST_F(ShippedIpRanges, RecordsAreSortedAndDisjoint)
{
    // Starts at -1 so that the first record may begin at address 0.
    std::int64_t previousEnd = -1;
    for (std::size_t i = 0; i < ranges().size(); ++i) {
        const auto& rec = ranges()[i];
        // Strictly greater, so neighbouring ranges cannot share even one address. Gaps between
        // them are allowed.
        ASSERT_GT(rec.start, previousEnd) << "record " << i;
        ASSERT_LE(rec.start, rec.end) << "record " << i;
        ASSERT_LE(rec.end, std::int64_t{0xFFFFFFFF}) << "record " << i;
        previousEnd = rec.end;
    }
}

TEST_F(ShippedIpRanges, EveryCodeHasOneNonEmptyName)
{
    std::map<std::string, std::string> nameOf;
    for (std::size_t i = 0; i < ranges().size(); ++i) {
        const auto& rec = ranges()[i];
        ASSERT_EQ(rec.countryCode.size(), 2u) << "record " << i;
        ASSERT_TRUE(std::isupper(static_cast<unsigned char>(rec.countryCode[0])) &&
                    std::isupper(static_cast<unsigned char>(rec.countryCode[1])))
            << "record " << i;
        ASSERT_FALSE(rec.countryName.empty()) << "record " << i;
        // emplace keeps an existing entry, so the iterator leads to the first name seen for this
        // code, and a later record with another name fails the next check.
        const auto [it, inserted] = nameOf.emplace(rec.countryCode, rec.countryName);
        ASSERT_EQ(it->second, rec.countryName) << "record " << i;
    }
    // Names are Windows-1252 bytes, not UTF-8.
    const std::map<std::string, std::string> expected = {
        {"TR", "T\xFCrkiye"},
        {"CI", "C\xF4te d'Ivoire"},
        {"RE", "R\xE9union"},
        {"XK", "Kosovo"},
    };
    for (const auto& [code, name] : expected) {
        // Checked first because operator[] would insert an empty name for a missing code.
        ASSERT_TRUE(nameOf.count(code)) << code;
        EXPECT_EQ(nameOf[code], name) << code;
    }
}

TEST_F(ShippedIpRanges, EveryCountryHasA24BitFlag)
{
    // Neither flag source draws Kosovo's flag.
    const std::set<std::string> withoutFlag = {"XK"};
    std::set<std::string> codes;
    for (std::size_t i = 0; i < ranges().size(); ++i)
        codes.insert(ranges()[i].countryCode);
    for (const auto& code : codes) {
        if (withoutFlag.count(code))
            continue;
        // Flag files are named after the code in lower case, so "US" needs "us.bmp".
        std::string file = code + ".bmp";
        for (auto& ch : file)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::ifstream in(kDataDir / "flags" / file, std::ios::binary);
        ASSERT_TRUE(in) << "no flag " << file;
        // Just long enough to include the two bytes at offsets 28 and 29, where a BMP file holds
        // its bits per pixel.
        char header[30] = {};
        in.read(header, sizeof header);
        ASSERT_EQ(in.gcount(), 30) << file;
        EXPECT_EQ(std::string(header, 2), "BM") << file;
        // Low byte first. The casts keep a byte above 7F from turning negative and spoiling the
        // result.
        const int bitsPerPixel = static_cast<unsigned char>(header[28]) | (static_cast<unsigned char>(header[29]) << 8);
        EXPECT_EQ(bitsPerPixel, 24) << file;
    }
}

} // namespace

namespace {

TEST_F(ShippedIpRanges, AddressesOutsideEveryRangeShowUnknownAndANeutralFlag)
{
    // Record 0 doubles as the answer for addresses that no range holds, so it must carry the
    // unknown country and not a real one.
    EXPECT_EQ(ranges()[0].countryCode, "ZZ");
    EXPECT_EQ(ranges()[0].countryName, "Unknown");
    for (const char* address : {"10.1.2.3", "127.0.0.1", "192.168.0.10", "0.0.0.1"})
        EXPECT_EQ(ranges().GetRangesIndexFromIP(address), 0) << address;
    korvix::FlagTable flags;
    flags.load(kDataDir / "flags");
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags[0].FlagCode, "00") << "a code without a picture falls back to the neutral flag";
    // Index 0 is the neutral entry, so another index shows that "zz" has an entry of its own.
    EXPECT_NE(flags.indexOfCode("zz"), 0);
}

} // namespace
