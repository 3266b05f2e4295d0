/*
 * Checks the list of names kept by GUID: how names enter it, how long they may be, and how it is
 * saved to and loaded from a file of fixed-size records. nameForGuid() both looks up and records,
 * while setNameForGuid() and setOrAppend() rename, each with its own rule for an unknown GUID. A
 * load that finds a torn file affects later saves, so the order of load and save matters in the
 * tests on damaged files.
 */
#include "identity/GuidDatabase.h"
#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(GuidDatabaseTest, FirstSightingRecordsATrimmedNameAndAnswersEmpty)
{
    GuidDatabase db;
    EXPECT_EQ(db.nameForGuid(421337, "  ^1Red Fox  "), "");
    // A known GUID returns the stored name, and the name passed in is ignored.
    EXPECT_EQ(db.nameForGuid(421337, "Another Name"), "^1Red Fox");
    EXPECT_EQ(db.count(), 1u);
}

TEST(GuidDatabaseTest, OnlySixCharacterGuidsCount)
{
    struct Case
    {
        std::int32_t guid;
        bool counts;
    };
    // The minus sign counts as a character, so -12345 has six and is accepted, while 99999 has
    // five.
    const Case cases[] = {{100000, true}, {999999, true}, {99999, false}, {1000000, false}, {0, false}, {-12345, true}};
    for (const auto& c : cases) {
        GuidDatabase db;
        db.nameForGuid(c.guid, "name");
        db.setNameForGuid(c.guid, "other");
        // The second call renames an accepted GUID, so the count stays 1; a refused one is added
        // by neither call.
        EXPECT_EQ(db.count(), c.counts ? 1u : 0u) << c.guid;
    }
    EXPECT_EQ(guidNumber("421337"), 421337);
    EXPECT_EQ(guidNumber("0"), 0);
    EXPECT_EQ(guidNumber("abc"), 0);
    EXPECT_EQ(guidNumber(""), 0);
}

TEST(GuidDatabaseTest, FirstSightingKeeps39CharactersTheAdministrator40)
{
    const std::string forty(40, 'n');
    GuidDatabase db;
    db.nameForGuid(111111, forty);
    EXPECT_EQ(db.nameForGuid(111111, ""), std::string(39, 'n'));
    // The blanks are trimmed before the cut: 43 characters remain, and the first 40 are kept.
    db.setNameForGuid(111111, "  " + forty + "xyz  ");
    EXPECT_EQ(db.nameForGuid(111111, ""), forty);
    db.setNameForGuid(222222, forty); // a new GUID set by name is recorded like a first sighting
    EXPECT_EQ(db.nameForGuid(222222, ""), std::string(39, 'n'));
}

TEST(GuidDatabaseTest, FileRoundTripAndPartialTail)
{
    TempDir dir;
    GuidDatabase db;
    db.nameForGuid(123456, "Gr\xFCn");
    db.nameForGuid(654321, std::string(45, 'x'));
    ASSERT_TRUE(db.save(dir / "guids.dat"));
    const std::string raw = *files::readAll(dir / "guids.dat");
    ASSERT_EQ(raw.size(), 2 * GuidRecord::kSize);
    // 123456 is 0x1E240, stored lowest byte first as 40 E2 01 00, then the length 4 and the name.
    // The size 9 is given because the literal contains a zero byte.
    EXPECT_EQ(raw.substr(0, 9), std::string("\x40\xE2\x01\x00\x04Gr\xFCn", 9));

    // A torn last record is ignored; the whole ones load.
    ASSERT_TRUE(files::writeAtomically(dir / "guids.dat", raw + "\x01\x02\x03"));
    GuidDatabase loaded;
    const auto result = loaded.load(dir / "guids.dat");
    ASSERT_EQ(result.state, files::FileLoad::State::Damaged);
    EXPECT_EQ(result.damagedCopy, dir / "guids.dat.damaged")
        << "the torn original is kept before a save drops its tail";
    EXPECT_EQ(files::readAll(dir / "guids.dat.damaged"), raw + "\x01\x02\x03");
    const auto records = loaded.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].guid, 123456);
    EXPECT_EQ(records[0].name, "Gr\xFCn");
    EXPECT_EQ(records[1].name, std::string(39, 'x'));

    GuidDatabase missing;
    // A file that is not there is told apart from a damaged one and leaves the list empty.
    EXPECT_TRUE(missing.load(dir / "none.dat").missing());
    EXPECT_EQ(missing.count(), 0u);
}

TEST(GuidDatabaseTest, TornFileWithoutACopyIsNotSavedOver)
{
    TempDir dir;
    GuidDatabase db;
    db.nameForGuid(123456, "Kept");
    ASSERT_TRUE(db.save(dir / "guids.dat"));
    const std::string torn = *files::readAll(dir / "guids.dat") + "\x01\x02";
    ASSERT_TRUE(files::writeAtomically(dir / "guids.dat", torn));
    // Every name a copy could take is already something else.
    std::filesystem::create_directory(dir / "guids.dat.damaged");
    // Directories take "guids.dat.damaged" and the numbered names from .1 to .999, so no copy of
    // the torn file can be written.
    for (int n = 1; n < 1000; ++n)
        std::filesystem::create_directory(dir / ("guids.dat.damaged." + std::to_string(n)));

    GuidDatabase loaded;
    const auto result = loaded.load(dir / "guids.dat");
    EXPECT_EQ(result.state, files::FileLoad::State::Damaged);
    EXPECT_TRUE(result.keepFile());
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(loaded.count(), 1u) << "the whole records are still there to use";
    loaded.nameForGuid(234567, "New");
    // The database remembers the failed copy from its load: saving would drop the torn tail, of
    // which no copy exists, so it is refused.
    EXPECT_FALSE(loaded.save(dir / "guids.dat"));
    EXPECT_EQ(files::readAll(dir / "guids.dat"), torn);
}

TEST(GuidDatabaseTest, OverlongLengthByteIsCutToTheRecord)
{
    std::string record("\x40\xE2\x01\x00", 4);
    // The length byte claims 255 characters, but only 40 name bytes follow; the name must end with
    // the record.
    record += static_cast<char>(0xFF);
    record += std::string(40, 'a');
    GuidDatabase db;
    db.loadBytes(record);
    ASSERT_EQ(db.count(), 1u);
    EXPECT_EQ(db.records()[0].name, std::string(40, 'a'));
}

TEST(GuidDatabaseTest, ImportSetsTheFirstMatchOrAppends)
{
    GuidDatabase db;
    db.nameForGuid(123456, "old");
    db.setOrAppend(123456, "new");
    // 7 is too short for nameForGuid(), but setOrAppend() takes a GUID of any length.
    db.setOrAppend(7, "seven");
    const auto records = db.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "new");
    EXPECT_EQ(records[1].guid, 7);
    db.clear();
    EXPECT_EQ(db.count(), 0u);
    // Emptying the list does not clear the modified mark.
    EXPECT_TRUE(db.modified());
}

} // namespace
