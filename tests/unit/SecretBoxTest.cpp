/*
 * Runs protect and unprotect against a real key file on disk. A protected value has to hide its
 * text, differ from call to call and open only under the key that made it, while text without the
 * prefix passes through unprotect as it is. The key's place follows XDG_CONFIG_HOME, so pointing
 * that at another folder stands in for another user. The TempDir comes first in every test, before
 * the key path is asked for.
 */
#include "storage/SecretBox.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(SecretBoxTest, ProtectedValuesOpenOnlyWithTheSameKey)
{
    TempDir dir;
    const auto stored = secret::protect("rcon pass \xE4");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(secret::isProtected(*stored));
    EXPECT_EQ(stored->find("rcon pass"), std::string::npos);
    EXPECT_NE(*secret::protect("rcon pass \xE4"), *stored) << "a fresh nonce every time";
    const auto opened = secret::unprotect(*stored);
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.value, "rcon pass \xE4");

    struct stat st
    { };
    ASSERT_EQ(::stat(secret::keyFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string tampered = *stored;
    // Whatever stood there, the character changes: an A becomes B, anything else becomes A. Base64
    // padding can fill the last two places, so the third from the end is data.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(secret::unprotect(tampered).ok);
    EXPECT_FALSE(secret::unprotect(std::string(secret::kPrefix) + "not base64!").ok);

    ::setenv("XDG_CONFIG_HOME", (dir / "someone-else").c_str(), 1);
    EXPECT_FALSE(secret::unprotect(*stored).ok);
}

// The key stays its user's: the key folder 0700, the key file 0600, also when an older setup or a
// copy left them open.
TEST(SecretBoxTest, TheKeyIsPrivateToItsUser)
{
    TempDir dir;
    const auto key = secret::keyFilePath();
    std::filesystem::create_directories(key.parent_path());
    ::chmod(key.parent_path().c_str(), 0755);
    {
        std::ofstream out(key, std::ios::binary);
        // 32 bytes pass as a whole key, so protect goes on to use this file and has to tighten the
        // modes itself.
        out << std::string(32, 'k');
    }
    ::chmod(key.c_str(), 0644);
    ASSERT_TRUE(secret::protect("pw").has_value());
    struct stat st
    { };
    ASSERT_EQ(::stat(key.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SecretBoxTest, PlainValuesAreReadAsTheyAre)
{
    TempDir dir;
    const auto opened = secret::unprotect("plainpw");
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.value, "plainpw");
}

TEST(SecretBoxTest, DamagedKeyFileIsReportedAndLeftAlone)
{
    TempDir dir;
    std::filesystem::create_directories(secret::keyFilePath().parent_path());
    {
        std::ofstream(secret::keyFilePath()) << "short";
    }
    std::string error;
    EXPECT_FALSE(secret::protect("x", &error).has_value());
    EXPECT_NE(error.find("damaged"), std::string::npos);
    // A fresh key written over the file would end the chance of repairing the old one.
    std::ifstream in(secret::keyFilePath());
    std::string content;
    in >> content;
    EXPECT_EQ(content, "short");
}

} // namespace
