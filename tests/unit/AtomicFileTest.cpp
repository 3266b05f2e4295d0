#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporaries)
{
    TempDir dir;
    const auto path = dir / "list.cfg";
    ASSERT_TRUE(files::writeAtomically(path, std::string(100000, 'a')));
    ASSERT_TRUE(files::writeAtomically(path, "short"));
    EXPECT_EQ(files::readAll(path), "short");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFileTest, FailureLeavesTheOldFileAndSaysWhy)
{
    TempDir dir;
    const auto written = files::writeAtomically(dir / "missing-folder" / "x.cfg", "data");
    EXPECT_FALSE(written);
    EXPECT_NE(written.error().find("missing-folder"), std::string::npos);
    const auto read = files::readAll(dir / "nothing");
    EXPECT_FALSE(read.has_value());
    EXPECT_NE(read.error().find("nothing"), std::string::npos);
}

TEST(AtomicFileTest, DamagedCopiesAreNeverOverwritten)
{
    TempDir dir;
    const auto path = dir / "guids.dat";
    ASSERT_TRUE(files::writeAtomically(path, "first"));
    EXPECT_EQ(files::keepDamagedCopy(path), dir / "guids.dat.damaged");
    EXPECT_EQ(files::keepDamagedCopy(path), dir / "guids.dat.damaged") << "same content, same copy";
    ASSERT_TRUE(files::writeAtomically(path, "second"));
    EXPECT_EQ(files::keepDamagedCopy(path), dir / "guids.dat.damaged.1");
    EXPECT_EQ(files::readAll(dir / "guids.dat.damaged"), "first");
    EXPECT_EQ(files::readAll(dir / "guids.dat.damaged.1"), "second");
}

} // namespace
