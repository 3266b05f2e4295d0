// korvix2-cli keygen and release: the key pair the release maintainers use, the signatures of a
// release, and the updater applying what the tool signed.
#include "CliRunner.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "storage/AtomicFile.h"
#include "updater/QtHttpClient.h"
#include "updater/Signing.h"
#include "updater/UpdateProcedure.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvix {
namespace {
namespace fs = std::filesystem;

// Gives "key" for "note\nkey\n". For a single line rfind returns npos, and npos + 1 wraps to 0, so
// the whole text is returned.
std::string lastLine(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(files::writeAtomically(path, bytes));
}

// Every .sig file below `dir`.
std::vector<std::string> signatures(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() == ".sig")
            found.push_back(entry.path().lexically_relative(dir).string());
    }
    // Directory iteration has no fixed order; sorting lets the tests compare against a literal
    // list.
    std::sort(found.begin(), found.end());
    return found;
}

class CliReleaseTest : public testing::Test
{
protected:
    // Runs after the members are initialised, so the key path is known. Every test gets a fresh
    // key pair, and the public key is taken from the last line keygen prints.
    void SetUp() override
    {
        const auto run = test::runCli({"keygen", "--secret", key.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        publicKey = lastLine(run.out);
    }

    test::TempDir dir;
    fs::path key = dir.path() / "release.key";
    fs::path release = dir.path() / "www";
    std::string publicKey;
};

TEST_F(CliReleaseTest, KeygenWritesAPrivateKeyAndPrintsItsPublicHalf)
{
    // The keyword struct is needed because a function named stat hides the type.
    struct stat info
    { };
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string secret = files::readAll(key).value();
    EXPECT_EQ(updater::publicKeyOf(secret).value(), publicKey);

    // keygen must not replace an existing file, since an overwritten secret key could not be
    // recovered.
    ASSERT_TRUE(files::writeAtomically(dir.path() / "precious.key", "precious"));
    const auto again = test::runCli({"keygen", "--secret", (dir.path() / "precious.key").string()});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(files::readAll(dir.path() / "precious.key").value(), "precious");
}

TEST_F(CliReleaseTest, ReleasedVersionIsAppliedByTheUpdater)
{
    // Mixes both path separators, names one file twice and ends with an unknown kind of line. The
    // duplicate still yields one signature, the backslashes lead to share/korvix2/weapons.txt, and
    // the deleted file needs no copy under dl/.
    const std::string jobs = "end:Korvix2.exe\r\nupd:bin/Korvix2\r\nupd:share\\korvix2\\weapons.txt\r\n"
                             "upd:bin/Korvix2\r\ndel:share/korvix2/old.txt\r\nnote:for the log\r\n";
    write(release / "akt.txt", "4\n");
    write(release / "ver4.txt", jobs);
    // The literal is split because E is a hex digit and would be read as part of the escape. The
    // explicit length of 17 (1 + 15 + 1) keeps the zero byte at the end.
    write(release / "dl/bin/Korvix2", std::string("\x7f"
                                                  "ELF new program\0",
                                                  17));
    write(release / "dl/share/korvix2/weapons.txt", "scr_allow_mp44\r\n");
    const auto run = test::runCli({"release", "--secret", key.string(), release.string(), "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The comparison is exact, so it also shows that akt.txt gets no signature.
    EXPECT_EQ(signatures(release),
              (std::vector<std::string>{"dl/bin/Korvix2.sig", "dl/share/korvix2/weapons.txt.sig", "ver4.txt.sig"}));
    EXPECT_NE(run.err.find("note:for the log"), std::string::npos) << "a line the updater ignores is pointed out";
    const std::string secret = files::readAll(key).value();
    // Looking for the first 16 characters also catches output that holds only part of the secret.
    EXPECT_EQ(run.out.find(secret.substr(0, 16)), std::string::npos);
    EXPECT_EQ(run.err.find(secret.substr(0, 16)), std::string::npos);

    // The update server publishes the folder as it is.
    test::LoopbackHttpServer server;
    for (const auto& entry : fs::recursive_directory_iterator(release)) {
        if (entry.is_regular_file())
            server.put("/" + entry.path().lexically_relative(release).string(), files::readAll(entry.path()).value());
    }
    const fs::path program = dir.path() / "install";
    write(program / "bin/Korvix2", "old program");
    write(program / "share/korvix2/old.txt", "old");
    updater::UpdateSettings settings;
    settings.baseUrl = server.baseUrl();
    // One below the released version 4, so there is a single job list to apply.
    settings.currentVersion = 3;
    settings.publicKey = publicKey;
    updater::QtHttpClient http;
    updater::LinuxProcessControl processes;
    // The callback that takes a duration does nothing, so it adds no real waiting to the test.
    updater::UpdateEnvironment environment{http, processes, [](std::chrono::milliseconds) {}, {}};
    const auto outcome = updater::runUpdate(program, settings, environment);
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_EQ(files::readAll(program / "bin/Korvix2").value(), std::string("\x7f"
                                                                           "ELF new program\0",
                                                                           17));
    EXPECT_EQ(files::readAll(program / "share/korvix2/weapons.txt").value(), "scr_allow_mp44\r\n");
    EXPECT_FALSE(fs::exists(program / "share/korvix2/old.txt"));

    // The list's signature holds for its own version only.
    const std::string listSignature = files::readAll(release / "ver4.txt.sig").value();
    EXPECT_TRUE(updater::verifyJobList(publicKey, 4, jobs, listSignature));
    // List and signature are the same bytes as above and only the version differs. The signature
    // therefore has to cover the number as well, or an old list could be passed off as a newer
    // one.
    EXPECT_FALSE(updater::verifyJobList(publicKey, 5, jobs, listSignature));
}

TEST_F(CliReleaseTest, JobListTheUpdaterWouldRefuseIsNotSigned)
{
    struct Case
    {
        const char* what;
        std::string jobs;
        int exitCode;
    };
    // Refused content exits with 1, a file that cannot be found with 3. In the first case the
    // first line is valid and its file exists, yet it must not be signed either, because the
    // second line is refused. The last list is 16 + 65536 = 65552 bytes long.
    const Case cases[] = {
        {"a file outside Korvix2's", "upd:bin/Korvix2\ndel:share/keyrings/login.keyring\n", 1},
        {"the updater's own settings", "upd:lib/korvix2/autoupdate.ini\n", 1},
        {"a path that climbs out", "upd:share/korvix2/../../.bashrc\n", 1},
        {"another program ended", "end:bash\n", 1},
        {"a bare upd", "upd\n", 1},
        {"a file missing under dl/", "upd:share/korvix2/missing.txt\n", 3},
        {"a list larger than the updater takes", "upd:bin/Korvix2\n" + std::string(64 * 1024, '#'), 1},
    };
    write(release / "dl/bin/Korvix2", "program");
    // The file is really there, so the refusal comes from its path; a missing file would give exit
    // code 3.
    write(release / "dl/lib/korvix2/autoupdate.ini", "[Autoupdate]\npubkey=attacker\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites ver7.txt in the same folder, so a signature left behind by one case
        // would also fail the ones after it.
        write(release / "ver7.txt", c.jobs);
        const auto run = test::runCli({"release", "--secret", key.string(), release.string(), "7"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err, "");
        EXPECT_EQ(signatures(release), std::vector<std::string>{}) << "nothing is signed of a refused release";
    }
}

TEST_F(CliReleaseTest, ReleaseWithoutAUsableKeyOrListFails)
{
    // A list that only deletes needs no file under dl/, which leaves the key as the only reason
    // for the first two cases to fail.
    write(release / "ver1.txt", "del:share/korvix2/x\n");
    write(dir.path() / "not.key", "not a key");
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
    };
    // A version without a list, here 2, exits with 3 like an unusable key. Version 0 and a missing
    // version are usage errors and exit with 2.
    const Case cases[] = {
        {{"release", "--secret", (dir.path() / "not.key").string(), release.string(), "1"}, 3},
        {{"release", "--secret", (dir.path() / "missing.key").string(), release.string(), "1"}, 3},
        {{"release", "--secret", key.string(), release.string(), "2"}, 3},
        {{"release", "--secret", key.string(), release.string(), "0"}, 2},
        {{"release", "--secret", key.string(), release.string()}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args.back());
        const auto run = test::runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(signatures(release), std::vector<std::string>{});
    }
}

} // namespace
} // namespace korvix

// The tests need their own main because Qt's network classes rely on an application object, which
// has to exist while the tests run. InitGoogleTest comes first and takes its own flags out of argv
// before Qt sees it.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
