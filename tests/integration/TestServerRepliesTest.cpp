// The test server's replies, byte for byte, over real loopback sockets.

#include "TestServerUdpClient.h"

#include "testserver/ServerFarm.h"
#include "testserver/StockContent.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvix::testserver;
using korvix::test::printText;
using korvix::test::TestServerUdpClient;
using namespace std::chrono_literals;

namespace {

// Expected replies are mostly built from these headers plus literal text and compared whole, so
// one added or missing byte fails a test. The last \xFF may touch the next word only because s,
// and i below, are not hex digits; a word starting with a to f would be drawn into the escape and
// need a split literal.
constexpr std::string_view kStatusHeader = "\xFF\xFF\xFF\xFFstatusResponse\n";
constexpr std::string_view kInfoHeader = "\xFF\xFF\xFF\xFFinfoResponse\n";
constexpr std::string_view kPrint = TestServerUdpClient::kPrint;
constexpr std::string_view kPassword = "secret";
// The headings are the same for the three editions. The map line before them and the empty line
// that closes the table are added where a whole table is expected.
constexpr std::string_view kTableHead =
    "num score ping guid   name            lastmsg address               qport rate\n"
    "--- ----- ---- ------ --------------- ------- --------------------- ----- -----\n";

// Fields not set here keep the defaults of Player, among them the port. The last number of the
// address is 10 plus the slot, so slot 1 ends in 11, which the PunkBuster test expects to read
// back.
Player makePlayer(int slot, std::string name, int score, int ping, PlayerState state = PlayerState::Active)
{
    Player p;
    p.slot = slot;
    p.name = std::move(name);
    p.score = score;
    p.ping = ping;
    p.state = state;
    p.ip = "192.0.2." + std::to_string(10 + slot);
    return p;
}

// The expected texts below repeat these values, so a change here breaks them. The limit of 16 also
// decides which error a kick gives: slot 9 is in range but empty, slot 40 is out of range. The
// hostname has colour codes to show that replies pass them on unchanged.
ServerConfig baseConfig(Edition edition)
{
    ServerConfig c;
    c.edition = edition;
    c.hostname = "^1Test^7Host";
    c.mapname = "mp_carentan";
    c.gametype = "sd";
    c.maxClients = 16;
    c.rconPassword = std::string(kPassword);
    return c;
}

// Player lines of getstatus: zombies are left out, connecting players and pings above 999 read 999.
std::vector<Player> statusPlayers()
{
    // Three of the four players reach the reply. Slot 3 has its ping of 1200 cut to 999, slot 4 is
    // still connecting and reads 999 instead of 0, and slot 5 is the zombie. The blanks around
    // "Big Bob" show that names are not trimmed, and the empty name still gets its quotes.
    return {makePlayer(0, "^1Red^7Fox", 5, 40), makePlayer(3, " Big Bob ", -2, 1200),
            makePlayer(4, "", 0, 0, PlayerState::Connecting), makePlayer(5, "Gone", 9, 50, PlayerState::Zombie)};
}
constexpr std::string_view kStatusPlayerLines = "5 40 \"^1Red^7Fox\"\n-2 999 \" Big Bob \"\n0 999 \"\"\n";

class TestServerReplies : public ::testing::Test
{
protected:
    // Starts the farm after each addition, so the returned server can be asked at its port at
    // once. Tests that loop over cases call this repeatedly, with the servers of earlier cases
    // still in the farm; each case therefore has fresh counters, logs and variables.
    GameServer& add(ServerConfig config)
    {
        GameServer& server = farm.addServer(std::move(config));
        farm.start();
        return server;
    }

    // Returns the text without the print header. Tests that must also check the header bytes
    // compare the result of client.rcon or client.ask instead.
    std::string rconText(GameServer& server, std::string_view command)
    {
        return printText(client.rcon(server.port(), kPassword, command));
    }

    // The player table as one text; the server's default buffer holds these tables in one datagram.
    std::string statusTable(GameServer& server) { return rconText(server, "status"); }

    // GoogleTest builds a new fixture object for each TEST_F, so no server or socket carries over
    // from one test to the next.
    ServerFarm farm;
    TestServerUdpClient client;
};

TEST_F(TestServerReplies, StatusResponsePerEdition)
{
    struct Case
    {
        const char* name;
        Edition edition;
        // 0 leaves the choice to the edition, which gives 6, 22 and 118 in the replies below.
        // Asking CoD1 for 5 also turns its shortversion from 1.5 to 1.4.
        int protocol;
        std::string_view info;
    };
    const Case cases[] = {
        {"CoD1 1.5", Edition::Cod1, 0,
         R"(\g_gametype\sd\gamename\Call of Duty\mapname\mp_carentan\mod\0\protocol\6\pswrd\0\scr_friendlyfire\0\scr_killcam\1)"
         R"(\shortversion\1.5\sv_allowAnonymous\0\sv_floodProtect\1\sv_hostname\^1Test^7Host\sv_maxclients\16\sv_maxPing\0)"
         R"(\sv_maxRate\0\sv_minPing\0\sv_privateClients\0\sv_punkbuster\0\sv_pure\1)"},
        {"CoD1 1.4 by protocol", Edition::Cod1, 5,
         R"(\g_gametype\sd\gamename\Call of Duty\mapname\mp_carentan\mod\0\protocol\5\pswrd\0\scr_friendlyfire\0\scr_killcam\1)"
         R"(\shortversion\1.4\sv_allowAnonymous\0\sv_floodProtect\1\sv_hostname\^1Test^7Host\sv_maxclients\16\sv_maxPing\0)"
         R"(\sv_maxRate\0\sv_minPing\0\sv_privateClients\0\sv_punkbuster\0\sv_pure\1)"},
        {"UO 1.51", Edition::UnitedOffensive, 0,
         R"(\g_gametype\sd\gamename\CoD:United Offensive\mapname\mp_carentan\mod\0\protocol\22\pswrd\0\scr_friendlyfire\0)"
         R"(\scr_killcam\1\shortversion\1.51\sv_allowAnonymous\0\sv_floodProtect\1\sv_hostname\^1Test^7Host\sv_maxclients\16)"
         R"(\sv_maxPing\0\sv_maxRate\0\sv_minPing\0\sv_privateClients\0\sv_punkbuster\0\sv_pure\1)"},
        // CoD2 1.3 sorts its variables and appends pswrd and mod.
        {"CoD2 1.3", Edition::Cod2, 0,
         R"(\g_antilag\1\g_gametype\sd\gamename\Call of Duty 2\mapname\mp_carentan\protocol\118\scr_friendlyfire\0\scr_killcam\1)"
         R"(\shortversion\1.3\sv_allowAnonymous\0\sv_floodProtect\1\sv_hostname\^1Test^7Host\sv_maxclients\16\sv_maxPing\0)"
         R"(\sv_maxRate\0\sv_minPing\0\sv_privateClients\0\sv_punkbuster\0\sv_pure\1\sv_voice\0\pswrd\0\mod\0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig config = baseConfig(c.edition);
        config.protocol = c.protocol;
        config.players = statusPlayers();
        GameServer& server = add(config);

        const std::string full = client.ask(server.port(), "getstatus");
        EXPECT_EQ(full, std::string(kStatusHeader) + std::string(c.info) + "\n" + std::string(kStatusPlayerLines));

        // The zombie in slot 5 is removed too. It never showed in the reply, but the server has to
        // be really empty for the second request.
        for (const auto& p : server.players())
            server.removePlayer(p.slot);
        // An empty server's reply ends right after the variable line's newline.
        EXPECT_EQ(client.ask(server.port(), "getstatus"), std::string(kStatusHeader) + std::string(c.info) + "\n");
        // Both requests of this case are counted, and none from other cases, because each case has
        // its own server.
        EXPECT_EQ(server.getstatusCount(), 2u);
    }
}

TEST_F(TestServerReplies, StatusChallengeAndJoinPasswordFlag)
{
    struct Case
    {
        const char* name;
        Edition edition;
        std::string_view tail; // the end of the info string
    };
    // CoD2 puts the echoed challenge before pswrd and mod; the older editions sort pswrd in and append the challenge.
    const Case cases[] = {
        {"CoD2", Edition::Cod2, R"(\sv_pure\1\sv_voice\0\challenge\xyz\pswrd\1\mod\1)"},
        {"CoD1", Edition::Cod1, R"(\sv_pure\1\challenge\xyz)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig config = baseConfig(c.edition);
        // The join password turns pswrd from 0 to 1, and fs_game in the next line does the same
        // for mod. The replies in the test before show both flags at 0 without them.
        config.joinPassword = "letmein";
        config.variables.push_back({"fs_game", "mods/pam", false});
        GameServer& server = add(config);
        const std::string reply = client.ask(server.port(), "getstatus xyz");
        const std::string expectedEnd = std::string(c.tail) + "\n";
        // Protects the subtraction below: with a shorter reply the unsigned difference would wrap
        // round and substr would throw instead of giving a readable failure.
        ASSERT_GE(reply.size(), expectedEnd.size());
        EXPECT_EQ(reply.substr(reply.size() - expectedEnd.size()), expectedEnd);
        // In CoD1 the two flags are sorted into the middle of the string, where the comparison of
        // the end cannot see them.
        if (c.edition == Edition::Cod1) {
            EXPECT_NE(reply.find(R"(\mod\1\protocol\6\pswrd\1\)"), std::string::npos) << reply;
        }
    }
}

TEST_F(TestServerReplies, InfoResponsePerEdition)
{
    struct Case
    {
        const char* name;
        ServerConfig config;
        std::string_view request;
        std::string_view info;
    };
    // No players are set, and the expected reply then has no clients key at all, instead of one
    // that reads 0. The same holds for the UO server below.
    ServerConfig capture = baseConfig(Edition::Cod2);
    capture.hostname = "CoD2Host";
    capture.mapname = "mp_toujane";
    capture.gametype = "dm";
    capture.maxClients = 8;
    ServerConfig cod2 = baseConfig(Edition::Cod2);
    // The reply counts 3 clients: the two active players and the connecting one, but not the
    // zombie.
    cod2.players = statusPlayers();
    ServerConfig cod1 = baseConfig(Edition::Cod1);
    cod1.players = statusPlayers();
    // Two private slots lower the offered maximum from 16 to 14. They are slots 0 and 1, so the
    // player in slot 0 is not counted and only those in slots 3 and 4 remain, which gives clients
    // 2.
    cod1.variables.push_back({"sv_privateClients", "2", false});
    cod1.variables.push_back({"sv_maxPing", "250", false});
    ServerConfig uo = baseConfig(Edition::UnitedOffensive);
    uo.variables.push_back({"sv_pure", "0", false});

    const Case cases[] = {
        // The key set and order of a live CoD2 1.3 server with no players.
        {"CoD2 empty", capture, "getinfo xyz",
         R"(\challenge\xyz\protocol\118\hostname\CoD2Host\mapname\mp_toujane\sv_maxclients\8\gametype\dm\pure\1\kc\1\hw\1\mod\0\voice\0\pb\0)"},
        {"CoD2 with players", cod2, "getinfo abc",
         R"(\challenge\abc\protocol\118\hostname\^1Test^7Host\mapname\mp_carentan\clients\3\sv_maxclients\16\gametype\sd\pure\1\kc\1\hw\1\mod\0\voice\0\pb\0)"},
        // Private slots are not counted or offered; a ping limit is announced.
        {"CoD1 private slots", cod1, "getinfo abc",
         R"(\challenge\abc\protocol\6\hostname\^1Test^7Host\mapname\mp_carentan\clients\2\sv_maxclients\14\gametype\sd\pure\1\maxPing\250\kc\1\mod\0\pb\0)"},
        // Without a challenge there is no challenge key; an unpure server drops "pure" and reads mod 1.
        {"UO unpure", uo, "getinfo",
         R"(\protocol\22\hostname\^1Test^7Host\mapname\mp_carentan\sv_maxclients\16\gametype\sd\kc\1\mod\1\pb\0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameServer& server = add(c.config);
        // Unlike a status response, the info string ends without a newline, so nothing is added
        // after it here.
        EXPECT_EQ(client.ask(server.port(), c.request), std::string(kInfoHeader) + std::string(c.info));
        EXPECT_EQ(server.getinfoCount(), 1u);
    }
}

TEST_F(TestServerReplies, UnknownOutOfBandAndForeignDatagramsGetNoAnswer)
{
    GameServer& server = add(baseConfig(Edition::Cod2));
    client.send(server.port(), "getchallenge");
    client.sendRaw(server.port(), "getstatus"); // no 0xFF header: an in-game packet
    // An empty command: the datagram holds the out-of-band header and nothing after it.
    client.send(server.port(), "");
    client.send(server.port(), "getinfo marker");
    // Datagrams from one socket arrive in order, so the first answer must be the marker's.
    const std::string reply = client.receive().value_or("");
    // If one of the first three datagrams had been answered, that answer would arrive here in
    // place of the marker's.
    EXPECT_EQ(reply.substr(0, kInfoHeader.size()), kInfoHeader);
    EXPECT_NE(reply.find(R"(\challenge\marker\)"), std::string::npos);
    // Ignored datagrams are counted as well, so the total is 4. The raw "getstatus" still does not
    // count as a status request, which the next line checks.
    EXPECT_EQ(server.datagramCount(), 4u);
    EXPECT_EQ(server.getstatusCount(), 0u);
}

TEST_F(TestServerReplies, StatusTableColumnsAreFixed)
{
    // Sets each column by hand, unlike makePlayer, because the table also prints guid, lastmsg,
    // port, qport and rate.
    auto player = [](int slot, std::string name, int score, int ping, int guid, int lastmsg, std::string ip,
                     std::uint16_t port, int qport, int rate, PlayerState state = PlayerState::Active) {
        Player p;
        p.slot = slot;
        p.name = std::move(name);
        p.score = score;
        p.ping = ping;
        p.guid = guid;
        p.lastmsg = lastmsg;
        p.ip = std::move(ip);
        p.port = port;
        p.qport = qport;
        p.rate = rate;
        p.state = state;
        return p;
    };
    // Each row tries a limit. Port 62424 prints as 62424 - 65536 = -3112 and 65535 as -1, while a
    // qport of 65535 stays positive. "Fourteen chars" plus ^7 fills the 16 columns exactly; the 21
    // characters of "Long Name Overflowing" are not cut but push the rest of the row to the right.
    // Slots 7 and 11 both have ping 999, yet only the connecting one reads CNCT. The bot's address
    // is printed without a port.
    const std::vector<Player> players = {
        player(0, "^1Red^7Fox", 5, 40, 0, 0, "192.0.2.10", 28960, 1500, 25000),
        player(4, "Some Body", 17, 112, 421337, 50, "192.0.2.44", 62424, 2233, 20000),
        player(7, "", 0, 999, 0, 999, "203.0.113.7", 28960, 65535, 5000, PlayerState::Connecting),
        player(11, "Fourteen chars", 3, 999, 123456, 12, "198.51.100.200", 65535, 1, 25000),
        player(12, "Long Name Overflowing", 44, 80, 999999, 3, "198.51.100.9", 28961, 40000, 25000),
        player(13, "Bot1", -12, 0, 0, 0, "bot", 0, 0, 0, PlayerState::Zombie),
    };
    // Columns: %3i %5i, ping %4i or CNCT/ZMBI, guid %6i, name + ^7 padded to 16, %7i, address padded to 22
    // (ports as signed 16-bit numbers), %5i, %5i; then an empty line.
    const std::string expected =
        std::string("map: mp_carentan\n") + std::string(kTableHead) +
        "  0     5   40      0 ^1Red^7Fox^7          0 192.0.2.10:28960       1500 25000\n"
        "  4    17  112 421337 Some Body^7          50 192.0.2.44:-3112       2233 20000\n"
        "  7     0 CNCT      0 ^7                  999 203.0.113.7:28960     65535  5000\n"
        " 11     3  999 123456 Fourteen chars^7     12 198.51.100.200:-1         1 25000\n"
        " 12    44   80 999999 Long Name Overflowing^7      3 198.51.100.9:28961    40000 25000\n"
        " 13   -12 ZMBI      0 Bot1^7                0 bot                       0     0\n"
        "\n";
    // One expected text serves the three editions: unlike the info strings and the password
    // errors, the table does not differ between them.
    for (Edition edition : {Edition::Cod1, Edition::UnitedOffensive, Edition::Cod2}) {
        SCOPED_TRACE(std::string(editionName(edition)));
        ServerConfig config = baseConfig(edition);
        config.players = players;
        GameServer& server = add(config);
        EXPECT_EQ(statusTable(server), expected);

        for (const auto& p : players)
            server.removePlayer(p.slot);
        // Map line, headings, dashes and the closing empty line: the text ends with two newlines.
        EXPECT_EQ(statusTable(server), "map: mp_carentan\n" + std::string(kTableHead) + "\n");
    }
}

TEST_F(TestServerReplies, RconPasswordsPerEdition)
{
    struct Case
    {
        const char* name;
        Edition edition;
        // Empty means that the server has no rcon password, which is answered before any
        // comparison: even a request with an empty password gets the "none set" reply instead of a
        // match.
        std::string serverPassword;
        std::string request;
        std::string reply;
        RconLogEntry::Outcome outcome;
        std::string logged; // the command as the log keeps it
    };
    using O = RconLogEntry::Outcome;
    // Without quotes the password ends at the first blank, so "rcon two words say hi" offers "two"
    // and leaves "words say hi" as the command. Blanks between password and command are dropped,
    // but those inside the command stay, as the logged "say  hi" shows. Refused requests are
    // logged with their command too.
    const Case cases[] = {
        {"CoD1 wrong", Edition::Cod1, "secret", "rcon \"nope\" status", "Bad rconpassword.\n", O::BadPassword,
         "status"},
        {"UO wrong", Edition::UnitedOffensive, "secret", "rcon \"nope\" status", "Bad rconpassword.\n", O::BadPassword,
         "status"},
        {"CoD2 wrong", Edition::Cod2, "secret", "rcon \"nope\" status", "Invalid password.\n", O::BadPassword,
         "status"},
        {"CoD2 letter case counts", Edition::Cod2, "secret", "rcon \"SECRET\" say hi", "Invalid password.\n",
         O::BadPassword, "say hi"},
        {"CoD2 no password given", Edition::Cod2, "secret", "rcon", "Invalid password.\n", O::BadPassword, ""},
        {"CoD1 none set", Edition::Cod1, "", "rcon \"secret\" status", "No rconpassword set on the server.\n",
         O::NoPassword, "status"},
        {"UO none set", Edition::UnitedOffensive, "", "rcon secret status", "No rconpassword set on the server.\n",
         O::NoPassword, "status"},
        {"CoD2 none set", Edition::Cod2, "", "rcon \"\" status",
         "The server must set 'rcon_password' for clients to use 'rcon'.\n", O::NoPassword, "status"},
        {"quoted", Edition::Cod2, "secret", "rcon \"secret\" say hi", "", O::Executed, "say hi"},
        {"unquoted", Edition::Cod1, "secret", "rcon secret say hi", "", O::Executed, "say hi"},
        {"blank inside quotes", Edition::Cod2, "two words", "rcon \"two words\" say hi", "", O::Executed, "say hi"},
        {"blank without quotes", Edition::Cod2, "two words", "rcon two words say hi", "Invalid password.\n",
         O::BadPassword, "words say hi"},
        {"extra blanks", Edition::UnitedOffensive, "secret", "rcon   \"secret\"    say  hi", "", O::Executed,
         "say  hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig config = baseConfig(c.edition);
        config.rconPassword = c.serverPassword;
        GameServer& server = add(config);
        // Uses ask with the full request text, since the quoting is what varies here. A command
        // that prints nothing is still answered, with a print header and no text.
        EXPECT_EQ(client.ask(server.port(), c.request), std::string(kPrint) + c.reply);
        const auto log = server.rconLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].outcome, c.outcome);
        EXPECT_EQ(log[0].command, c.logged);
    }
}

TEST_F(TestServerReplies, LongPrintRepliesSpanDatagramsWithTheirOwnHeaders)
{
    struct Case
    {
        const char* name;
        Edition edition;
        std::size_t chunkKnob; // 0: the edition's buffer
        // With a forced size the text may take one byte less than the size: 100 allows 99 and 64
        // allows 63.
        std::size_t maxText;   // text bytes a datagram may carry
        bool several;
    };
    const Case cases[] = {
        {"CoD2 buffer", Edition::Cod2, 0, 1007, true},
        {"CoD1 buffer", Edition::Cod1, 0, 16367, false},
        {"UO buffer", Edition::UnitedOffensive, 0, 16367, false},
        {"forced small", Edition::Cod2, 100, 99, true},
        {"forced tiny", Edition::Cod1, 64, 63, true},
    };
    // A row is at least 80 bytes long, so 40 players make at least 3200 bytes. That is more than
    // three datagrams of 1007 bytes can hold, yet far below 16367, which is why only the CoD2
    // buffer splits the table by itself.
    std::vector<Player> crowd;
    for (int slot = 0; slot < 40; ++slot)
        crowd.push_back(makePlayer(slot, "^" + std::to_string(slot % 10) + "Soldier Number " + std::to_string(slot),
                                   slot * 3, 20 + slot));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig config = baseConfig(c.edition);
        // The crowd uses slots 0 to 39, which the base limit of 16 would not cover.
        config.maxClients = 64;
        config.players = crowd;
        GameServer& server = add(config);

        // Large enough for the whole table in one datagram, which gives the reference text. The
        // setting stays with the server until the call below replaces it, where 0 goes back to the
        // edition's own buffer.
        server.setPrintChunkSize(65000);
        const std::string whole = statusTable(server);
        ASSERT_GT(whole.size(), 3000u);

        server.setPrintChunkSize(c.chunkKnob);
        client.send(server.port(), "rcon \"secret\" status");
        // The datagrams carry no count and no end mark, so collecting stops at the empty line that
        // closes the table. A reply without one could not be gathered this way.
        const auto datagrams = client.receiveUntilTextEnds("\n\n");
        ASSERT_FALSE(datagrams.empty());
        EXPECT_EQ(datagrams.size() > 1, c.several) << datagrams.size();
        std::string joined;
        for (const auto& d : datagrams) {
            // Must hold before the sizes are compared, because the header length is subtracted
            // from the size as an unsigned number.
            ASSERT_EQ(d.substr(0, kPrint.size()), kPrint);
            EXPECT_LE(d.size() - kPrint.size(), c.maxText);
            // A datagram with a header alone would mean that the split left an empty piece behind,
            // for example when the text ends exactly at a limit.
            EXPECT_GT(d.size(), kPrint.size());
            joined += printText(d);
        }
        // Joined without their headers the pieces must give the reference again, so no byte may be
        // lost, repeated or added where the text is cut.
        EXPECT_EQ(joined, whole);
        // The table's first datagram is the one that begins "map:".
        EXPECT_EQ(printText(datagrams[0]).substr(0, 4), "map:");
    }
}

// A table of rcon steps: each command with the exact text the server prints back.
struct Step
{
    std::string command;
    std::string reply;
};
// The steps run in order on one server, so a later reply can show what an earlier command changed.
struct Script
{
    const char* name;
    Edition edition;
    std::vector<Step> steps;
};

TEST_F(TestServerReplies, VariableQueriesAndSet)
{
    // Printed when a map is loaded again. In the latched scripts it marks the moment the waiting
    // game type takes effect: map_restart on CoD1 and map on CoD2 print it and "tdm" holds, while
    // fast_restart prints nothing and leaves the value latched.
    const std::string restart =
        "------ Server Initialization ------\nServer: mp_carentan\n-----------------------------------\n";
    // CoD1 and UO write is:"value", CoD2 puts a blank after the colon and adds a domain line.
    // Printed values end in ^7, which is not part of the stored value. Words without quotes are
    // joined into one value, and quotes keep a double blank. A variable made by set takes its
    // first value as default, so my_var shows 42 twice, while scr_motd is already known and keeps
    // its empty default.
    const Script scripts[] = {
        {"CoD1 set then query",
         Edition::Cod1,
         {{"set scr_motd Hello there", ""}, {"scr_motd", "\"scr_motd\" is:\"Hello there^7\" default:\"^7\"\n"}}},
        {"CoD2 set then query",
         Edition::Cod2,
         {{"set scr_motd \"Hello  there\"", ""},
          {"scr_motd", "\"scr_motd\" is: \"Hello  there^7\" default: \"^7\"\n  Domain is any text\n"}}},
        {"UO seta and assignment by name",
         Edition::UnitedOffensive,
         {{"seta scr_friendlyfire 2", ""},
          {"scr_friendlyfire", "\"scr_friendlyfire\" is:\"2^7\" default:\"0^7\"\n"},
          {"scr_friendlyfire 3", ""},
          {"scr_friendlyfire", "\"scr_friendlyfire\" is:\"3^7\" default:\"0^7\"\n"}}},
        {"CoD2 name in any letter case",
         Edition::Cod2,
         {{"SV_HOSTNAME", "\"sv_hostname\" is: \"^1Test^7Host^7\" default: \"CoD2Host^7\"\n  Domain is any text\n"}}},
        {"CoD2 domains",
         Edition::Cod2,
         {{"sv_maxclients", "\"sv_maxclients\" is: \"16^7\" default: \"20^7\"\n  Domain is any integer from 1 to 64\n"},
          {"g_antilag", "\"g_antilag\" is: \"1^7\" default: \"1^7\"\n  Domain is 0 or 1\n"}}},
        {"CoD2 password variable",
         Edition::Cod2,
         {{"g_password", "\"g_password\" is: \"^7\" default: \"^7\"\n  Domain is any text\n"}}},
        {"quoted value keeps slashes",
         Edition::Cod2,
         {{"set sv_wwwBaseURL \"http://example.com/cod2\"", ""},
          {"sv_wwwBaseURL",
           "\"sv_wwwBaseURL\" is: \"http://example.com/cod2^7\" default: \"^7\"\n  Domain is any text\n"}}},
        {"unknown things print nothing",
         Edition::Cod1,
         {{"no_such_var", ""}, {"frobnicate now", ""}, {"say hello all", ""}, {"", ""}}},
        {"new variable",
         Edition::Cod1,
         {{"set my_var 42", ""}, {"my_var", "\"my_var\" is:\"42^7\" default:\"42^7\"\n"}}},
        {"usage and read-only",
         Edition::Cod2,
         {{"set lonely", "usage: set <variable> <value>\n"},
          {"set protocol 5", "protocol is read only.\n"},
          {"mapname x", "mapname is read only.\n"}}},
        {"CoD1 latched gametype",
         Edition::Cod1,
         {{"set g_gametype tdm", "g_gametype will be changed upon restarting.\n"},
          {"g_gametype", "\"g_gametype\" is:\"sd^7\" default:\"dm^7\"\nlatched: \"tdm\"\n"},
          {"map_restart", restart},
          {"g_gametype", "\"g_gametype\" is:\"tdm^7\" default:\"dm^7\"\n"}}},
        {"CoD2 latched gametype",
         Edition::Cod2,
         {{"set g_gametype tdm", ""},
          {"g_gametype", "\"g_gametype\" is: \"sd^7\" default: \"dm^7\"\nlatched: \"tdm\"\n  Domain is any text\n"},
          {"fast_restart", ""},
          {"g_gametype", "\"g_gametype\" is: \"sd^7\" default: \"dm^7\"\nlatched: \"tdm\"\n  Domain is any text\n"},
          {"map mp_carentan", restart},
          {"g_gametype", "\"g_gametype\" is: \"tdm^7\" default: \"dm^7\"\n  Domain is any text\n"}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        GameServer& server = add(baseConfig(script.edition));
        for (const auto& step : script.steps) {
            SCOPED_TRACE(step.command);
            // Compares the header as well, so a command with an empty reply must still be
            // answered, by a print datagram without text.
            EXPECT_EQ(client.rcon(server.port(), kPassword, step.command), std::string(kPrint) + step.reply);
        }
    }
}

TEST_F(TestServerReplies, SetChangesWhatGetstatusShows)
{
    for (Edition edition : {Edition::Cod1, Edition::Cod2}) {
        SCOPED_TRACE(std::string(editionName(edition)));
        GameServer& server = add(baseConfig(edition));
        // The value is everything after the name, so the blank before ^7Name survives without
        // quotes.
        EXPECT_EQ(rconText(server, "set sv_hostname ^2New ^7Name"), "");
        // The name sorts before the other keys, so it has to follow the response header directly.
        // The check below finds that text at position 4, right after the four 0xFF bytes.
        EXPECT_EQ(rconText(server, "sets aa_admin Korvix"), "");
        EXPECT_EQ(rconText(server, "set zz_hidden yes"), "");
        // Clients learn only that a password is needed: the reply shows pswrd as 1.
        EXPECT_EQ(rconText(server, "set g_password joinme"), "");
        const std::string reply = client.ask(server.port(), "getstatus");
        EXPECT_NE(reply.find(R"(\sv_hostname\^2New ^7Name\)"), std::string::npos) << reply;
        // "sets" makes a server-info variable, sorted in with the others; plain set does not.
        EXPECT_EQ(reply.find(R"(statusResponse)"
                             "\n"
                             R"(\aa_admin\Korvix\)"),
                  4u)
            << reply;
        EXPECT_EQ(reply.find("zz_hidden"), std::string::npos);
        EXPECT_NE(reply.find(R"(\pswrd\1)"), std::string::npos);
        // Read straight from the server, the value lacks the ^7 that a query by rcon appends.
        EXPECT_EQ(server.variable("sv_hostname"), "^2New ^7Name");
    }
}

TEST_F(TestServerReplies, KickAndBanRemoveThePlayerEverywhere)
{
    struct Case
    {
        const char* name;
        Edition edition;
        std::string command;
        std::string reply;
        // -2 means that all players leave, as after "kick all".
        int removedSlot;         // -1: nobody leaves
        // Without a value no ban may be recorded. Otherwise exactly one is expected, and the value
        // tells a temporary ban from a lasting one.
        std::optional<bool> ban; // temporary?
    };
    // "redfox" finds "^1Red^7Fox", so names are matched without colour codes and letter case. Kick
    // and ban commands that succeed print nothing; only the failures have a text, with different
    // wording for an empty slot, a slot out of range and something that is not a number.
    const Case cases[] = {
        {"clientkick", Edition::Cod2, "clientkick 1", "", 1, std::nullopt},
        {"kick by name", Edition::Cod1, "kick \"Plain Joe\"", "", 1, std::nullopt},
        {"kick by name without colours", Edition::UnitedOffensive, "kick redfox", "", 0, std::nullopt},
        {"banclient", Edition::Cod2, "banclient 2", "", 2, false},
        {"tempbanclient", Edition::Cod2, "tempbanclient 2", "", 2, true},
        {"banUser", Edition::Cod1, "banUser Third", "", 2, false},
        {"kick all", Edition::Cod2, "kick all", "", -2, std::nullopt},
        {"inactive slot", Edition::Cod2, "clientkick 9", "Client 9 is not active\n", -1, std::nullopt},
        {"slot beyond maxclients", Edition::Cod2, "clientkick 40", "Bad client slot: 40\n", -1, std::nullopt},
        {"not a number", Edition::Cod1, "clientkick x", "Bad slot number: x\n", -1, std::nullopt},
        {"unknown name", Edition::Cod2, "kick Nobody", "Player Nobody is not on the server\n", -1, std::nullopt},
        {"usage", Edition::Cod2, "clientkick", "Usage: clientkick <client number>\n", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig config = baseConfig(c.edition);
        config.players = {makePlayer(0, "^1Red^7Fox", 5, 40), makePlayer(1, "Plain Joe", 3, 60),
                          makePlayer(2, "Third", 1, 70)};
        GameServer& server = add(config);
        EXPECT_EQ(rconText(server, c.command), c.reply);

        const std::string status = client.ask(server.port(), "getstatus");
        const std::string table = statusTable(server);
        for (const auto& p : config.players) {
            // The same condition judges both replies, so a player must be missing from getstatus
            // and from the rcon table together, and those not named must still be in both.
            const bool gone = c.removedSlot == -2 || p.slot == c.removedSlot;
            SCOPED_TRACE(p.name);
            // The quotes and the newline here, and the blank and ^7 in the next line, tie the
            // search to a whole name at its place in the reply.
            EXPECT_EQ(status.find("\"" + p.name + "\"\n") == std::string::npos, gone);
            EXPECT_EQ(table.find(" " + p.name + "^7") == std::string::npos, gone);
        }
        const auto bans = server.bans();
        ASSERT_EQ(bans.size(), c.ban ? 1u : 0u);
        if (c.ban) {
            // The slot can serve as an index because the three players fill slots 0 to 2 in order,
            // and each case with a ban names one of them.
            EXPECT_EQ(bans[0].name, config.players[static_cast<std::size_t>(c.removedSlot)].name);
            EXPECT_EQ(bans[0].temporary, *c.ban);
        }
    }
}

TEST_F(TestServerReplies, PunkBusterCommands)
{
    ServerConfig config = baseConfig(Edition::Cod2);
    // The PunkBuster commands answer only while this variable is 1; the end of the test sets it to
    // 0.
    config.variables.push_back({"sv_punkbuster", "1", false});
    config.players = {makePlayer(0, "Alpha", 1, 40), makePlayer(1, "Bravo", 2, 50)};
    GameServer& server = add(config);

    const std::string list = rconText(server, "pb_sv_plist");
    EXPECT_EQ(list.rfind("PunkBuster Server: Player List: ", 0), 0u) << list;
    // Bravo is in slot 1 and listed as 2.
    EXPECT_NE(list.find("PunkBuster Server: 2  "), std::string::npos);
    EXPECT_NE(list.find("\"Bravo\"\n"), std::string::npos);
    EXPECT_NE(list.find("End of Player List (2 Players)\n"), std::string::npos);

    // PunkBuster numbers slots from 1.
    const std::string kick = rconText(server, "pb_sv_kick 2 5 camping");
    // Number 2 is slot 1, so Bravo has to go and Alpha stays. The reason is repeated in brackets,
    // and the port is the default of Player, since makePlayer sets none.
    EXPECT_EQ(kick.rfind("PunkBuster Server: Kick Command Issued (camping) for (slot#2) 192.0.2.11:28960 ", 0), 0u)
        << kick;
    ASSERT_EQ(server.players().size(), 1u);
    EXPECT_EQ(server.players()[0].name, "Alpha");
    EXPECT_EQ(statusTable(server).find("Bravo"), std::string::npos);

    // With PunkBuster off the server takes its commands without a word.
    server.setVariable("sv_punkbuster", "0");
    // Number 1 would now be Alpha. The unchanged player count shows that the command was ignored,
    // not just carried out silently.
    EXPECT_EQ(rconText(server, "pb_sv_kick 1 5 test"), "");
    EXPECT_EQ(server.players().size(), 1u);
}

TEST_F(TestServerReplies, DirectoryListings)
{
    // mp_alpha.gsc tests the extension filter, the file under sub shows that a listing does not go
    // into subdirectories, and MP_Gamma.D3DBSP that extensions match in any letter case while the
    // name is printed as stored. Listings keep the order of this vector: server.cfg comes before
    // other.cfg.
    const std::vector<GameFile> files = {
        {"maps/mp/mp_alpha.d3dbsp", ""},
        {"maps/mp/mp_alpha.gsc", ""},
        {"maps/mp/mp_beta.d3dbsp", ""},
        {"maps/mp/MP_Gamma.D3DBSP", ""},
        {"maps/mp/sub/deeper.d3dbsp", ""},
        {"server.cfg", ""},
        {"other.cfg", ""},
        {"readme.txt", ""},
    };
    // The extension may be given with or without its dot. The heading repeats the arguments as
    // typed, and the blank after the directory stays even when no extension follows. A directory
    // without matches still gets its heading.
    const Script scripts[] = {
        {"CoD2 maps",
         Edition::Cod2,
         {{"dir maps/mp d3dbsp",
           "Directory of maps/mp d3dbsp\n---------------\nmp_alpha.d3dbsp\nmp_beta.d3dbsp\nMP_Gamma.D3DBSP\n"}}},
        {"cfg files", Edition::Cod1, {{"dir / .cfg", "Directory of / .cfg\n---------------\nserver.cfg\nother.cfg\n"}}},
        {"without extension",
         Edition::UnitedOffensive,
         {{"dir maps/mp",
           "Directory of maps/mp \n---------------\nmp_alpha.d3dbsp\nmp_alpha.gsc\nmp_beta.d3dbsp\nMP_Gamma.D3DBSP\n"}}},
        {"nothing there", Edition::Cod1, {{"dir maps/mp .bsp", "Directory of maps/mp .bsp\n---------------\n"}}},
        {"usage", Edition::Cod2, {{"dir", "usage: dir <directory> [extension]\n"}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        ServerConfig config = baseConfig(script.edition);
        config.files = files;
        GameServer& server = add(config);
        for (const auto& step : script.steps)
            EXPECT_EQ(client.rcon(server.port(), kPassword, step.command), std::string(kPrint) + step.reply);
    }

    // Stock content: every stock map of the edition, with the edition's extension.
    for (Edition edition : {Edition::Cod1, Edition::UnitedOffensive, Edition::Cod2}) {
        SCOPED_TRACE(std::string(editionName(edition)));
        // No files are configured here, so the listing comes from the edition's stock content.
        GameServer& server = add(baseConfig(edition));
        const std::string extension = edition == Edition::Cod2 ? "d3dbsp" : ".bsp";
        const std::string listing = rconText(server, "dir maps/mp " + extension);
        const std::string head = "Directory of maps/mp " + extension + "\n---------------\n";
        ASSERT_EQ(listing.substr(0, head.size()), head);
        // The heading takes two lines and each file one, so the newlines minus 2 give the number
        // of files.
        EXPECT_EQ(static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')) - 2,
                  stockMaps(edition).size());
        EXPECT_NE(listing.find("\nmp_carentan" + std::string(mapExtension(edition)) + "\n"), std::string::npos);
    }
}

TEST_F(TestServerReplies, MapCommandsChangeMapAndGametype)
{
    ServerConfig config = baseConfig(Edition::Cod2);
    // Only these maps exist on this server, which makes mp_nowhere fail below. The refused command
    // must leave the current map as it was.
    config.files = {
        {"maps/mp/mp_alpha.d3dbsp", ""}, {"maps/mp/mp_beta.d3dbsp", ""}, {"maps/mp/mp_carentan.d3dbsp", ""}};
    config.variables.push_back({"sv_mapRotation", "gametype ctf map mp_alpha gametype dm map mp_beta", false});
    config.players = {makePlayer(0, "Scorer", 25, 40)};
    GameServer& server = add(config);
    // Asks again on each call, so each check sees the state after the latest command.
    auto status = [&] { return client.ask(server.port(), "getstatus"); };

    EXPECT_EQ(rconText(server, "map mp_nowhere"), "Can't find map maps/mp/mp_nowhere.d3dbsp\n");
    EXPECT_EQ(server.mapname(), "mp_carentan");

    EXPECT_EQ(rconText(server, "map mp_beta"),
              "------ Server Initialization ------\nServer: mp_beta\n-----------------------------------\n");
    EXPECT_NE(status().find(R"(\mapname\mp_beta\)"), std::string::npos);
    // The player stays through the map change, but the score of 25 must read 0 afterwards.
    EXPECT_NE(status().find("\n0 40 \"Scorer\"\n"), std::string::npos) << "scores start over with the map";
    EXPECT_EQ(statusTable(server).substr(0, 13), "map: mp_beta\n");

    struct Rotation
    {
        const char* map;
        const char* gametype;
    };
    // The rotation walks sv_mapRotation and starts over when it is used up.
    for (const Rotation expected :
         {Rotation{"mp_alpha", "ctf"}, Rotation{"mp_beta", "dm"}, Rotation{"mp_alpha", "ctf"}}) {
        SCOPED_TRACE(expected.map);
        // Each call uses up the entries as far as the next map, here one gametype and map pair.
        // The third call finds nothing left and begins again with mp_alpha.
        rconText(server, "map_rotate");
        const std::string reply = status();
        EXPECT_NE(reply.find(std::string(R"(\mapname\)") + expected.map + "\\"), std::string::npos) << reply;
        EXPECT_NE(reply.find(std::string(R"(\g_gametype\)") + expected.gametype + "\\"), std::string::npos) << reply;
    }
    // After the third step the first pair of the new round is used up, so only the second is left.
    EXPECT_EQ(server.variable("sv_mapRotationCurrent"), "gametype dm map mp_beta");

    // Both have to be emptied, since the current rotation still holds the mp_beta pair from above.
    server.setVariable("sv_mapRotation", "");
    server.setVariable("sv_mapRotationCurrent", "");
    rconText(server, "map_rotate");
    EXPECT_EQ(server.mapname(), "mp_alpha") << "without a rotation the map starts over";
}

TEST_F(TestServerReplies, ExecRunsTheFile)
{
    ServerConfig config = baseConfig(Edition::Cod1);
    // Covers the parts of script syntax: a comment line is skipped, a semicolon separates two
    // commands, and one inside quotes belongs to the value, so scr_motd becomes "a;b".
    config.files = {
        {"server.cfg", "// settings\nset sv_hostname \"From Script\"\nset scr_killcam 0; set scr_motd \"a;b\"\n"},
        {"nested.cfg", "exec server\n"},
        {"maps/mp/mp_carentan.bsp", ""}};
    GameServer& server = add(config);
    // nested.cfg runs server.cfg, whose settings are checked next, yet the reply names only the
    // outer file.
    EXPECT_EQ(rconText(server, "exec nested.cfg"), "execing nested.cfg\n");
    EXPECT_EQ(server.variable("sv_hostname"), "From Script");
    EXPECT_EQ(server.variable("scr_killcam"), "0");
    EXPECT_EQ(server.variable("scr_motd"), "a;b");
    // A missing .cfg is added, and the reply shows the completed name.
    EXPECT_EQ(rconText(server, "exec server"), "execing server.cfg\n");
    EXPECT_EQ(rconText(server, "exec missing.cfg"), "couldn't exec missing.cfg\n");
    EXPECT_EQ(rconText(server, "exec"), "exec <filename> : execute a script file\n");
}

TEST_F(TestServerReplies, RconLogKeepsCommandsButNoPasswords)
{
    GameServer& server = add(baseConfig(Edition::Cod2));
    const auto before = Clock::now();
    client.rcon(server.port(), kPassword, "say \"hello there\"");
    client.rcon(server.port(), "wrong", "status");
    // The new password counts from the next request on: the fourth request uses it and is carried
    // out, while the fifth, with the old one, is refused.
    client.rcon(server.port(), kPassword, "set rcon_password n3wpass");
    client.rcon(server.port(), "n3wpass", "g_password secondsecret");
    EXPECT_EQ(printText(client.rcon(server.port(), kPassword, "status")), "Invalid password.\n");

    const auto log = server.rconLog();
    // Must be exactly five before the loop, which uses the log's index for the table of expected
    // entries too.
    ASSERT_EQ(log.size(), 5u);
    using O = RconLogEntry::Outcome;
    // The values of rcon_password and g_password are masked, whether given through set or by the
    // variable's name alone. Other commands are kept as sent, quotes included.
    const std::pair<std::string, O> expected[] = {
        {"say \"hello there\"", O::Executed}, {"status", O::BadPassword}, {"set rcon_password ********", O::Executed},
        {"g_password ********", O::Executed}, {"status", O::BadPassword},
    };
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].command, expected[i].first);
        EXPECT_EQ(log[i].outcome, expected[i].second);
        // Entries stand in the order received. The first is compared with the time taken before
        // sending, each later one with its predecessor.
        EXPECT_GE(log[i].received, i == 0 ? before : log[i - 1].received);
        EXPECT_EQ(log[i].from.rfind("127.0.0.1:", 0), 0u);
        for (const char* secret : {"secret", "n3wpass", "secondsecret"})
            EXPECT_EQ(log[i].command.find(secret), std::string::npos);
    }
    // Masking touches only the log; the server itself keeps the real values.
    EXPECT_EQ(server.variable("g_password"), "secondsecret");
    EXPECT_EQ(server.rconPassword(), "n3wpass");
    server.clearRconLog();
    EXPECT_TRUE(server.rconLog().empty());
}

} // namespace
