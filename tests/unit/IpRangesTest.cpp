/*
 * Builds range tables in memory, encodes and reloads them, and checks address lookups, record
 * read-back and file loading; a last test covers flag codes taken from file names. Expected
 * indexes are either worked out by hand or taken from scanIndex, the block scan that serves as the
 * reference. Many cases depend on blocks of 100 records, with a partial block at the end that is
 * searched separately. Index 0 is both the first record and the answer for no match, so an
 * expected 0 has to be read together with the table. Each test builds its own tables, sharing just
 * the helpers ip() and table().
 */
#include "identity/FlagTable.h"
#include "identity/IpRanges.h"
#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace korvix;
using korvix::test::TempDir;

namespace {

// The first part is widened before the shift because 200 << 24 is 3355443200, more than a 32-bit
// int holds. The other parts are at most 255 and fit.
std::int64_t ip(int a, int b, int c, int d)
{
    return (std::int64_t(a) << 24) + (b << 16) + (c << 8) + d;
}

// n ranges of 256 addresses each from 10.0.0.0, with a gap of 256 after each; the last one from 200.0.0.0.
IpRanges table(std::size_t n)
{
    std::vector<IpRangeRecord> recs;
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
    struct Case
    {
        const char* address;
        int index;
    };
    const Case cases[] = {
        {"10.0.0.7", 0},      {"10.0.2.0", 1}, // 10.0.2.0 = start of record 1
        {"10.0.198.255", 99},                  // last of the first block
        {"10.0.199.255", 0},                   // a gap inside a found block
        {"10.0.200.0", 100},                   // first of the second block
        {"10.1.144.9", 200},                   // the last record of the last whole block
        {"10.1.184.9", 220},                   // in the partial last block: found by the linear scan
        {"10.1.145.0", 0},                     // the gap after record 200
        {"200.12.1.1", 249},                   // above 128.0.0.0: compares as a large positive number
        {"9.9.9.9", 0},       {"1.2.3", 0},    // too short
        {"10.0.x.1", 0},                       // not a number
        {"10.0.0.7.99", 0},                    // characters after a fourth dot are dropped
        {"7.7.7.7", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranges.GetRangesIndexFromIP(c.address), c.index) << c.address;
    EXPECT_EQ(ranges[249].countryCode, "BR");
    EXPECT_EQ(ranges[249].countryName, "Brazil");
}

TEST(IpRangesTest, SortedTablesGiveTheBlockScansAnswer)
{
    const IpRanges ranges = table(250);
    // A step of 97 lands at least twice in each range and gap of 256 addresses. The walk begins
    // below the first range and ends in the wide gap before 200.0.0.0.
    for (std::int64_t a = ip(9, 255, 255, 0); a < ip(10, 1, 250, 0); a += 97) {
        const std::string text = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
                                 std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
        ASSERT_EQ(ranges.GetRangesIndexFromIP(text), ranges.scanIndex(a)) << text;
    }
}

TEST(IpRangesTest, UnsortedTableCanMissTheRangeAsTheBlockScanDoes)
{
    std::vector<IpRangeRecord> recs;
    for (int i = 0; i < 201; ++i)
        recs.push_back({ip(10, 0, i, 0), ip(10, 0, i, 255), "AT", std::to_string(i)});
    // 10.0.150.x now sits at index 50 and 10.0.50.x at index 150, while the records at 0, 100 and
    // 200 that bound the blocks stay put. A lookup therefore still picks the block by number and
    // searches where the record no longer is.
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
    // Here 0 is a real match; the same answer from the empty table below means nothing was found.
    EXPECT_EQ(one.GetRangesIndexFromIP("1.2.3.4"), 0);
    IpRanges empty;
    EXPECT_EQ(empty.GetRangesIndexFromIP("1.2.3.4"), 0);
}

// Each record reads back as written, whether the table keeps the compact form or, once a bound does
// not fit 32 bits, the wide one; countries that share a code but not a name stay apart.
TEST(IpRangesTest, RecordsReadBackAsWrittenInBothForms)
{
    // The code "A\0" is built with its length, since a plain literal would end at the zero byte.
    // The three DE records catch a table that stores one name per code.
    std::vector<IpRangeRecord> narrow = {
        {0, 0, "ZZ", "Unknown"},
        {ip(1, 0, 0, 0), ip(1, 0, 0, 255), "DE", "Germany"},
        {ip(2, 0, 0, 0), ip(2, 0, 0, 255), "DE", "Deutschland"},
        {ip(3, 0, 0, 0), ip(3, 0, 0, 255), "DE", "Germany"},
        {ip(4, 0, 0, 0), ip(4, 0, 0, 255), "", ""},
        {ip(5, 0, 0, 0), ip(255, 255, 255, 255), std::string("A\0", 2), "T\xFCrkiye"},
    };
    auto wideAtEnd = narrow;
    // 0x100000000 is one more than the largest unsigned 32-bit number. Here the wide bound comes
    // last, in negativeFirst it comes first, so both moments of leaving the compact form are
    // covered.
    wideAtEnd.push_back({0x100000000LL, 0x1000000FFLL, "XX", "Beyond"});
    auto negativeFirst = narrow;
    negativeFirst[0].start = -5;
    for (const auto* records : {&narrow, &wideAtEnd, &negativeFirst}) {
        IpRanges ranges;
        ranges.loadBytes(IpRanges::encode(*records));
        ASSERT_EQ(ranges.size(), records->size());
        for (std::size_t i = 0; i < records->size(); ++i) {
            const IpRangeRecord rec = ranges[i];
            EXPECT_EQ(rec.start, (*records)[i].start) << i;
            EXPECT_EQ(rec.end, (*records)[i].end) << i;
            EXPECT_EQ(rec.countryCode, (*records)[i].countryCode) << i;
            EXPECT_EQ(rec.countryName, (*records)[i].countryName) << i;
        }
        // The indexes are the same for all three tables: the added record comes after index 5, and
        // the range from -5 to 0 holds neither address.
        EXPECT_EQ(ranges.GetRangesIndexFromIP("2.0.0.9"), 2);
        EXPECT_EQ(ranges.GetRangesIndexFromIP("200.1.1.1"), 5);
    }
}

// Bounds beyond 32 bits or below zero, as a damaged or hostile file may hold: the lookups answer as
// the block scan over the 64-bit numbers does, also when the wide bound turns up after whole blocks.
TEST(IpRangesTest, WideBoundsAnswerAsTheBlockScan)
{
    struct Case
    {
        const char* what;
        std::size_t at;
        std::int64_t start;
        std::int64_t end;
    };
    // The range from -7 to 0x100000000 contains every address, so it competes with the proper
    // record in each lookup. The reversed range, with its start above its end, contains none.
    const Case cases[] = {
        {"a negative start in the sorted table", 0, -1000, ip(9, 255, 255, 255)},
        {"a huge end after two whole blocks", 230, ip(200, 0, 0, 0), 0x7FFFFFFFFFFFFFFFLL},
        {"an overlapping wide range inside a block", 120, -7, 0x100000000LL},
        {"a reversed range", 40, 0x200000000LL, 5},
    };
    for (const auto& c : cases) {
        std::vector<IpRangeRecord> recs;
        for (int i = 0; i < 250; ++i)
            recs.push_back({ip(10, 0, i, 0), ip(10, 0, i, 127), "AT", std::to_string(i)});
        recs[c.at].start = c.start;
        recs[c.at].end = c.end;
        IpRanges ranges;
        ranges.loadBytes(IpRanges::encode(recs));
        ASSERT_EQ(ranges.size(), recs.size()) << c.what;
        EXPECT_EQ(ranges[c.at].start, c.start) << c.what;
        EXPECT_EQ(ranges[c.at].end, c.end) << c.what;
        for (const char* address : {"0.0.0.0", "1.2.3.4", "10.0.0.5", "10.0.40.5", "10.0.120.5", "10.0.120.200",
                                    "10.0.230.1", "10.0.249.127", "127.0.0.1", "200.0.0.1", "255.255.255.255"}) {
            const auto number = IpRanges::addressNumber(address);
            // Without this stop, the dereference below would read an empty optional.
            ASSERT_TRUE(number);
            EXPECT_EQ(ranges.GetRangesIndexFromIP(address), ranges.scanIndex(*number)) << c.what << ", " << address;
        }
    }
    std::vector<IpRangeRecord> sorted = {{-1000, ip(9, 255, 255, 255), "ZZ", "Low"},
                                         {ip(10, 0, 0, 0), ip(10, 0, 0, 255), "AT", "Austria"},
                                         {ip(200, 0, 0, 0), 0x7FFFFFFFFFFFFFFFLL, "XX", "High"}};
    IpRanges ranges;
    ranges.loadBytes(IpRanges::encode(sorted));
    EXPECT_EQ(ranges.GetRangesIndexFromIP("10.0.0.9"), 1);
    EXPECT_EQ(ranges.GetRangesIndexFromIP("250.1.1.1"), 2);
    EXPECT_EQ(ranges.GetRangesIndexFromIP("11.1.1.1"), 0);
    // No address text reaches this number; it shows that the scan itself works in 64 bits.
    EXPECT_EQ(ranges.scanIndex(0x100000000LL), 2);
}

TEST(IpRangesTest, RecordPastTheEndIsEmpty)
{
    IpRanges empty;
    // Index 0 is what a lookup in an empty table returns, so a caller may use it unchecked and
    // must get an empty record.
    EXPECT_EQ(empty[0].countryCode, "");
    EXPECT_EQ(empty[0].countryName, "");
}

TEST(IpRangesTest, FileLoadIgnoresATornTailAndCutsLongTexts)
{
    TempDir dir;
    std::string bytes = IpRanges::encode({{1, 2, "DEU", std::string(60, 'n')}, {3, 4, "AT", "Austria"}});
    // A three-letter code and a 60-letter name take no more room than short texts: encode() writes
    // records of one fixed size.
    ASSERT_EQ(bytes.size(), 2 * IpRangeRecord::kSize);
    ASSERT_TRUE(files::writeAtomically(dir / "ipranges.dat", bytes + "tail"));
    IpRanges ranges;
    ASSERT_TRUE(ranges.load(dir / "ipranges.dat"));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].countryCode, "DE");
    EXPECT_EQ(ranges[0].countryName, std::string(52, 'n'));
    EXPECT_EQ(ranges[1].end, 4);
    IpRanges missing;
    // A file that does not exist counts as success and leaves the table empty.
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
    // The order fits the bytes of the file names, capital G before small c. at.png is passed over,
    // and usa is cut to two letters.
    EXPECT_EQ(codes, (std::vector<std::string>{"GB", "C", "DE", "US"}));
    EXPECT_EQ(flags.indexOfCode("de"), 2);
    EXPECT_EQ(flags.indexOfCode("Us"), 3);
    // An unknown code gives 0, which is also the index of GB here.
    EXPECT_EQ(flags.indexOfCode("fr"), 0);
    FlagTable none;
    none.load(dir / "missing");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.indexOfCode("de"), 0);
}

} // namespace
