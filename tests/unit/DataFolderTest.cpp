/*
 * Checks where the data folder is looked for, how it is created, and how files in it relate to the
 * ones in the share folder. A DataFolder is built from both paths; shipped() picks between them,
 * and seedLanguageFiles() copies from share to data. The tests work in temporary directories, but
 * the first one also changes environment variables, which belong to the whole process.
 */
#include "storage/AtomicFile.h"
#include "storage/DataFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(DataFolderTest, OptionThenEnvironmentThenUserDefault)
{
    TempDir dir;
    ::setenv("KORVIX2_DATA_DIR", (dir / "env").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    // Both variables are set here, so the option has to beat them; each unset below then uncovers
    // the next source.
    EXPECT_EQ(DataFolder::resolveDataDir(std::string((dir / "opt").string())), dir / "opt");
    EXPECT_EQ(DataFolder::resolveDataDir(std::nullopt), dir / "env");
    ::unsetenv("KORVIX2_DATA_DIR");
    // The XDG and HOME locations get a "Korvix2" folder appended, while the option and
    // KORVIX2_DATA_DIR are used as they stand.
    EXPECT_EQ(DataFolder::resolveDataDir(std::nullopt), dir / "xdg" / "Korvix2");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(DataFolder::resolveDataDir(std::nullopt), dir / ".local" / "share" / "Korvix2");
}

TEST(DataFolderTest, ShippedFilesPreferTheUsersCopy)
{
    TempDir dir;
    const DataFolder folder(dir / "data", dir / "share");
    ASSERT_TRUE(folder.ensureExists());
    EXPECT_EQ(folder.shipped("ipranges.dat"), dir / "share" / "ipranges.dat");
    ASSERT_TRUE(files::writeAtomically(dir / "data" / "ipranges.dat", "own"));
    // The same object now answers differently, so the choice has to be made at each call and not
    // once at construction.
    EXPECT_EQ(folder.shipped("ipranges.dat"), dir / "data" / "ipranges.dat");
    EXPECT_EQ(folder.file("servers.cfg"), dir / "data" / "servers.cfg");
}

TEST(DataFolderTest, LanguageFilesAreSeededWithoutOverwriting)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "share");
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "deutsch.ml", "shipped de"));
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "english.ml", "shipped en"));
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "ipranges.dat", "table"));
    const DataFolder folder(dir / "data", dir / "share");
    ASSERT_TRUE(folder.ensureExists());
    ASSERT_TRUE(files::writeAtomically(dir / "data" / "deutsch.ml", "user edited"));
    folder.seedLanguageFiles();
    EXPECT_EQ(files::readAll(dir / "data" / "deutsch.ml"), "user edited");
    EXPECT_EQ(files::readAll(dir / "data" / "english.ml"), "shipped en");
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "ipranges.dat")) << "big tables are not copied";
}

TEST(DataFolderTest, UncreatableFolderIsReported)
{
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / "file", "x"));
    // A regular file stands where a parent directory is needed, so creation fails whatever rights
    // the user has.
    const DataFolder folder(dir / "file" / "data", dir / "share");
    std::string error;
    EXPECT_FALSE(folder.ensureExists(&error));
    EXPECT_FALSE(error.empty());
}

} // namespace
