// korvix2-cli keygen and sign: the key pair the release maintainers use, and the .sig files the
// updater checks.
#include "CliRunner.h"
#include "TestSupport.h"
#include "storage/AtomicFile.h"
#include "updater/Signing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvix {
namespace {

std::string lastLine(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

TEST(CliSigningTest, KeygenThenSignGivesSignaturesTheUpdaterAccepts)
{
    test::TempDir dir;
    const auto key = dir.path() / "release.key";
    const auto run = test::runCli({"keygen", "--secret", key.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string publicKey = lastLine(run.out);
    const std::string secret = files::readAll(key).value();
    EXPECT_EQ(updater::publicKeyOf(secret).value(), publicKey);

    const auto payload = dir.path() / "Korvix2";
    ASSERT_TRUE(files::writeAtomically(payload, std::string("\x7f" "ELF binary\0bytes", 17)));
    const auto signedRun = test::runCli({"sign", "--secret", key.string(), payload.string()});
    ASSERT_EQ(signedRun.exitCode, 0) << signedRun.err;
    const std::string signature = files::readAll(payload.string() + ".sig").value();
    EXPECT_TRUE(updater::verify(publicKey, files::readAll(payload).value(), signature));
    EXPECT_FALSE(updater::verify(publicKey, "other bytes", signature));
    EXPECT_FALSE(updater::verify(std::string(updater::builtInPublicKey()), files::readAll(payload).value(), signature));

    // The secret key shows up nowhere in what the tool prints.
    for (const auto& output : {run.out, run.err, signedRun.out, signedRun.err})
        EXPECT_EQ(output.find(secret.substr(0, 16)), std::string::npos);
}

TEST(CliSigningTest, RefusesToOverwriteAKeyOrToSignWithoutOne)
{
    test::TempDir dir;
    const auto key = dir.path() / "release.key";
    ASSERT_TRUE(files::writeAtomically(key, "precious"));
    const auto again = test::runCli({"keygen", "--secret", key.string()});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(files::readAll(key).value(), "precious");

    const auto payload = dir.path() / "file";
    ASSERT_TRUE(files::writeAtomically(payload, "x"));
    struct Case
    {
        std::filesystem::path secret;
        const char* what;
    };
    for (const Case& c : {Case{key, "not a key"}, Case{dir.path() / "missing.key", "no key file"}}) {
        const auto run = test::runCli({"sign", "--secret", c.secret.string(), payload.string()});
        EXPECT_EQ(run.exitCode, 3) << c.what;
        EXPECT_FALSE(std::filesystem::exists(payload.string() + ".sig")) << c.what;
    }
}

} // namespace
} // namespace korvix
