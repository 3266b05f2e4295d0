#include "storage/AtomicFile.h"
#include "storage/Trace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(TraceTest, TheFileIsTheUsersOwnAndNeverALink)
{
    TempDir dir;
    const auto file = dir / "trace.txt";
    ASSERT_TRUE(trace::open(file));
    trace::failure("TraceTest", "one line");
    trace::close();
    struct stat st
    { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(files::readAll(file)->find("TraceTest MSG: one line"), std::string::npos);

    // A link put where the trace goes (to a file the user would not have it write) is refused.
    const auto target = dir / "other.txt";
    ASSERT_TRUE(files::writeAtomically(target, "kept\n"));
    std::filesystem::create_symlink(target, dir / "link.txt");
    EXPECT_FALSE(trace::open(dir / "link.txt"));
    EXPECT_FALSE(trace::enabled());
    trace::line("nothing");
    EXPECT_EQ(*files::readAll(target), "kept\n");
}

} // namespace
