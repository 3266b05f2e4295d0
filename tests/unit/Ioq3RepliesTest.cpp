// The ioquake3 family's replies, held against the bytes a real server sent: Debian's openarena-server,
// recorded into tests/fixtures/ioq3 by tools/fixtures/record-ioq3-replies.py (two bots on oa_dm1).
#include "core/GameVersions.h"
#include "core/PlayerMerge.h"
#include "core/RconReplies.h"
#include "core/Server.h"
#include "core/StatusReply.h"
#include "storage/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace korvix;

namespace {

const std::filesystem::path kRecorded = std::filesystem::path(KORVIX2_FIXTURES_DIR) / "ioq3";

// The datagrams of one recorded reply, in arrival order.
std::vector<std::string> recorded(const std::string& name)
{
    std::vector<std::string> datagrams;
    for (int i = 1;; ++i) {
        const auto bytes = files::readAll(kRecorded / (name + "." + std::to_string(i) + ".bin"));
        if (!bytes)
            break;
        datagrams.push_back(*bytes);
    }
    EXPECT_FALSE(datagrams.empty()) << "no recording " << name;
    return datagrams;
}

// A status reply's text after its header line, as the poller hands it to the parsers.
std::string statusBody(const std::string& datagram)
{
    EXPECT_TRUE(datagram.starts_with(kStatusHeader));
    return datagram.substr(datagram.find('\n') + 1);
}

ServerVariables variablesOf(const std::string& line)
{
    ServerVariables vars;
    parseServerVariables(line + "\n", vars);
    return vars;
}

TEST(Ioq3RecordedRepliesTest, TheStatusReplyIsAnOpenArenaServer)
{
    const std::string body = statusBody(recorded("getstatus").at(0));
    ServerState server;
    parseServerVariables(body, server.status.variables);
    parseStatusPlayers(body, server.status.statusPlayers);
    applyStatusVariables(server);

    EXPECT_EQ(server.status.codVersion, "ioq3");
    EXPECT_EQ(server.status.protocol, 71);
    EXPECT_EQ(server.settings.name, "^1Recorded ^7Arena");
    EXPECT_EQ(server.status.mapName, "oa_dm1");
    EXPECT_EQ(server.status.maxClients, 8);
    EXPECT_EQ(gameTitleOf(server.status.codVersion, server.status.variables), "ioquake3 (OpenArena)");
    ASSERT_EQ(server.status.statusPlayers.size(), 2u);
    EXPECT_EQ(server.status.statusPlayers[0].name, "Angelyss");
    EXPECT_EQ(server.status.statusPlayers[1].name, "Gargoyle");
    EXPECT_FALSE(isCallOfDutyStatus(server.status.variables));
    EXPECT_FALSE(server.status.passwordProtected) << "g_needpass 0";

    std::string needsPassword = body;
    const std::string said = "\\g_needpass\\0";
    ASSERT_NE(needsPassword.find(said), std::string::npos);
    needsPassword.replace(needsPassword.find(said), said.size(), "\\g_needpass\\1");
    parseServerVariables(needsPassword, server.status.variables);
    applyStatusVariables(server);
    EXPECT_TRUE(server.status.passwordProtected) << "the join password of the ioquake3 games";
}

TEST(Ioq3RecordedRepliesTest, TheRconTableGivesBothBotsInTheirSlots)
{
    const auto joined = joinStatusReply(recorded("rcon-status"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(statusTableOf(*joined), StatusTable::Ioq3);
    EXPECT_FALSE(hasCodStatusColumns(*joined));
    RconPlayers table;
    table.setCount(5);
    parseRconStatus(*joined, table);
    ASSERT_EQ(table.size(), 2u);
    const char* names[] = {"Angelyss", "Gargoyle"};
    for (int slot = 0; slot < 2; ++slot) {
        const RconPlayer& row = table[std::size_t(slot)];
        EXPECT_EQ(row.num, slot);
        EXPECT_EQ(row.name, names[slot]);
        EXPECT_EQ(row.address, kBotAddress);
        EXPECT_EQ(row.guid, "") << "the ioquake3 games have no GUIDs";
        EXPECT_EQ(row.qport, "");
        EXPECT_EQ(row.rate, 16384);
        EXPECT_EQ(row.ping, 0);
    }
}

TEST(Ioq3RecordedRepliesTest, TheMapListingOfTwoDatagramsGivesEveryMapOnce)
{
    EXPECT_EQ(mapListCommand("ioq3"), "dir maps bsp");
    const auto datagrams = recorded("rcon-dir-maps");
    ASSERT_EQ(datagrams.size(), 2u);
    // The second datagram may arrive first; the join puts the listing's beginning first either way.
    for (const bool swapped : {false, true}) {
        const std::string listing =
            swapped ? joinListing(datagrams[1], datagrams[0]) : joinListing(datagrams[0], datagrams[1]);
        std::vector<std::string> maps;
        parseMapListing(listing, maps);
        EXPECT_EQ(maps.size(), 72u) << swapped;
        EXPECT_NE(std::find(maps.begin(), maps.end(), "oa_dm1"), maps.end());
        EXPECT_EQ(maps.front(), "aggressor");
        EXPECT_EQ(maps.back(), "wrackdm17") << "the second datagram's maps are there";
        for (const auto& map : maps) {
            EXPECT_EQ(map.find_first_of("./ \n"), std::string::npos) << map;
            EXPECT_EQ(std::count(maps.begin(), maps.end(), map), 1) << map;
        }
    }
}

TEST(Ioq3RecordedRepliesTest, VariableReadsUnknownNamesAndTheRefusedPassword)
{
    EXPECT_EQ(parseVarGetReply(recorded("rcon-get-hostname").at(0), "sv_hostname"), "^1Recorded ^7Arena");
    EXPECT_EQ(parseVarGetReply(recorded("rcon-get-hostname").at(0), "SV_HOSTNAME"), "^1Recorded ^7Arena");
    const std::string unknown = recorded("rcon-get-unknown").at(0);
    EXPECT_EQ(parseVarGetReply(unknown, "no_such_variable_here"), "");
    EXPECT_FALSE(isRconRefusal(unknown));
    EXPECT_EQ(commandRejection(unknown), "unknown command: no_such_variable_here") << "the server did nothing";
    EXPECT_EQ(commandRejection(recorded("rcon-fast-restart").at(0)), "unknown command: fast_restart");
    EXPECT_TRUE(isRconRefusal(recorded("rcon-refused").at(0)));
    // A refusal is no table.
    EXPECT_FALSE(joinStatusReply(recorded("rcon-refused")));
}

TEST(Ioq3StatusTest, TheEditionIsToldFromTheStatusVariables)
{
    struct Case
    {
        const char* variables;
        const char* edition;
        int protocol;
        const char* title;
    };
    const Case cases[] = {
        {"\\protocol\\118\\gamename\\Call of Duty 2\\version\\CoD2 MP 1.3", "COD2", 118, "Call of Duty 2"},
        {"\\protocol\\22\\gamename\\CoD:United Offensive", "COD1UO", 22, "Call of Duty: United Offensive"},
        {"\\protocol\\6\\sv_hostname\\x", "COD1", 6, "Call of Duty"},
        // Quake III 1.32 names its protocol 68: no United Offensive for that.
        {"\\protocol\\68\\gamename\\baseq3\\version\\Q3 1.32c linux-i386 May  8 2006", "ioq3", 68,
         "ioquake3 (Quake III Arena)"},
        {"\\com_protocol\\71\\gamename\\baseoa\\version\\ioq3 1.36", "ioq3", 71, "ioquake3 (OpenArena)"},
        {"\\protocol\\68\\gamename\\q3urt43\\version\\ioq3 1.35 urt 4.3.4", "ioq3", 68, "ioquake3 (Urban Terror)"},
        {"\\gamename\\mymod\\version\\ioQ3 1.35_GIT", "ioq3", 0, "ioquake3 (mymod)"},
        {"\\gamename\\baseoa", "ioq3", 0, "ioquake3 (OpenArena)"},
        {"\\com_protocol\\71", "ioq3", 71, "ioquake3"},
    };
    for (const auto& c : cases) {
        const ServerVariables vars = variablesOf(c.variables);
        const std::string edition = editionOfStatus(vars, "COD2");
        EXPECT_EQ(edition, c.edition) << c.variables;
        EXPECT_EQ(statusProtocol(vars), c.protocol) << c.variables;
        EXPECT_EQ(gameTitleOf(edition, vars), c.title) << c.variables;
    }
    EXPECT_EQ(gameTitleOf("", {}), "") << "no title before the first reply";
}

TEST(Ioq3StatusTest, WhatTheEditionLacks)
{
    const ServerFeature lacking[] = {
        ServerFeature::Ban,      ServerFeature::TempBan,           ServerFeature::FastRestart,
        ServerFeature::Rotation, ServerFeature::GametypeVariables, ServerFeature::PunkBuster,
        ServerFeature::Pam};
    for (const auto feature : lacking) {
        EXPECT_FALSE(serverHas("ioq3", feature)) << featureCommand(feature);
        for (const char* cod : {"COD1", "COD1UO", "COD2"})
            EXPECT_TRUE(serverHas(cod, feature)) << cod << ' ' << featureCommand(feature);
        EXPECT_TRUE(serverHas("", feature)) << "a server not yet answered keeps its commands";
    }
}

// Rows as the two ioquake3 layouts print them: the name padded to 16 visible characters, the colour
// reset before the address (1.36) or after the name (Quake III 1.32).
TEST(Ioq3StatusTest, RowsOfBothLayouts)
{
    const std::string newHead = "x\ncl score ping name            address                                 rate \n"
                                "-- ----- ---- --------------- --------------------------------------- -----\n";
    const std::string oldHead = "x\nnum score ping name            lastmsg address               qport rate\n"
                                "--- ----- ---- --------------- ------- --------------------- ----- -----\n";
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<RconPlayer> rows; // num, name, ping, guid, score, lastmsg, address, qport, rate
    };
    const Case cases[] = {
        {"a player",
         newHead + " 3    17   48 ^1Red^7Fox       ^7192.0.2.7:27960                          25000\n\n",
         {{3, "^1Red^7Fox", 48, "", 17, 0, "192.0.2.7:27960", "", 25000}}},
        {"a name with blanks and its own reset",
         newHead + " 0    -2  999 Big ^7Bob ^3     ^7192.0.2.8:27961                          25000\n\n",
         {{0, "Big ^7Bob ^3", 999, "", -2, 0, "192.0.2.8:27961", "", 25000}}},
        {"a long name keeps one blank",
         newHead + "12     0 CNCT AVeryLongNameIndeed ^7bot  16384\n\n",
         {{12, "AVeryLongNameIndeed", 999, "", 0, 0, "bot", "", 16384}}},
        {"the old layout",
         oldHead + "  2     5   61 Gargoyle^7            0 192.0.2.9:27960        1234 25000\n"
                   "  4     0    0 Angelyss^7           50 bot                       0 16384\n\n",
         {{2, "Gargoyle", 61, "", 5, 0, "192.0.2.9:27960", "1234", 25000},
          {4, "Angelyss", 0, "", 0, 50, "bot", "0", 16384}}},
        {"a line the datagram cut", newHead + " 1     0    0 Angelyss        ^7bot", {}},
        {"a line of too few words", newHead + " 1     0    0\n\n", {}},
        {"an empty table", newHead + "\n", {}},
    };
    for (const auto& c : cases) {
        RconPlayers table;
        parseRconStatus(c.text, table);
        ASSERT_EQ(table.size(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const RconPlayer& got = table[i];
            const RconPlayer& want = c.rows[i];
            EXPECT_EQ(got.num, want.num) << c.what;
            EXPECT_EQ(got.name, want.name) << c.what;
            EXPECT_EQ(got.ping, want.ping) << c.what;
            EXPECT_EQ(got.guid, want.guid) << c.what;
            EXPECT_EQ(got.score, want.score) << c.what;
            EXPECT_EQ(got.lastmsg, want.lastmsg) << c.what;
            EXPECT_EQ(got.address, want.address) << c.what;
            EXPECT_EQ(got.qport, want.qport) << c.what;
            EXPECT_EQ(got.rate, want.rate) << c.what;
        }
    }
}

TEST(Ioq3StatusTest, ATableOfSixtyFiveRowsGivesTheGamesLimit)
{
    std::string text = "x\ncl score ping name address rate\n--\n";
    for (int i = 0; i < 65; ++i)
        text += std::to_string(i) + " 0 0 Bot" + std::to_string(i) + " ^7bot 16384\n";
    RconPlayers table;
    parseRconStatus(text + "\n", table);
    EXPECT_EQ(table.size(), kMaxRconPlayers);
}

} // namespace
