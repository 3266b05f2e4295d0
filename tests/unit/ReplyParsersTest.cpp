#include "core/Exchange.h"
#include "core/RconReplies.h"
#include "core/StatusReply.h"
#include "core/Server.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

using namespace korvix;
using namespace std::string_literals;

namespace {

// Builds a datagram as the joining, listing and refusal functions expect it, with the print header
// in front. parseRconStatus and hasCodStatusColumns take text that has already lost this header.
std::string printed(std::string_view text)
{
    return std::string(kPrintHeader) + std::string(text);
}

// ---- statusResponse ----------------------------------------------------------------------------

// What follows the header line of a real CoD2 1.3 reply with three players.
const std::string kStatusText = "\\g_gametype\\sd\\mapname\\mp_toujane\\protocol\\118\\sv_hostname\\^1Red ^7Server"
                                "\\sv_maxclients\\20\\pswrd\\0\\mod\\0\n"
                                "12 48 \"Big Bob\"\n"
                                "0 999 \"^1Red^7Fox\"\n"
                                "-3 57 \"  spaced ^^00 \"\n";

// Two exchanges with one server are at least the pacing time apart, never much more.
TEST(ExchangePacingTest, WaitsOnlyTheRestOfThePacingTime)
{
    using std::chrono::milliseconds;
    // A fixed time point keeps the waits exact, which the real clock would not.
    const Clock::time_point last{std::chrono::seconds(1000)};
    struct Case
    {
        milliseconds since;
        int jitter;
        int wait;
    };
    // The wait is 600 + jitter - since while the pacing time runs: 599 ms with jitter 40 gives 41.
    // Once 600 ms have passed it is 0 whatever the jitter, so 600 with 99 gives 0 and not 99. A
    // since of -200 lengthens the wait to 800.
    const Case cases[] = {
        {milliseconds(0), 0, 600},    {milliseconds(0), 99, 699}, {milliseconds(100), 0, 500},
        {milliseconds(599), 40, 41},  {milliseconds(600), 99, 0}, {milliseconds(5000), 99, 0},
        {milliseconds(-200), 0, 800}, // a time stamp from a moment ahead (a clock read in another thread)
    };
    for (const auto& c : cases)
        EXPECT_EQ(pacingWaitMs(last, last + c.since, 600, c.jitter), c.wait) << c.since.count() << " ms, " << c.jitter;
}

// A direct exchange of the UI ends by its own token; the workers' shared flag, which any worker
// clears, is for the workers' queues only.
TEST(ExchangeAbortTest, TheUisExchangesEndByTheirOwnTokenAndTheWorkersByTheFlag)
{
    struct Case
    {
        const char* what;
        bool withToken;
        bool tokenSet;
        bool flagSet;
        int selected;
        bool shutdown;
        bool aborted;
    };
    // The exchange under test belongs to server index 3. With selected 3 the workers' flag is
    // meant for it, with selected 4 for another server; shutdown ends both kinds of exchange
    // regardless of index.
    const Case cases[] = {
        {"worker, flag for its server", false, false, true, 3, false, true},
        {"worker, flag for another server", false, false, true, 4, false, false},
        {"worker, nothing", false, false, false, 3, false, false},
        {"UI run, its token", true, true, false, 3, false, true},
        {"UI run, the workers' flag only", true, false, true, 3, false, false},
        {"UI run, the program ends", true, false, false, 3, true, true},
        {"worker, the program ends", false, false, false, 4, true, true},
    };
    for (const auto& c : cases) {
        ExchangeControl control;
        control.abortFlag = c.flagSet;
        control.selectedIndex = c.selected;
        control.shutdown = c.shutdown;
        std::atomic<bool> token{c.tokenSet};
        ExchangeContext context;
        context.control = &control;
        // Having a token at all is what makes an exchange ignore the workers' flag: in the case
        // with the token unset and the flag set it runs on. A worker's context keeps the default
        // cancel.
        if (c.withToken)
            context.cancel = &token;
        EXPECT_EQ(abortRequested(context, 3), c.aborted) << c.what;
    }
}

TEST(StatusReplyTest, VariableLineGivesPairsInOrder)
{
    // The stale entry must be gone afterwards, because the parser replaces the list instead of
    // adding to it. The count of 7 below would be 8 otherwise.
    ServerVariables vars{{"stale", "x"}};
    parseServerVariables(kStatusText, vars);
    ASSERT_EQ(vars.size(), 7u);
    EXPECT_EQ(vars[0].key, "g_gametype");
    EXPECT_EQ(vars[0].value, "sd");
    EXPECT_EQ(vars[3].key, "sv_hostname");
    EXPECT_EQ(vars[3].value, "^1Red ^7Server");
    EXPECT_EQ(vars[6].key, "mod");
    EXPECT_EQ(vars[6].value, "0");
}

TEST(StatusReplyTest, VariableLineEdges)
{
    struct Case
    {
        std::string text;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::string longText(300, 'k');
    // A value is finished by the next backslash or by the newline, so "\a\1\b\2" yields a alone.
    // An empty value still makes a pair, a lone backslash makes none, and of 300 characters key
    // and value each keep 250. Bytes above 127 pass through unchanged.
    const Case cases[] = {
        {"", {}},
        {"\\", {}},
        {"\n", {}},
        // Without its newline the last pair is never finished.
        {"\\a\\1\\b\\2", {{"a", "1"}}},
        {"\\a\\1\\b\\2\n", {{"a", "1"}, {"b", "2"}}},
        {"\\a\\\n", {{"a", ""}}},
        {"\\" + longText + "\\" + longText + "\n", {{longText.substr(0, 250), longText.substr(0, 250)}}},
        {"\\k\\\xE4\xFC\n", {{"k", "\xE4\xFC"}}},
    };
    for (const auto& c : cases) {
        ServerVariables vars{{"stale", "x"}};
        parseServerVariables(c.text, vars);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(vars.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < vars.size(); ++i) {
            EXPECT_EQ(vars[i].key, c.expected[i].first) << c.text;
            EXPECT_EQ(vars[i].value, c.expected[i].second) << c.text;
        }
    }
}

TEST(StatusReplyTest, PlayerLinesGiveScorePingAndName)
{
    StatusPlayers players{{"stale", 1, 1}};
    parseStatusPlayers(kStatusText, players);
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].score, 12);
    EXPECT_EQ(players[0].ping, 48);
    EXPECT_EQ(players[0].name, "Big Bob");
    EXPECT_EQ(players[1].ping, 999);
    EXPECT_EQ(players[1].name, "^1Red^7Fox");
    EXPECT_EQ(players[2].score, -3);
    // Blanks at both ends of the quoted name are trimmed; the colour codes inside stay.
    EXPECT_EQ(players[2].name, "spaced ^^00");
}

TEST(StatusReplyTest, PlayerLineFields)
{
    struct Case
    {
        std::string line;
        int score;
        int ping;
        std::string name;
    };
    // A field that is not a whole number in the range of int falls back to its default, 0 for the
    // score and 999 for the ping. 2147483648 is one too large and gives 0, not the largest int. A
    // leading plus is accepted, but a sign alone is no number. Names are cut to 250 characters,
    // and one whose closing quote is missing comes out empty.
    const Case cases[] = {
        {"5 abc \"x\"", 5, 999, "x"},
        {"zz 30 \"x\"", 0, 30, "x"},
        {"+7 -1 \"x\"", 7, -1, "x"},
        {"1 2 \"\"", 1, 2, ""},
        {"2147483647 -2147483648 \"x\"", 2147483647, -2147483648, "x"},
        {"2147483648 99999999999999999999999999 \"x\"", 0, 999, "x"},
        {"- + \"x\"", 0, 999, "x"},
        {"1 2 \"a b  c\"", 1, 2, "a b  c"},
        {"1 2 \"" + std::string(260, 'n') + "\"", 1, 2, std::string(250, 'n')},
        // A quote closing the line does not open the name: nothing is collected for it.
        {"1 2 \"", 1, 2, ""},
        {"1 2 \"x", 1, 2, ""},
        {"", 0, 999, ""},
    };
    for (const auto& c : cases) {
        StatusPlayers players;
        // The parser skips the first line as the variable line, so the line under test has to be
        // the second.
        parseStatusPlayers("\\v\\1\n" + c.line + "\n", players);
        ASSERT_EQ(players.size(), 1u) << c.line;
        EXPECT_EQ(players[0].score, c.score) << c.line;
        EXPECT_EQ(players[0].ping, c.ping) << c.line;
        EXPECT_EQ(players[0].name, c.name) << c.line;
    }
}

TEST(StatusReplyTest, OnlyFinishedPlayerLinesCount)
{
    struct Case
    {
        std::string text;
        std::size_t players;
    };
    // Lines are counted by their newline, not by their content: after the variable line two bare
    // newlines give two players, while a complete looking row without a newline gives none.
    const Case cases[] = {
        {"", 0},
        {"\n", 0},
        {"\\sv_hostname\\x\n", 0},
        {"\\sv_hostname\\x", 0},
        // The variable line is always skipped, whatever it holds.
        {"1 2 \"a\"\n", 0},
        {"\\a\\1\n1 2 \"a\"\n3 4 \"b\"", 1},
        {"\\a\\1\n\n\n", 2},
    };
    for (const auto& c : cases) {
        StatusPlayers players{{"stale", 1, 1}};
        parseStatusPlayers(c.text, players);
        EXPECT_EQ(players.size(), c.players) << c.text;
    }
}

TEST(StatusReplyTest, VariableLineWithoutNewlineYieldsNoPlayers)
{
    // Without a newline the whole text is still the variable line. The value of b would run to the
    // end and is never finished, so a is the single pair and no player line begins.
    const std::string text = "\\a\\1\\b\\2 12 48 \"Big Bob\"";
    ServerVariables vars;
    StatusPlayers players;
    parseServerVariables(text, vars);
    parseStatusPlayers(text, players);
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0].key, "a");
    EXPECT_TRUE(players.empty());
}

TEST(StatusReplyTest, EditionFollowsTheProtocol)
{
    struct Case
    {
        int protocol;
        const char* previous;
        const char* expected;
    };
    // The cases mark out the bands: up to 9 is COD1, 10 to 99 is COD1UO, 115 and 117 upwards are
    // COD2. At 100, 114 and 116 the number does not decide and the previous edition stays, even
    // when it is empty.
    const Case cases[] = {
        {-5, "COD2", "COD1"},      {0, "COD2", "COD1"},    {5, "", "COD1"},
        {6, "COD2", "COD1"},       {9, "", "COD1"},        {10, "", "COD1UO"},
        {21, "", "COD1UO"},        {22, "COD2", "COD1UO"}, {99, "", "COD1UO"},
        {100, "COD1", "COD1"},     {114, "", ""},          {115, "", "COD2"},
        {116, "COD1UO", "COD1UO"}, {116, "", ""},          {117, "", "COD2"},
        {118, "COD1", "COD2"},     {119, "", "COD2"},      {2147483647, "", "COD2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editionFromProtocol(c.protocol, c.previous), c.expected) << c.protocol << " " << c.previous;
}

// One ServerState lives through a test, so successive calls of take act like successive replies of
// one server and later ones meet what earlier ones left.
class StatusToServerTest : public ::testing::Test
{
protected:
    void take(std::string_view text)
    {
        // Parsing replaces the stored variables, and applyStatusVariables then reads them from the
        // same state, so this order matters.
        parseServerVariables(text, server.status.variables);
        applyStatusVariables(server);
    }
    ServerState server;
};

// A reply from a forged address could rename a listed server: a new name is taken only when two
// replies in a row agree on it; a server without a name takes the first.
TEST_F(StatusToServerTest, ARenameNeedsTwoRepliesThatAgree)
{
    struct Step
    {
        const char* hostname;
        const char* stored; // the name afterwards
    };
    // The steps share one server and cannot be reordered. At the end "Again" has come twice, but
    // the empty name between them broke the row, so the last step is a first proposal once more
    // and "Renamed" stays.
    const Step steps[] = {
        {"First", "First"},                           // no name yet
        {"Forged", "First"},                          // one reply
        {"First", "First"},                           // the real server again: the proposal is gone
        {"Forged", "First"},    {"Renamed", "First"}, // another name: a new proposal
        {"Renamed", "Renamed"},                       // two in a row
        {"", "Renamed"},                              // no name in the reply changes nothing
        {"Again", "Renamed"},   {"", "Renamed"},      // ... and breaks the row
        {"Again", "Renamed"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.hostname);
        server.status.variables.clear();
        take(std::string("\\protocol\\118\\sv_hostname\\") + step.hostname + "\n");
        EXPECT_EQ(server.settings.name, step.stored);
    }
}

TEST_F(StatusToServerTest, TakesTheVariablesTheProgramUses)
{
    // Variable names match without regard to case, as SV_PUNKBUSTER shows. A switch is on for the
    // value "1" exactly: sv_voice with "01" stays off.
    take("\\protocol\\118\\sv_hostname\\^1Red\\g_gametype\\sd\\mapname\\mp_toujane\\pswrd\\1\\scr_killcam\\1"
         "\\scr_friendlyfire\\0\\SV_PUNKBUSTER\\1\\sv_voice\\01\\g_antilag\\1\\sv_maxclients\\20\n");
    EXPECT_EQ(server.status.protocol, 118);
    EXPECT_EQ(server.status.codVersion, "COD2");
    EXPECT_EQ(server.settings.name, "^1Red");
    EXPECT_EQ(server.status.gametype, "sd");
    EXPECT_EQ(server.status.mapName, "mp_toujane");
    EXPECT_TRUE(server.status.passwordProtected);
    EXPECT_TRUE(server.status.killcam);
    EXPECT_FALSE(server.status.friendlyFire);
    EXPECT_TRUE(server.status.punkBuster);
    EXPECT_FALSE(server.status.voice);
    EXPECT_TRUE(server.status.antilag);
    EXPECT_EQ(server.status.maxClients, 20);

    // A shorter reply resets what it does not mention: the switches go off and the map name
    // becomes empty. The server's name is the exception and stays. Protocol 116 leaves the edition
    // at COD2 from the reply before, and "lots" is no number, so maxClients becomes 0.
    take("\\protocol\\116\\sv_maxclients\\lots\n");
    EXPECT_EQ(server.status.protocol, 116);
    EXPECT_EQ(server.status.codVersion, "COD2");
    EXPECT_EQ(server.settings.name, "^1Red");
    EXPECT_EQ(server.status.maxClients, 0);
    EXPECT_FALSE(server.status.passwordProtected);
    EXPECT_FALSE(server.status.antilag);
    EXPECT_EQ(server.status.mapName, "");
}

TEST_F(StatusToServerTest, MissingProtocolMeansCallOfDuty)
{
    // A previous edition is set to show that it does not survive: a missing or unreadable protocol
    // counts as 0, which falls in the COD1 band.
    server.status.codVersion = "COD2";
    take("\\sv_hostname\\x\n");
    EXPECT_EQ(server.status.protocol, 0);
    EXPECT_EQ(server.status.codVersion, "COD1");
    take("\\protocol\\abc\n");
    EXPECT_EQ(server.status.codVersion, "COD1");
    take("\\protocol\\22\n");
    EXPECT_EQ(server.status.codVersion, "COD1UO");
}

TEST_F(StatusToServerTest, TextsAreCut)
{
    server.settings.name = "my name";
    // The two backslashes in a row give sv_hostname an empty value, which leaves the stored name
    // alone. A game type of four letters just fits; "hq_custom" below is cut to "hq_c".
    take("\\sv_hostname\\\\g_gametype\\ctfb\n");
    EXPECT_EQ(server.settings.name, "my name");
    EXPECT_EQ(server.status.gametype, "ctfb");
    const std::string hostname(250, 'h');
    // Twice: a rename needs two replies that agree, also when only the cut text agrees.
    take("\\sv_hostname\\" + hostname + "xyz\\g_gametype\\hq_custom\\mapname\\" + hostname + "m\n");
    // The names differ after character 250 alone, in "xyz" and "abc". Both are cut to the same 250
    // characters before they are compared, so this counts as the second agreeing reply.
    take("\\sv_hostname\\" + hostname + "abc\\g_gametype\\hq_custom\\mapname\\" + hostname + "m\n");
    EXPECT_EQ(server.settings.name, hostname);
    EXPECT_EQ(server.status.gametype, "hq_c");
    EXPECT_EQ(server.status.mapName, hostname);
}

// ---- rcon status -------------------------------------------------------------------------------

const std::string kHeadings = "num score ping guid   name            lastmsg address               qport rate\n"
                              "--- ----- ---- ------ --------------- ------- --------------------- ----- -----\n";
const std::string kRowFox = "  0     5   40      0 ^1Red^7Fox^7           0 192.0.2.10:28960      1500 25000";
// The negative port is on purpose: the address is kept as text and has to come through unchanged.
const std::string kRowBody = "  4    17  112 421337 Some Body^7            50 192.0.2.44:-3112      2233 20000";

// Builds what joinStatusReply returns for a complete table: map name, two heading lines, the rows
// and an empty line at the end.
std::string statusText(const std::vector<std::string>& rows)
{
    std::string text = "mp_toujane\n" + kHeadings;
    for (const auto& row : rows)
        text += row + "\n";
    return text + "\n";
}

TEST(RconStatusTest, FillsOneRowPerClientLine)
{
    RconPlayers table;
    parseRconStatus(statusText({kRowFox, kRowBody}), table);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].num, 0);
    // The last "^7" of the line ends the name and is dropped with the padding behind it; the one
    // between Red and Fox belongs to the name.
    EXPECT_EQ(table[0].name, "^1Red^7Fox");
    EXPECT_EQ(table[0].guid, "0");
    EXPECT_EQ(table[0].address, "192.0.2.10:28960");
    const auto& body = table[1];
    EXPECT_EQ(body.num, 4);
    EXPECT_EQ(body.score, 17);
    EXPECT_EQ(body.ping, 112);
    EXPECT_EQ(body.guid, "421337");
    EXPECT_EQ(body.name, "Some Body");
    EXPECT_EQ(body.lastmsg, 50);
    EXPECT_EQ(body.address, "192.0.2.44:-3112");
    EXPECT_EQ(body.qport, "2233");
    EXPECT_EQ(body.rate, 20000);
}

TEST(RconStatusTest, RowCountFollowsTheLines)
{
    struct Case
    {
        std::string text;
        std::size_t rows;
    };
    const Case cases[] = {
        {"", 0},
        {"x", 0},
        {statusText({}), 0},
        {statusText({kRowBody}), 1},
        {statusText({kRowFox, kRowBody, kRowFox}), 3},
        // No headings, no table.
        {std::string(5, '\n'), 0},
    };
    for (const auto& c : cases) {
        RconPlayers table;
        table.setCount(4);
        parseRconStatus(c.text, table);
        EXPECT_EQ(table.size(), c.rows) << c.text;
    }
}

TEST(RconStatusTest, ClientLineColumns)
{
    struct Case
    {
        std::string line;
        int num;
        int score;
        int ping;
        std::string name;
        int lastmsg;
        std::string address;
        int rate;
    };
    // A ping column holding CNCT, ZMBI or another non-number reads as 999, other unreadable
    // numbers as 0, including a rate too large for int. A carriage return or vertical tab at the
    // end does not spoil the rate. A "^" without the 7 stays in the name. Inside a name a carriage
    // return becomes a zero byte, so the expected string needs the s suffix to keep all three
    // characters.
    const Case cases[] = {
        {"  4    17 CNCT 421337 Some Body^7            50 192.0.2.44:-3112      2233 20000", 4, 17, 999, "Some Body",
         50, "192.0.2.44:-3112", 20000},
        {"  4    17 ZMBI 421337 Some Body^7            50 192.0.2.44:-3112      2233 20000", 4, 17, 999, "Some Body",
         50, "192.0.2.44:-3112", 20000},
        {"  4    17  112 421337 Some Body^7            50 192.0.2.44:-3112      2233 20000\r", 4, 17, 112, "Some Body",
         50, "192.0.2.44:-3112", 20000},
        {"  4    17  112 421337 Some Body^7            50 192.0.2.44:-3112      2233 20000\v", 4, 17, 112, "Some Body",
         50, "192.0.2.44:-3112", 20000},
        {" 12    -3    0 421337 a^1^^00^7    999999 10.0.0.1:1 1 99999999999", 12, -3, 0, "a^1^^00", 999999,
         "10.0.0.1:1", 0},
        {"  x     y    z 421337 ^7            50 192.0.2.44:28960      2233 20000", 0, 0, 999, "", 50,
         "192.0.2.44:28960", 20000},
        {"  1     0   50      0 Name^       ^7 7 1.2.3.4:5 6 7", 1, 0, 50, "Name^", 7, "1.2.3.4:5", 7},
        // A "^" closing the line cannot be the name's colour reset.
        {"  1     0   50      0 Name^7 7 1.2.3.4:5 6 7^", 1, 0, 50, "Name", 7, "1.2.3.4:5", 0},
        {"  1     0   50      0 a\rb^7 7 1.2.3.4:5 6 7", 1, 0, 50, "a\0b"s, 7, "1.2.3.4:5", 7},
    };
    for (const auto& c : cases) {
        RconPlayers table;
        parseRconStatus(statusText({c.line}), table);
        ASSERT_EQ(table.size(), 1u) << c.line;
        const auto& row = table[0];
        EXPECT_EQ(row.num, c.num) << c.line;
        EXPECT_EQ(row.score, c.score) << c.line;
        EXPECT_EQ(row.ping, c.ping) << c.line;
        EXPECT_EQ(row.name, c.name) << c.line;
        EXPECT_EQ(row.lastmsg, c.lastmsg) << c.line;
        EXPECT_EQ(row.address, c.address) << c.line;
        EXPECT_EQ(row.rate, c.rate) << c.line;
    }
}

TEST(RconStatusTest, RowsAreReusedAndMissingFieldsKeepTheirValues)
{
    RconPlayers table;
    parseRconStatus(statusText({kRowFox, kRowBody}), table);
    // The front row goes; the kept row is refilled, and its address survives a line cut after lastmsg.
    parseRconStatus(statusText({"  7     1   20 123456 New^7   3"}), table);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].num, 7);
    EXPECT_EQ(table[0].name, "New");
    EXPECT_EQ(table[0].guid, "123456");
    EXPECT_EQ(table[0].lastmsg, 3);
    EXPECT_EQ(table[0].address, "192.0.2.44:-3112");
    EXPECT_EQ(table[0].qport, "2233");
    // lastmsg is the last field in the cut line, so qport and rate also still come from kRowBody.
    EXPECT_EQ(table[0].rate, 20000);
}

TEST(RconStatusTest, LineWithoutColourResetTakesFieldsFromTheRight)
{
    RconPlayers table;
    parseRconStatus(statusText({kRowFox, kRowBody}), table);
    // With no "^7" to end the name, the last four words are taken as lastmsg, address, qport and
    // rate, and what stands before them is the name. "Lone   8 9" has too few words for that, so
    // the whole rest is the name.
    parseRconStatus(statusText({"  4    17  112 421337 Some Body              50 192.0.2.44:-3112      2233 20000",
                                "  5     0   10      0 Lone   8 9"}),
                    table);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].name, "Some Body");
    EXPECT_EQ(table[0].lastmsg, 50);
    EXPECT_EQ(table[0].address, "192.0.2.44:-3112");
    EXPECT_EQ(table[0].qport, "2233");
    EXPECT_EQ(table[0].rate, 20000);
    EXPECT_EQ(table[1].num, 5);
    EXPECT_EQ(table[1].name, "Lone   8 9");
    // Unlike a line cut after its "^7", this one clears the fields it lacks: the row held the
    // address of kRowBody before.
    EXPECT_EQ(table[1].address, "");
    EXPECT_EQ(table[1].rate, 0);
}

TEST(RconStatusTest, ShortAndBrokenLinesStayInBounds)
{
    // The heading lines and the closing line are intact here, so each of these still makes one
    // row. The s suffix on the last one keeps its zero bytes, which would otherwise end the
    // string.
    const std::string lines[] = {"",
                                 "^",
                                 "^7",
                                 "  1",
                                 "  1     2   3",
                                 "  1 ^7 9 a b 4",
                                 "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^",
                                 std::string(200, '^'),
                                 "  2\0\0\0 ^7 1 x y 5"s};
    for (const auto& line : lines) {
        RconPlayers table;
        parseRconStatus(statusText({line}), table);
        ASSERT_EQ(table.size(), 1u);
        // A name longer than its line would mean that the parser read past the end of the line.
        EXPECT_LE(table[0].name.size(), line.size());
    }
    RconPlayers table;
    // The number comes from the front of the line and the later fields from behind the "^7": 9 is
    // lastmsg, a the address, b the qport and 4 the rate. Name and score have nothing to read.
    parseRconStatus(statusText({"  1 ^7 9 a b 4"}), table);
    EXPECT_EQ(table[0].num, 1);
    EXPECT_EQ(table[0].name, "");
    EXPECT_EQ(table[0].score, 0);
    EXPECT_EQ(table[0].address, "a");
    EXPECT_EQ(table[0].rate, 4);
}

TEST(RconStatusTest, JoinPutsTheTableBeginningFirst)
{
    // The cuts fall inside rows, after 30 characters of the first and 10 of the second, so the
    // rows are whole again only if the pieces meet without a header or newline between them.
    const std::string first = printed("map: mp_toujane\n" + kHeadings + kRowFox.substr(0, 30));
    const std::string second = printed(kRowFox.substr(30) + "\n" + kRowBody.substr(0, 10));
    const std::string third = printed(kRowBody.substr(10) + "\n\n");
    // The piece that begins with "map:" moves to the front and the others keep their order of
    // arrival, so second and third must be given in the right order.
    const auto joined = joinStatusReply({second, first, third});
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, statusText({kRowFox, kRowBody}));

    RconPlayers table;
    parseRconStatus(*joined, table);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].address, "192.0.2.44:-3112");

    // A beginning alone is enough for a result, even with its row cut short: joining does not
    // check that the table is complete.
    EXPECT_EQ(joinStatusReply({first}), "mp_toujane\n" + kHeadings + kRowFox.substr(0, 30));
}

TEST(RconStatusTest, JoinNeedsATableBeginning)
{
    EXPECT_FALSE(joinStatusReply({}));
    EXPECT_FALSE(joinStatusReply({printed("Bad rconpassword.\n")}));
    EXPECT_FALSE(joinStatusReply({printed("map")}));
    // An empty string here is still a result, unlike the missing one above: "map:" is a table
    // beginning with nothing after it, while "map" is none.
    EXPECT_EQ(joinStatusReply({printed("map:")}), "");
    EXPECT_FALSE(joinStatusReply({"", "\xFF", printed("")}));
    EXPECT_EQ(joinStatusReply({printed("map: ")}), "");
    // Pieces that are empty or lack the print header add nothing to the text.
    EXPECT_EQ(joinStatusReply({"", "abc", printed("map: x\n"), printed("")}), "x\n");
}

TEST(RconStatusTest, LastTableBeginningCounts)
{
    // The newest beginning goes first and loses its "map: ". The older one is then an ordinary
    // piece and keeps those words in the middle of the text.
    const auto joined = joinStatusReply({printed("map: old\n"), printed("tail\n"), printed("map: new\n")});
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "new\nmap: old\ntail\n");
}

// ---- directory listings and variables ----------------------------------------------------------

TEST(RconListingTest, MapListCommandByEdition)
{
    // The edition must match exactly, including case. For an unknown one the command is empty, so
    // a caller has to check before sending it.
    EXPECT_EQ(mapListCommand("COD1"), "dir maps/mp .bsp");
    EXPECT_EQ(mapListCommand("COD1UO"), "dir maps/mp .bsp");
    EXPECT_EQ(mapListCommand("COD2"), "dir maps/mp d3dbsp");
    EXPECT_EQ(mapListCommand(""), "");
    EXPECT_EQ(mapListCommand("cod2"), "");
}

// The cut runs through mp_burgundy, so that name is whole only when the second datagram's header
// is dropped and its text follows directly.
const std::string kMapsFirst = printed("Directory of maps/mp d3dbsp\n---------------\nmp_toujane.d3dbsp\nmp_bur");
const std::string kMapsSecond = printed("gundy.d3dbsp\nmp_carentan.d3dbsp\n");

// Starts the list with "kept" to show that parseMapListing appends and leaves earlier names in
// place.
std::vector<std::string> mapsOf(const std::string& listing)
{
    std::vector<std::string> maps{"kept"};
    parseMapListing(listing, maps);
    return maps;
}

TEST(RconListingTest, ListingJoinedInEitherArrivalOrder)
{
    const std::vector<std::string> expected{"kept", "mp_toujane", "mp_burgundy", "mp_carentan"};
    EXPECT_EQ(mapsOf(joinListing(kMapsFirst, kMapsSecond)), expected);
    EXPECT_EQ(mapsOf(joinListing(kMapsSecond, kMapsFirst)), expected);
    EXPECT_EQ(joinListing(kMapsSecond, kMapsFirst), joinListing(kMapsFirst, kMapsSecond));
}

TEST(RconListingTest, ListingJoinEdges)
{
    // The arguments are not alike when one is empty: an empty first gives an empty result even if
    // the second is a listing, while an empty second leaves the first as it is.
    EXPECT_EQ(joinListing(kMapsFirst, ""), kMapsFirst);
    EXPECT_EQ(joinListing("", kMapsFirst), "");
    EXPECT_EQ(joinListing(kMapsSecond, ""), kMapsSecond);
    EXPECT_EQ(joinListing("", ""), "");
    // A repeated beginning is not joined to itself.
    EXPECT_EQ(joinListing(kMapsFirst, kMapsFirst), kMapsFirst);
    const std::string longSecond = printed(std::string(1200, 'x'));
    // Of the 1200 characters in the continuation 999 are added, in whichever order the two arrive.
    EXPECT_EQ(joinListing(kMapsFirst, longSecond).size(), kMapsFirst.size() + 999);
    EXPECT_EQ(joinListing(longSecond, kMapsFirst).size(), kMapsFirst.size() + 999);
}

TEST(RconListingTest, MapNamesLoseTheirExtension)
{
    struct Case
    {
        std::string listing;
        std::vector<std::string> maps;
    };
    // Only the last extension goes, so mp_v1.2.bsp becomes mp_v1.2, and a name without one stays
    // whole. Empty lines give no name, and neither does a reply that is no listing.
    const Case cases[] = {
        {printed("Directory of maps/mp .bsp\n---\nmp_harbor.bsp\nmp_dawnville.bsp\nnoext\nmp_v1.2.bsp\n"),
         {"kept", "mp_harbor", "mp_dawnville", "noext", "mp_v1.2"}},
        // The last piece is a name the datagram cut short.
        {kMapsFirst, {"kept", "mp_toujane"}},
        {printed("Directory of maps/mp d3dbsp\n---\n\nmp_a.d3dbsp\n"), {"kept", "mp_a"}},
        {printed("Directory of maps/mp d3dbsp\n"), {"kept"}},
        {printed("Bad rconpassword.\n"), {"kept"}},
        {"", {"kept"}},
        {"x", {"kept"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapsOf(c.listing), c.maps) << c.listing;
}

TEST(RconListingTest, VariableValueWithoutColourReset)
{
    struct Case
    {
        std::string reply;
        const char* name;
        const char* value;
    };
    // The blank after the colon may be missing, and the names match without regard to case. The
    // value ends at the "^7" before its quote; without that ending the result is empty. A reply
    // about another variable is empty too, so a caller cannot tell an empty value from a failed
    // query.
    const Case cases[] = {
        {printed("\"g_password\" is:\"abc^7\" default:\"^7\"\n"), "g_password", "abc"},
        {printed("\"g_password\" is: \"abc^7\" default: \"^7\"\n  Domain is any text\n"), "g_password", "abc"},
        {printed("\"G_Password\" is: \"abc^7\" default: \"^7\"\n"), "g_password", "abc"},
        {printed("\"g_password\" is: \"abc^7\" default: \"^7\"\n"), "G_PASSWORD", "abc"},
        {printed("\"sv_hostname\" is: \"\xE4 x ^1y^7\" default: \"^7\"\n"), "sv_hostname", "\xE4 x ^1y"},
        {printed("\"g_password\" is: \"^7\" default: \"^7\"\n"), "g_password", ""},
        {printed("\"g_password\" is: \"a\""), "g_password", ""},
        {printed("\"g_password\" is: "), "g_password", ""},
        {printed("\"sv_hostname\" is: \"abc^7\" default: \"^7\"\n"), "g_password", ""},
        {printed(""), "nosuchvar", ""},
        {printed("Bad rconpassword.\n"), "g_password", ""},
        {"", "g_password", ""},
        {"\"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseVarGetReply(c.reply, c.name), c.value) << c.reply;
}

TEST(RconListingTest, ConfigListKeepsTheExtension)
{
    struct Case
    {
        std::string reply;
        bool found;
        std::vector<std::string> list;
    };
    // The result says whether the reply was a listing, not whether it held names: a bare
    // "Directory of / .cfg" is found and adds nothing. A last name without its newline is dropped,
    // as "pa" is here.
    const Case cases[] = {
        {printed("Directory of / .cfg\n---------------\nserver.cfg\npam.cfg\n"),
         true,
         {"kept", "server.cfg", "pam.cfg"}},
        // A datagram that continues a listing.
        {printed("public.cfg\nmatch.cfg\nlan.cfg\n"), true, {"kept", "public.cfg", "match.cfg", "lan.cfg"}},
        {printed("Directory of / .cfg\n---------------\nserver.cfg\npa"), true, {"kept", "server.cfg"}},
        {printed("Directory of / .cfg"), true, {"kept"}},
        {printed("Bad rconpassword.\nx.cfg\n"), false, {"kept"}},
        {printed(""), false, {"kept"}},
        {"", false, {"kept"}},
        {"\xFF\xFF\xFF\xFFprint", false, {"kept"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list{"kept"};
        EXPECT_EQ(parseCfgListing(c.reply, list), c.found) << c.reply;
        EXPECT_EQ(list, c.list) << c.reply;
    }
}

// ---- refusals ----------------------------------------------------------------------------------

TEST(RconRefusalTest, EveryEditionsComplaintAndNothingElse)
{
    struct Case
    {
        std::string reply;
        bool refused;
    };
    // The whole text has to be the complaint, with or without the final newline, and the print
    // header must be there. Matching the beginning alone would take ordinary command output for a
    // refusal.
    const Case cases[] = {
        {printed("Bad rconpassword.\n"), true},
        {printed("No rconpassword set on the server.\n"), true},
        {printed("Invalid password.\n"), true},
        {printed("The server must set 'rcon_password' for clients to use 'rcon'.\n"), true},
        {printed("Bad rconpassword."), true},
        // What an executed command may print, even when it begins with the same words.
        {printed(""), false},
        {printed("Invalid password.s are not allowed\n"), false},
        {printed("Client 3 is not active\n"), false},
        {"Bad rconpassword.\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isRconRefusal(c.reply), c.refused) << c.reply;
}

// What a server prints when the password was right but it did not do the command.
TEST(RconRefusalTest, CommandRejectionsGiveTheServersWords)
{
    struct Case
    {
        std::string reply;
        std::optional<std::string> words;
    };
    // The words come back without header and newline. A refused password is no rejection here;
    // isRconRefusal answers for that, so the two results stay apart.
    const Case cases[] = {
        {printed("Bad client slot: 99\n"), "Bad client slot: 99"},
        {printed("Client 3 is not active\n"), "Client 3 is not active"},
        {printed("Can't find map maps/mp/mp_nowhere.d3dbsp\n"), "Can't find map maps/mp/mp_nowhere.d3dbsp"},
        // Done, or said by a player: no rejection.
        {printed(""), std::nullopt},
        {printed("Client 3 is not active here, says Fox\n"), std::nullopt},
        {printed("Bad rconpassword.\n"), std::nullopt},
        {"Bad client slot: 99\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandRejection(c.reply), c.words) << c.reply;
}

TEST(RconStatusTest, OnlyTheCallOfDutyColumnsAreRead)
{
    struct Case
    {
        const char* what;
        std::string joined;
        bool cod;
    };
    // The columns are compared as words, so padding does not matter, but the set has to be the
    // same: a table without guid and one with an extra column both fail. The header is looked for
    // after the map line.
    const Case cases[] = {
        {"the games' table",
         "mp_toujane\nnum score ping guid   name            lastmsg address               qport rate\n---\n", true},
        {"blanks as the games pad them", "x\n num  score ping guid name lastmsg address qport rate \n", true},
        {"ioquake3's table", "oa_dm1\nnum score ping name            lastmsg address               qport rate\n",
         false},
        {"a column more", "x\nnum score ping guid name lastmsg address qport rate extra\n", false},
        {"no header", "x\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasCodStatusColumns(c.joined), c.cod) << c.what;
}

TEST(StatusReplyTest, OtherEnginesAreNoCallOfDuty)
{
    struct Case
    {
        const char* variables;
        bool cod;
    };
    // Two things are needed: a protocol that is a number and, where a gamename is given, one of
    // the games' own. A missing gamename is accepted. This is stricter than applyStatusVariables,
    // which gives a reply without a protocol the edition COD1.
    const Case cases[] = {
        {"\\protocol\\118\\sv_hostname\\x", true},
        {"\\protocol\\6\\gamename\\Call of Duty", true},
        {"\\protocol\\22\\gamename\\CoD:United Offensive", true},
        {"\\protocol\\118\\gamename\\Call of Duty 2", true},
        // ioquake3 games: no protocol in the status, or a game of their own.
        {"\\sv_hostname\\Other Arena\\gamename\\baseoa", false},
        {"\\protocol\\71\\gamename\\baseoa", false},
        {"\\protocol\\abc", false},
    };
    for (const auto& c : cases) {
        ServerVariables vars;
        // The added newline finishes the last pair, which the parser would drop otherwise; for
        // "\protocol\71\gamename\baseoa" that is the gamename the case depends on.
        parseServerVariables(std::string(c.variables) + "\n", vars);
        EXPECT_EQ(isCallOfDutyStatus(vars), c.cod) << c.variables;
    }
}

} // namespace
