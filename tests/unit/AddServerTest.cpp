/*
 * Checks how a typed text becomes a server in the list. recogniseAddress picks an IPv4 address and
 * a port out of free text; addServerFromText puts that server at the top, fills in country and
 * provider through its context and saves the list. The context carries the country ranges, the
 * host lookup and the file to write, so the tests use a lambda and a temporary folder in their
 * place. Whether the server was added and whether the list was saved are reported apart.
 */
#include "core/AddServer.h"
#include "identity/IpRanges.h"
#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace korvix;
using korvix::test::TempDir;

namespace {

TEST(AddServerTest, RecognisesTheAddressInFreeText)
{
    struct Case
    {
        const char* text;
        const char* ip;
        int port;
    };
    // Letters may touch the address on both sides, and the ports 0 and 65535 are both taken.
    const Case cases[] = {
        {"53.223.12.80:28961", "53.223.12.80", 28961},         {"bla43.23.55.100:23445blablubb", "43.23.55.100", 23445},
        {"connect 10.0.0.1:28960; say hi", "10.0.0.1", 28960}, {"1.2.3.4:0", "1.2.3.4", 0},
        {"255.255.255.255:65535", "255.255.255.255", 65535},
    };
    for (const auto& c : cases) {
        const auto a = recogniseAddress(c.text);
        ASSERT_TRUE(a.has_value()) << c.text;
        EXPECT_EQ(a->ip, c.ip) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
    }
    // A missing port, an address of three numbers and a colon without digits are no address.
    for (const char* text : {"", "no address here", "53.223.12.80", "53.223.12:28960", "1.2.3.4:"})
        EXPECT_FALSE(recogniseAddress(text).has_value()) << text;
}

TEST(AddServerTest, NewServerGoesToTheTopWithCountryAndProviderAndIsSaved)
{
    TempDir dir;
    IpRanges ranges;
    ranges.loadBytes(
        IpRanges::encode({{0, 0xFFFFFF, "ZZ", "Unknown"}, {(43LL << 24), (44LL << 24) - 1, "KR", "South Korea"}}));
    ServerList servers;
    // An entry that is there before, so that the top can be told from the end.
    auto old = std::make_shared<Server>();
    old->update([](ServerState& st) { st.settings.ip = "9.9.9.9"; });
    servers.append(old);
    std::string lookedUp;
    AddServerContext context{&ranges,
                             [&](const std::string& ip) {
        lookedUp = ip;
        return std::string("host.example");
                             },
                             dir / "servers.cfg"};

    const auto result = addServerFromText(servers, "bla43.23.55.100:23445blablubb", "pw", context);
    ASSERT_TRUE(result.added);
    EXPECT_TRUE(result.saved.ok);
    ASSERT_EQ(servers.count(), 2u);
    const ServerSettings s = servers.at(0)->settings();
    EXPECT_EQ(s.ip, "43.23.55.100");
    EXPECT_EQ(s.port, 23445);
    EXPECT_EQ(s.rconPassword, "pw");
    EXPECT_EQ(s.countryCode, "KR") << "stored as the range has it";
    EXPECT_EQ(s.country, "South Korea");
    EXPECT_EQ(s.provider, "host.example");
    EXPECT_EQ(lookedUp, "43.23.55.100");
    EXPECT_EQ(servers.at(1)->settings().ip, "9.9.9.9");

    // A second list reads the file, which shows that the new order was saved and not only held in
    // memory.
    ServerList reloaded;
    ASSERT_TRUE(reloaded.load(dir / "servers.cfg").ok());
    ASSERT_EQ(reloaded.count(), 2u);
    EXPECT_EQ(reloaded.at(0)->settings().ip, "43.23.55.100");

    // The same address again is added again; text without one changes nothing.
    EXPECT_TRUE(addServerFromText(servers, "43.23.55.100:23445", "", context).added);
    EXPECT_EQ(servers.count(), 3u);
    EXPECT_FALSE(addServerFromText(servers, "nothing", "", context).added);
    EXPECT_EQ(servers.count(), 3u);
}

TEST(AddServerTest, FailedSaveStillCountsAsAdded)
{
    TempDir dir;
    ServerList servers;
    // The test gives neither ranges nor a lookup; adding has to work without them.
    AddServerContext context;
    // The folder does not exist, so the save fails, yet the server stays in the list.
    context.serversFile = dir / "missing-folder" / "servers.cfg";
    const auto result = addServerFromText(servers, "1.2.3.4:5", "", context);
    EXPECT_TRUE(result.added);
    EXPECT_FALSE(result.saved.ok);
    EXPECT_EQ(servers.count(), 1u);
}

} // namespace
