/*
 * Checks the one-line JSON form in which requests and answers travel: what is encoded must decode
 * to the same fields, and lines that do not fit are refused. The texts are game bytes, not UTF-8,
 * so the tests send bytes that are invalid as UTF-8.
 */
#include "core/FolderRequests.h"

#include <gtest/gtest.h>

using namespace korvix;

namespace {

TEST(FolderRequestsTest, EveryByteOfAGameTextSurvivesTheWire)
{
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    FolderRequest request = FolderRequest::named("servers-add");
    request.text = bytes + "\n127.0.0.1:28960";
    request.name = "J\xFCrgen";
    request.secret = bytes;
    // Too large for 32 bits, whose signed maximum is 2147483647, so a narrowed index would show.
    request.index = 12345678901LL;
    // The default is true, so a field lost on the way would be noticed.
    request.lookup = false;
    const std::string line = encodeRequest(request);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "a request must stay one line";
    const auto decoded = decodeRequest(line);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->command, request.command);
    EXPECT_EQ(decoded->text, request.text);
    EXPECT_EQ(decoded->name, request.name);
    EXPECT_EQ(decoded->secret, request.secret);
    EXPECT_EQ(decoded->index, request.index);
    EXPECT_FALSE(decoded->lookup);

    const FolderAnswer answer{1, "no server at index 9", "{\"index\":0}"};
    const auto back = decodeAnswer(encodeAnswer(answer));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->exitCode, 1);
    EXPECT_EQ(back->message, answer.message);
    EXPECT_EQ(back->output, answer.output);
}

TEST(FolderRequestsTest, LinesThatAreNoRequestAreRefused)
{
    for (const char* line : {"", "show", "[]", "{}", "{\"command\":7}", "{\"command\":\"show\"", "\xFF\xFE"})
        EXPECT_FALSE(decodeRequest(line)) << line;
    // The exit code must be present and a whole number: neither the string "0" nor 1.5 will do.
    for (const char* line : {"", "{}", "{\"exit\":\"0\"}", "{\"exit\":1.5}", "null"})
        EXPECT_FALSE(decodeAnswer(line)) << line;
    // Fields of the wrong type fall back to their defaults instead of ending the program.
    const auto odd = decodeRequest(R"({"command":"servers-remove","index":"3","lookup":1,"text":[1]})");
    ASSERT_TRUE(odd);
    // The string "3" is not converted to a number; -1 is the default.
    EXPECT_EQ(odd->index, -1);
    EXPECT_TRUE(odd->lookup);
    EXPECT_EQ(odd->text, "");
}

} // namespace
