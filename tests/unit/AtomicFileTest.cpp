/*
 * Checks on real files that a save leaves either the whole new content or the untouched old one,
 * and that links, FIFOs, modes and damaged originals are respected. Most tests drive
 * files::writeAtomically and then look at bytes, inodes, modes and the entries of the folder. The
 * last one takes a file through readGuarded, markDamaged and SaveGuard, where the outcome of the
 * load decides whether a later save is allowed. Each test has a folder of its own, so counting its
 * entries reveals a leftover temporary.
 */
#include "storage/AtomicFile.h"
#include "storage/GuardedFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporaries)
{
    TempDir dir;
    const auto path = dir / "list.cfg";
    ASSERT_TRUE(files::writeAtomically(path, std::string(100000, 'a')));
    // Shorter than what it replaces: nothing of the long content may remain behind it.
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
    // The message has to name the path, so that a user can tell which file failed.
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
    // The name ".damaged" now belongs to other content, so the next copy gets a number and the
    // first one stays.
    ASSERT_TRUE(files::writeAtomically(path, "second"));
    EXPECT_EQ(files::keepDamagedCopy(path), dir / "guids.dat.damaged.1");
    EXPECT_EQ(files::readAll(dir / "guids.dat.damaged"), "first");
    EXPECT_EQ(files::readAll(dir / "guids.dat.damaged.1"), "second");
}

// With follow false a link is looked at itself, not its target. "struct" is needed because a
// function has the same name.
struct stat statOf(const std::filesystem::path& path, bool follow = true)
{
    struct stat st
    { };
    EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Hidden files count too, which matters because the temporaries of a save begin with a dot.
std::size_t entriesIn(const std::filesystem::path& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// The save must never write in place: a write that fails part-way (here: the file-size limit of a
// child process) leaves every byte of the old file, and a good write is a new file renamed over it.
TEST(AtomicFileTest, AFailedWriteLeavesTheOldBytesAndAGoodOneIsANewFile)
{
    TempDir dir;
    const auto path = dir / "servers.cfg";
    const std::string old(5000, 'o');
    ASSERT_TRUE(files::writeAtomically(path, old));
    // Writing in place would keep this number; a renamed new file brings another.
    const ino_t oldInode = statOf(path).st_ino;

    // The file-size limit holds for a whole process and an ordinary user cannot raise it again, so
    // only a child gets it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Going past the limit raises SIGXFSZ, which would kill the child. As it is ignored,
        // writing stops with an error after 1000 of the 100000 bytes.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit status is all that the parent learns: 7 for a reported failure, 0 for a claimed
        // success. _exit skips the exit handlers and the output buffers copied from the parent.
        const bool written = files::writeAtomically(path, std::string(100000, 'n')).ok();
        ::_exit(written ? 0 : 7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7) << "the failed write is reported";
    EXPECT_EQ(files::readAll(path), old);
    EXPECT_EQ(statOf(path).st_ino, oldInode);
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left";

    ASSERT_TRUE(files::writeAtomically(path, "new"));
    EXPECT_EQ(files::readAll(path), "new");
    EXPECT_NE(statOf(path).st_ino, oldInode);
}

TEST(AtomicFileTest, ASymlinkStaysAndItsTargetIsWritten)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "elsewhere");
    const auto real = dir / "elsewhere" / "servers.cfg";
    ASSERT_TRUE(files::writeAtomically(real, "old"));
    // A relative target counts from the folder of the link, not from the working directory.
    std::filesystem::create_symlink("elsewhere/servers.cfg", dir / "servers.cfg");
    ASSERT_TRUE(files::writeAtomically(dir / "servers.cfg", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "servers.cfg"));
    EXPECT_EQ(files::readAll(real), "new");
    EXPECT_EQ(entriesIn(dir / "elsewhere"), 1u);

    // A link whose target does not exist yet: the target is made, the link stays, through a chain.
    std::filesystem::create_symlink("hop", dir / "guids.dat");
    // guids.dat leads to hop, and hop to elsewhere/guids.dat, which does not exist before the
    // save.
    std::filesystem::create_symlink("elsewhere/guids.dat", dir / "hop");
    ASSERT_TRUE(files::writeAtomically(dir / "guids.dat", "made"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "guids.dat"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "hop"));
    EXPECT_EQ(files::readAll(dir / "elsewhere" / "guids.dat"), "made");

    // A loop of links is an error, not a replaced link.
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    EXPECT_FALSE(files::writeAtomically(dir / "loop-a", "x"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "loop-a"));
}

TEST(AtomicFileTest, AFifoIsWrittenNotReplacedAndAFolderIsRefused)
{
    TempDir dir;
    const auto fifo = dir / "export.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO waits for the other end, so reader and writer need a thread each. The reader
    // is done when the writer closes.
    std::thread reader([&] {
        std::ifstream in(fifo);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const auto written = files::writeAtomically(fifo, "through the pipe");
    // `received` belongs to the reader until this join.
    reader.join();
    EXPECT_TRUE(written) << written.error();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(statOf(fifo, false).st_mode));
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    std::filesystem::create_directory(dir / "folder");
    const auto refused = files::writeAtomically(dir / "folder", "x");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(AtomicFileTest, AnExistingFileKeepsItsModeAndASecretNeverOpensUp)
{
    struct Case
    {
        unsigned existing;
        unsigned requested;
        unsigned expected;
    };
    // Asked for 0644, a save keeps the mode the file has, be it 0600 or 0666. Asked for 0600, it
    // takes rights away, as 0640 becomes 0600, but adds none, as 0400 stays. The setuid bit of
    // 04755 is dropped.
    const Case cases[] = {
        {0644, 0644, 0644}, {0600, 0644, 0600}, {0666, 0644, 0666},  {0640, 0600, 0600},
        {0644, 0600, 0600}, {0400, 0600, 0400}, {04755, 0644, 0755},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.existing << " asked " << c.requested);
        EXPECT_EQ(files::keptMode(c.existing, c.requested), c.expected);
        const auto path = dir / "file";
        // Each case starts with a new file, so its mode comes from the chmod below alone.
        std::filesystem::remove(path);
        ASSERT_TRUE(files::writeAtomically(path, "old"));
        ASSERT_EQ(::chmod(path.c_str(), c.existing & 0777), 0);
        ASSERT_TRUE(files::writeAtomically(path, "new", c.requested));
        EXPECT_EQ(statOf(path).st_mode & 0777, c.expected & 0777);
    }
    const auto fresh = dir / "fresh";
    // Without an earlier file the requested mode is the one that counts.
    ASSERT_TRUE(files::writeAtomically(fresh, "x", 0600));
    EXPECT_EQ(statOf(fresh).st_mode & 0777, 0600u);
}

TEST(AtomicFileTest, StaleTemporariesOfInterruptedSavesAreRemoved)
{
    TempDir dir;
    // What a save leaves when it is killed before its rename.
    files::AtomicWriter interrupted(dir / "servers.cfg");
    // The writer is never told to finish and lives until the test ends, so its temporary is still
    // there when the cleanup runs.
    ASSERT_TRUE(interrupted.open());
    ASSERT_TRUE(interrupted.write("half"));
    // The temporary is the only entry so far, so the loop finds its name without knowing it.
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left = e.path().filename().string();
    EXPECT_TRUE(files::isSaveTemporary(left)) << left;

    // Names that must stay: one has the marker but no leading dot, one has a shorter ending, and
    // two have no marker at all.
    const char* kept[] = {".bashrc.backup", "servers.cfg.korvix2-save.abcdef", ".x.korvix2-save.abc", "names.txt"};
    for (const char* name : kept)
        std::ofstream(dir / name) << "keep";
    // This folder and the link below are named like temporaries, so it is their type that has to
    // keep them.
    std::filesystem::create_directory(dir / ".dir.korvix2-save.Abc123");
    std::filesystem::create_symlink("names.txt", dir / ".link.korvix2-save.Abc123");
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / left));
    for (const char* name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(dir / ".dir.korvix2-save.Abc123"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ".link.korvix2-save.Abc123"));
}

// The one rule of every loaded file: what could not be read is kept, by a copy or by never saving over it.
TEST(GuardedFileTest, WhatCouldNotBeReadIsCopiedOrNeverSavedOver)
{
    using State = files::FileLoad::State;
    struct Case
    {
        const char* what;
        State state;
        bool copied; // a NAME.damaged copy holds the original
        bool kept;   // no save may replace the file
    };
    // No row has both flags: once a copy holds the original, the file may be replaced, and without
    // a copy it must stay. A missing or loaded file needs neither.
    const Case cases[] = {
        {"missing", State::Missing, false, false},
        {"loaded", State::Loaded, false, false},
        {"unreadable", State::Unreadable, false, true},
        {"damaged", State::Damaged, true, false},
        {"damaged, no room for a copy", State::Damaged, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir / "list.dat";
        if (c.state == State::Unreadable) {
            std::filesystem::create_directory(file); // there, but no file to read
        } else if (c.state != State::Missing) {
            ASSERT_TRUE(files::writeAtomically(file, "original"));
        }
        // Takes the names from .damaged to .damaged.999 with folders, so that no copy can be made.
        if (c.state == State::Damaged && !c.copied) {
            std::filesystem::create_directory(dir / "list.dat.damaged");
            for (int n = 1; n < 1000; ++n)
                std::filesystem::create_directory(dir / ("list.dat.damaged." + std::to_string(n)));
        }

        files::FileLoad load;
        const auto bytes = files::readGuarded(file, load);
        EXPECT_EQ(bytes.has_value(), c.state == State::Loaded || c.state == State::Damaged);
        // Reading returns the bytes of a damaged file like those of a good one. Damage shows only
        // when the content is parsed, so the caller reports it here, and this step tries to make
        // the copy.
        if (c.state == State::Damaged)
            files::markDamaged(file, "list.dat: torn", load);
        EXPECT_EQ(load.state, c.state);
        // A missing file is no failure: it carries no error and may be created by the next save.
        EXPECT_EQ(load.ok(), c.state == State::Loaded || c.state == State::Missing);
        EXPECT_EQ(load.keepFile(), c.kept);
        EXPECT_EQ(load.error.empty(), load.ok());
        EXPECT_EQ(load.damagedCopy.has_value(), c.copied);
        if (c.copied) {
            EXPECT_EQ(files::readAll(*load.damagedCopy), "original");
        }

        files::SaveGuard guard;
        // The guard learns from the load whether the file is protected, so this has to come before
        // the first question about saving.
        guard.afterLoad(file, load);
        EXPECT_EQ(guard.allowSave(file).ok(), !c.kept);
        // The same file under another name is the same file.
        std::filesystem::create_symlink(file, dir / "link.dat");
        EXPECT_EQ(guard.allowSave(dir / "link.dat").ok(), !c.kept);
        // The protection belongs to the one file; others in the same folder can be saved.
        EXPECT_TRUE(guard.allowSave(dir / "other.dat").ok());
        // A later load that reads the file lifts the protection.
        guard.afterLoad(file, files::FileLoad{State::Loaded, {}, {}});
        EXPECT_TRUE(guard.allowSave(file).ok());
    }
}

} // namespace
