#include "identity/FlagTable.h"
#include "identity/IpRanges.h"
#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace korvix;
using korvix::test::TempDir;

namespace {

std::int64_t ip(int a, int b, int c, int d)
{
    return (std::int64_t(a) << 24) + (b << 16) + (c << 8) + d;
}

// n ranges of 256 addresses each from 10.0.0.0, with a gap of 256 after each; the last one from 200.0.0.0.
IpRanges table(std::size_t n)
{
    std::vector<IpRangeRec> recs;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::int64_t start = ip(10, 0, 0, 0) + std::int64_t(i) * 512;
        recs.push_back({start, start + 255, i % 2 ? "DE" : "AT", "Range " + std::to_string(i)});
    }
    recs.push_back({ip(200, 0, 0, 0), ip(200, 255, 255, 255), "BR", "Brazil"});
    IpRanges ranges;
    ranges.loadBytes(IpRanges::encode(recs));
    return ranges;
}

TEST(IpRangesTest, LookupFindsRangesInBlocksTheTailAndGaps)
{
    const IpRanges ranges = table(250); // blocks start at 0, 100; records 200..249 form the partial last block
    ASSERT_EQ(ranges.size(), 250u);
    struct Case { const char* address; int index; };
    const Case cases[] = {
        {"10.0.0.7", 0},
        {"10.0.2.0", 1},         // 10.0.2.0 = start of record 1
        {"10.0.198.255", 99},    // last of the first block
        {"10.0.199.255", 0},     // a gap inside a found block
        {"10.0.200.0", 100},     // first of the second block
        {"10.1.144.9", 200},     // the last record of the last whole block
        {"10.1.184.9", 220},     // in the partial last block: found by the linear scan
        {"10.1.145.0", 0},       // the gap after record 200
        {"200.12.1.1", 249},     // above 128.0.0.0: compares as a large positive number
        {"9.9.9.9", 0},
        {"1.2.3", 0},            // too short
        {"10.0.x.1", 0},         // not a number
        {"10.0.0.7.99", 0},      // characters after a fourth dot are dropped
        {"7.7.7.7", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranges.GetRangesIndexFromIP(c.address), c.index) << c.address;
    EXPECT_EQ(ranges[249].CountryCode, "BR");
    EXPECT_EQ(ranges[249].CountryName, "Brazil");
}

TEST(IpRangesTest, SortedTablesGiveTheBlockScansAnswer)
{
    const IpRanges ranges = table(250);
    for (std::int64_t a = ip(9, 255, 255, 0); a < ip(10, 1, 250, 0); a += 97) {
        const std::string text = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
                                 std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
        ASSERT_EQ(ranges.GetRangesIndexFromIP(text), ranges.scanIndex(a)) << text;
    }
}

TEST(IpRangesTest, UnsortedTableCanMissTheRangeAsTheBlockScanDoes)
{
    std::vector<IpRangeRec> recs;
    for (int i = 0; i < 201; ++i)
        recs.push_back({ip(10, 0, i, 0), ip(10, 0, i, 255), "AT", std::to_string(i)});
    std::swap(recs[50], recs[150]);
    IpRanges ranges;
    ranges.loadBytes(IpRanges::encode(recs));
    EXPECT_EQ(ranges.GetRangesIndexFromIP("10.0.10.1"), 10);
    EXPECT_EQ(ranges.GetRangesIndexFromIP("10.0.150.1"), 0) << "its block 100..200 no longer holds it";
    EXPECT_EQ(ranges.GetRangesIndexFromIP("10.0.50.1"), 0) << "its block 0..100 no longer holds it";
}

TEST(IpRangesTest, ShortAddressTextsAndEmptyTable)
{
    IpRanges one;
    one.loadBytes(IpRanges::encode({{0, ip(255, 255, 255, 255), "ZZ", "All"}}));
    EXPECT_EQ(IpRanges::addressNumber("1.2.3.4"), ip(1, 2, 3, 4));
    EXPECT_EQ(IpRanges::addressNumber("255.255.255.255"), ip(255, 255, 255, 255));
    EXPECT_FALSE(IpRanges::addressNumber("1.2"));
    EXPECT_EQ(one.GetRangesIndexFromIP("1.2.3.4"), 0);
    IpRanges empty;
    EXPECT_EQ(empty.GetRangesIndexFromIP("1.2.3.4"), 0);
}

TEST(IpRangesTest, FileLoadIgnoresATornTailAndCutsLongTexts)
{
    TempDir dir;
    std::string bytes = IpRanges::encode({{1, 2, "DEU", std::string(60, 'n')}, {3, 4, "AT", "Austria"}});
    ASSERT_EQ(bytes.size(), 2 * IpRangeRec::kSize);
    ASSERT_TRUE(files::writeAtomically(dir / "ipranges.dat", bytes + "tail"));
    IpRanges ranges;
    ASSERT_TRUE(ranges.load(dir / "ipranges.dat"));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].CountryCode, "DE");
    EXPECT_EQ(ranges[0].CountryName, std::string(52, 'n'));
    EXPECT_EQ(ranges[1].RangeEnd, 4);
    IpRanges missing;
    EXPECT_TRUE(missing.load(dir / "nothing.dat"));
    EXPECT_TRUE(missing.empty());
}

TEST(IpRangesTest, FlagCodesComeFromFileNames)
{
    TempDir dir;
    for (const char* name : {"de.bmp", "GB.BMP", "usa.bmp", "at.png", "c.bmp"})
        std::ofstream(dir / name) << "x";
    FlagTable flags;
    flags.load(dir.path());
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < flags.size(); ++i)
        codes.push_back(flags[i].FlagCode);
    EXPECT_EQ(codes, (std::vector<std::string>{"GB", "C", "DE", "US"}));
    EXPECT_EQ(flags.indexOfCode("de"), 2);
    EXPECT_EQ(flags.indexOfCode("Us"), 3);
    EXPECT_EQ(flags.indexOfCode("fr"), 0);
    FlagTable none;
    none.load(dir / "missing");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.indexOfCode("de"), 0);
}

} // namespace
