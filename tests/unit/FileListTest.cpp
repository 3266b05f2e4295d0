/*
 * Checks joining of path parts and the listing of files by pattern, flat or with subfolders,
 * against a small tree built with touch().
 */
#include "storage/FileList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace korvix;
using korvix::test::TempDir;

namespace {

void touch(const std::filesystem::path& p)
{
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed on return.
    std::ofstream(p) << "x";
}

TEST(FileListTest, AddPathPartJoinsWithOneSeparator)
{
    EXPECT_EQ(appendPathPart("/data/flags", "de.bmp"), "/data/flags/de.bmp");
    EXPECT_EQ(appendPathPart("/data/flags/", "de.bmp"), "/data/flags/de.bmp");
    // An empty folder still gets the separator, which makes the result an absolute path.
    EXPECT_EQ(appendPathPart("", "de.bmp"), "/de.bmp");
}

TEST(FileListTest, ListsMatchingFilesSortedAndDepthFirst)
{
    TempDir dir;
    touch(dir / "de.bmp");
    touch(dir / "AT.BMP");
    touch(dir / "readme.txt");
    touch(dir / "sub" / "b" / "x.bmp");
    touch(dir / "sub" / "a.bmp");
    // A directory whose name fits the pattern must not be listed.
    std::filesystem::create_directories(dir / "folder.bmp");
    const std::string root = dir.path().string();

    // The entry already there must survive, since listFiles appends to the vector.
    std::vector<std::string> flat = {"kept"};
    listFiles(root, flat, "*.bmp", false);
    // "*.bmp" also matches "AT.BMP", which sorts first because 'A' comes before 'd'.
    EXPECT_EQ(flat, (std::vector<std::string>{"kept", root + "/AT.BMP", root + "/de.bmp"}));

    std::vector<std::string> deep;
    listFiles(root, deep, "*.bmp", true);
    EXPECT_EQ(deep, (std::vector<std::string>{root + "/AT.BMP", root + "/de.bmp", root + "/sub/a.bmp",
                                              root + "/sub/b/x.bmp"}));

    std::vector<std::string> none;
    listFiles(root + "/missing", none, "*.bmp", true);
    EXPECT_TRUE(none.empty());
}

} // namespace
