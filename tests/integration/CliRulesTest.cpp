// The rules every korvix2-cli command shares, as a script relies on them: exit codes that tell what the
// server did, one text encoding, decimal numbers, one JSON type per field, one timing rule, options in
// any place, and messages that name the real cause.
#include "CliRunner.h"
#include "OtherEngineServer.h"
#include "TestSupport.h"

#include "core/ServerList.h"
#include "identity/GuidDatabase.h"
#include "storage/AtomicFile.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <set>
#include <thread>

using namespace korvix;
namespace ts = korvix::testserver;
using json = nlohmann::json;
using korvix::test::CliRun;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

// cli() searches both output streams for the password in use, so it must not occur in any expected
// text.
constexpr const char* kPassword = "rules-rcon-pw";

// Gives each test one CoD2 server with two players, a data folder and a private config folder.
// Tests run commands through cli(), or through runCli() when they need other global options or
// another environment, and then look at the server's rcon log and the files in the data folder to
// see what really happened.
class CliRulesTest : public ::testing::Test
{
protected:
    TempDir dir;
    ts::ServerFarm farm;
    ts::GameServer* game = nullptr;
    std::string address;
    // Built from dir, which therefore has to be declared before it: members are initialised in the
    // order of their declaration.
    std::string dataDir = (dir / "data").string();

    void SetUp() override
    {
        ts::ServerConfig c;
        c.edition = ts::Edition::Cod2;
        c.rconPassword = kPassword;
        c.hostname = "Rules";
        // The two players differ where commands could go wrong: Fox has a colour code in the name,
        // a GUID and slot 0, while Owl has GUID 0 and slot 3. The slots between them are empty, so
        // a slot number is not the same as a position in the list.
        ts::Player fox;
        fox.name = "^1Fox";
        fox.guid = 123456;
        fox.slot = 0;
        ts::Player owl;
        owl.name = "Owl";
        owl.guid = 0;
        owl.slot = 3;
        c.players = {fox, owl};
        game = &farm.addServer(c);
        farm.start();
        address = "127.0.0.1:" + std::to_string(game->port());
        // The folder has to exist beforehand: tests save files into it directly, and `servers
        // list` refuses a --data-dir that is no folder.
        std::filesystem::create_directories(dataDir);
    }

    std::vector<std::string> environment(const std::string& password = kPassword) const
    {
        return {"XDG_CONFIG_HOME=" + (dir / "config").string(), "KORVIX2_RCON_PASSWORD=" + password};
    }

    // Searches the output for the password this run was given, so a wrong one must stay hidden
    // just as the right one must.
    CliRun cli(std::vector<std::string> args, const std::string& password = kPassword)
    {
        args.insert(args.begin(), {"--data-dir", dataDir});
        const CliRun run = runCli(args, environment(password));
        EXPECT_EQ(run.out.find(password), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
        return run;
    }

    // Lists the logged commands whatever their outcome, in the order of the log, so a command
    // refused for its password would be in it too.
    std::vector<std::string> commandsReceived() const
    {
        std::vector<std::string> commands;
        for (const auto& entry : game->rconLog())
            commands.push_back(entry.command);
        return commands;
    }

    // Matches beginnings, so "set sv_maprotation" finds that command whatever value follows it.
    bool received(std::string_view prefix) const
    {
        const auto commands = commandsReceived();
        return std::any_of(commands.begin(), commands.end(),
                           [prefix](const std::string& c) { return c.starts_with(prefix); });
    }
};

// One row of the exit code table: the command, the password it runs with, and the code and stderr
// text it must end with.
struct ExitCase
{
    const char* what;
    std::vector<std::string> args; // HOST:PORT is put in for "@"
    std::string password;
    int exitCode;
    const char* stderrHolds;
};

// Exactly one newline is allowed on stderr, so a message that spreads over several lines fails
// even with the right text in it.
void expectExit(const CliRun& run, const ExitCase& c)
{
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.stderrHolds), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": one line: " << run.err;
}

// 0 only when the server did it: a refused password, a bad or empty slot, a map it has not, a
// variable it has not all end with 1 and the server's own words.
TEST_F(CliRulesTest, ExitCodesTellWhatTheServerDid)
{
    // Commands that interpret the reply say in their own words that the password was refused,
    // while plain `rcon` hands on the server's "Invalid password." as it came. Slots 7 and 5 are
    // merely empty, and 99 is out of range; each must end with 1.
    const ExitCase cases[] = {
        {"maps, wrong password", {"maps", "@"}, "not-the-pw", 1, "refused the rcon password"},
        {"cfgs, wrong password", {"cfgs", "@"}, "not-the-pw", 1, "refused the rcon password"},
        {"players, wrong password", {"players", "@"}, "not-the-pw", 1, "refused the rcon password"},
        {"get, wrong password", {"get", "@", "sv_hostname"}, "not-the-pw", 1, "refused the rcon password"},
        {"rcon, wrong password", {"rcon", "@", "status"}, "not-the-pw", 1, "Invalid password."},
        {"kick, nobody in the slot", {"kick", "@", "7"}, kPassword, 1, "no player in slot 7"},
        {"kick, a slot no game has", {"kick", "@", "99"}, kPassword, 1, "no player in slot 99"},
        {"rcon clientkick of an empty slot", {"rcon", "@", "clientkick 5"}, kPassword, 1, "Client 5 is not active"},
        {"rcon clientkick of a bad slot", {"rcon", "@", "clientkick 99"}, kPassword, 1, "Bad client slot: 99"},
        {"map the server has not", {"map", "@", "mp_nowhere"}, kPassword, 1, "Can't find map"},
        {"get of no variable", {"get", "@", "no_such_var"}, kPassword, 1, "has no variable no_such_var"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Replaces whole arguments equal to "@", on a copy, because the address is known just
        // while the test runs.
        std::replace(args.begin(), args.end(), std::string("@"), address);
        expectExit(cli(args, c.password), c);
    }
    EXPECT_EQ(game->players().size(), 2u) << "nobody was kicked";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir) / "actions.log"))
        << "nothing that was not done is recorded";
}

// An existing variable with an empty value prints an empty line and exits 0. A missing variable
// exits 1, so a script can tell the two apart by the exit code.
TEST_F(CliRulesTest, GetTellsAnEmptyValueFromNone)
{
    game->setVariable("g_password", "");
    const CliRun empty = cli({"get", address, "g_password"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "\n");
    // The server holds the single byte FC, and the command must print the two UTF-8 bytes C3 BC.
    game->setVariable("sv_hostname", "Gr\xFCn");
    const CliRun value = cli({"get", address, "sv_hostname"});
    EXPECT_EQ(value.exitCode, 0) << value.err;
    EXPECT_EQ(value.out, "Gr\xC3\xBCn\n");
}

TEST_F(CliRulesTest, RotationsAreNeverCutOrWipedAndRoundTrip)
{
    game->setVariable("sv_mapRotation", "gametype sd map mp_toujane");
    // 45 steps make a line the server would cut: refused before anything is sent.
    json many = json::array();
    // Each step is "gametype ctf map mp_carentan " with 29 characters, so 45 of them make a value
    // of 1305 characters.
    for (int i = 0; i < 45; ++i)
        many.push_back({{"gametype", "ctf"}, {"map", "mp_carentan"}});
    const CliRun tooLong = cli({"rotation", address, "--set", many.dump()});
    EXPECT_EQ(tooLong.exitCode, 2) << tooLong.err;
    EXPECT_NE(tooLong.err.find("would cut"), std::string::npos) << tooLong.err;
    // Looks for the set command alone; a command that merely reads would not break this rule.
    EXPECT_FALSE(received("set sv_maprotation"));

    const CliRun wipe = cli({"rotation", address, "--set", "[]"});
    EXPECT_EQ(wipe.exitCode, 2);
    EXPECT_NE(wipe.err.find("--allow-empty"), std::string::npos) << wipe.err;
    EXPECT_FALSE(received("set sv_maprotation"));

    // Whatever `rotation` prints is taken back unchanged, a last step without a map included.
    for (const char* text : {"map mp_toujane gametype tdm", "gametype dm gametype ctf map mp_harbor", ""}) {
        // The first text ends in a gametype with no map, the second has two gametypes in a row,
        // and the third is empty. A reader or writer that dropped incomplete steps would lose part
        // of the first two.
        game->setVariable("sv_mapRotation", text);
        const CliRun read = cli({"rotation", address});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        std::vector<std::string> args = {"rotation", address, "--set", read.out};
        // The empty rotation prints as an empty array, which --set accepts with this flag alone.
        if (std::string(text).empty())
            args.push_back("--allow-empty");
        const CliRun set = cli(args);
        EXPECT_EQ(set.exitCode, 0) << text << ": " << set.err;
        // Compares parsed JSON, so spacing in the printed text plays no part.
        EXPECT_EQ(json::parse(cli({"rotation", address}).out), json::parse(read.out)) << text;
    }
}

// Command-line side UTF-8, game side Windows-1252, for every command; what the games cannot hold is
// refused before anything is sent.
TEST_F(CliRulesTest, OneTextEncodingForEveryCommand)
{
    ASSERT_EQ(cli({"rcon", address, "say K\xC3\xB6ln \xE2\x82\xAC"}).exitCode, 0);
    ASSERT_EQ(cli({"say", address, "K\xC3\xB6ln"}).exitCode, 0);
    ASSERT_EQ(cli({"tell", address, "0", "K\xC3\xB6ln"}).exitCode, 0);
    const auto commands = commandsReceived();
    // The o umlaut shrinks from C3 B6 to F6 and the euro sign from E2 82 AC to 80. Text given to
    // `rcon` goes out as typed, whereas `say` and `tell` put the coloured prefix in front.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "say K\xF6ln \x80"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "say ^9Kor^4vix: ^1K\xF6ln"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "tell 0 ^9Kor^4vix: ^1K\xF6ln"), commands.end());

    // Starts from an empty log, so the check after the loop speaks for the refused commands alone.
    game->clearRconLog();
    // The check mark and the emoji are valid UTF-8 but have no place in Windows-1252, so the
    // message names the character as U+. The last text stops after the first byte of a two-byte
    // character and is reported as not UTF-8.
    const struct
    {
        std::vector<std::string> args;
    } refused[] = {
        {{"rcon", address, "say \xE2\x9C\x93"}},
        {{"say", address, "\xE2\x9C\x93"}},
        {{"kick", address, "0", "--reason", "\xF0\x9F\x98\x80"}},
        {{"say", address, "broken \xC3"}},
    };
    for (const auto& c : refused) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.back() << ": " << run.err;
        EXPECT_TRUE(run.err.find("U+") != std::string::npos || run.err.find("not UTF-8") != std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(game->rconLog().empty()) << "nothing was sent";

    // A UTF-8 exchange file is stored as game text, and written back as UTF-8.
    const auto gid = dir / "in.gid";
    ASSERT_TRUE(files::writeAtomically(gid, "123456 J\xC3\xBCrgen\n"));
    ASSERT_EQ(cli({"guids", "import", gid.string()}).exitCode, 0);
    GuidDatabase guids;
    // Loads the stored file without the CLI, to see the bytes on disk: one FC for the umlaut, not
    // its UTF-8 pair.
    ASSERT_TRUE(guids.load(std::filesystem::path(dataDir) / "guids.dat").ok());
    ASSERT_EQ(guids.records().size(), 1u);
    EXPECT_EQ(guids.records()[0].name, "J\xFCrgen");
    EXPECT_EQ(json::parse(cli({"guids", "lookup", "123456"}).out)["name"], "J\xC3\xBCrgen");
    const auto out = dir / "out.gid";
    ASSERT_EQ(cli({"guids", "export", out.string()}).exitCode, 0);
    EXPECT_NE(files::readAll(out).value().find("J\xC3\xBCrgen"), std::string::npos);
    // A Windows-1252 file, as the window writes it, still reads.
    ASSERT_TRUE(files::writeAtomically(gid, "654321 \xC4rger\n"));
    ASSERT_EQ(cli({"guids", "import", gid.string()}).exitCode, 0);
    EXPECT_EQ(json::parse(cli({"guids", "lookup", "654321"}).out)["name"], "\xC3\x84rger");
}

// An ioquake3 server (the stand-in answers as OpenArena does) has no Call of Duty edition but is
// administered all the same: its status names its game, its table of other columns is read with bots,
// and what it lacks is refused before anything is sent.
TEST_F(CliRulesTest, AnotherEngineIsNoCallOfDuty)
{
    korvix::test::OtherEngineServer other(true, kPassword);
    const std::string at = other.address();

    const struct
    {
        std::string address;
        json edition, game, codversion, protocol;
    } editions[] = {
        {at, "ioq3", "ioquake3 (OpenArena)", nullptr, 71},
        {address, "COD2", "Call of Duty 2", "COD2", 118},
    };
    for (const auto& c : editions) {
        const CliRun status = cli({"status", c.address});
        ASSERT_EQ(status.exitCode, 0) << status.err;
        const json j = json::parse(status.out);
        EXPECT_EQ(j["edition"], c.edition) << j.dump();
        EXPECT_EQ(j["game"], c.game) << j.dump();
        EXPECT_EQ(j["codversion"], c.codversion) << j.dump();
        EXPECT_EQ(j["protocol"], c.protocol) << j.dump();
    }
    EXPECT_EQ(other.rconRequests(), 0) << "status needs no rcon";

    // The rows as the server lists them; what its table has no column for is null, bots are told.
    const CliRun players = cli({"players", at});
    ASSERT_EQ(players.exitCode, 0) << players.err;
    const json rows = json::parse(players.out);
    const struct
    {
        int num;
        const char* name;
        int score, ping;
        const char* address;
        bool bot;
    } expected[] = {
        {0, "Angelyss", 0, 0, "bot", true},
        {1, "Gargoyle", 3, 0, "bot", true},
        {2, "^1Red^7Fox", 7, 48, "127.0.0.1:27961", false},
    };
    ASSERT_EQ(rows.size(), std::size(expected)) << rows.dump();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json& r = rows[i];
        const auto& e = expected[i];
        EXPECT_EQ(r["num"], e.num) << r.dump();
        EXPECT_EQ(r["name"], e.name) << r.dump();
        EXPECT_EQ(r["score"], e.score) << r.dump();
        EXPECT_EQ(r["ping"], e.ping) << r.dump();
        EXPECT_EQ(r["address"], e.address) << r.dump();
        EXPECT_EQ(r["bot"], e.bot) << r.dump();
        EXPECT_EQ(r["rate"], 16384) << r.dump();
        for (const char* none : {"guid", "qport", "lastmsg"})
            EXPECT_TRUE(r[none].is_null()) << none << ": " << r.dump();
    }
    // The older table of Quake III has lastmsg and qport, still no GUID.
    korvix::test::OtherEngineServer older(true, kPassword, true);
    const json olderRows = json::parse(cli({"players", older.address()}).out);
    ASSERT_EQ(olderRows.size(), 3u) << olderRows.dump();
    EXPECT_EQ(olderRows[2]["name"], "^1Red^7Fox");
    EXPECT_EQ(olderRows[2]["lastmsg"], 0);
    EXPECT_EQ(olderRows[2]["qport"], 1234);
    EXPECT_TRUE(olderRows[2]["guid"].is_null());
    EXPECT_EQ(olderRows[0]["bot"], true);
    // A Call of Duty table keeps every field, and nobody on it is a bot.
    for (const json& r : json::parse(cli({"players", address}).out)) {
        EXPECT_EQ(r["bot"], false) << r.dump();
        EXPECT_TRUE(r["lastmsg"].is_number() && r["guid"].is_number()) << r.dump();
    }
    // A table of columns no game of either family prints is still no rows of nonsense.
    korvix::test::OtherEngineServer unknown(true, kPassword);
    unknown.useUnknownColumns();
    const CliRun unreadable = cli({"players", unknown.address()});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_NE(unreadable.err.find("other columns"), std::string::npos) << unreadable.err;

    const CliRun maps = cli({"maps", at});
    ASSERT_EQ(maps.exitCode, 0) << maps.err;
    EXPECT_EQ(json::parse(maps.out), json({"aggressor", "oa_dm1", "oa_dm2"}));
    EXPECT_EQ(other.commands().back(), "dir maps bsp");

    // What it lacks: refused with the reason, and not one rcon line (not even the status) was sent.
    const struct
    {
        std::vector<std::string> args;
        std::string lacking;
    } lacking[] = {
        {{"ban", at, "2"}, "banclient"},
        {{"ban", at, "2", "--reason", "cheating"}, "banclient"},
        {{"tempban", at, "1"}, "tempbanclient"},
        {{"rotation", at}, "sv_mapRotation"},
        {{"rotation", at, "--set", R"([{"gametype":"","map":"oa_dm2"}])"}, "sv_mapRotation"},
    };
    for (const auto& c : lacking) {
        const int before = other.rconRequests();
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args[0];
        EXPECT_EQ(run.err, "korvix2-cli: " + at + " is an ioquake3 server (OpenArena), which has no " + c.lacking +
                               "; nothing was sent\n")
            << c.args[0];
        EXPECT_EQ(other.rconRequests(), before) << c.args[0] << ": nothing was sent";
    }
    EXPECT_EQ(other.clients().size(), 3u) << "nobody was banned";

    // What it has: a kick takes exactly the slot's player, messages and a map change go out.
    const std::size_t before = other.commands().size();
    const CliRun kick = cli({"kick", at, "1"});
    ASSERT_EQ(kick.exitCode, 0) << kick.err;
    EXPECT_EQ(json::parse(kick.out)["lines"], json({"clientkick 1"}));
    std::vector<std::string> names;
    for (const auto& c : other.clients())
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Angelyss", "^1Red^7Fox"}));
    EXPECT_EQ(cli({"kick", at, "1"}).exitCode, 1) << "slot 1 is empty now";
    ASSERT_EQ(cli({"say", at, "hello"}).exitCode, 0);
    ASSERT_EQ(cli({"tell", at, "2", "hi"}).exitCode, 0);
    ASSERT_EQ(cli({"map", at, "oa_dm2"}).exitCode, 0);
    EXPECT_EQ(other.map(), "oa_dm2");
    const CliRun noMap = cli({"map", at, "mp_toujane"});
    EXPECT_EQ(noMap.exitCode, 1);
    EXPECT_NE(noMap.err.find("Can't find map"), std::string::npos) << noMap.err;
    EXPECT_EQ(json::parse(cli({"status", at}).out)["mapname"], "oa_dm2");
    const auto commands = other.commands();
    EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end()),
              (std::vector<std::string>{"status", "clientkick 1", "status", "say ^9Kor^4vix: ^1hello", "status",
                                        "tell 2 ^9Kor^4vix: ^1hi", "map oa_dm2", "map mp_toujane"}));
    // The kicked player is recorded by name; there is no GUID to record.
    const json actions = json::parse(cli({"actions", "--server", at}).out);
    ASSERT_EQ(actions.size(), 3u) << actions.dump();
    EXPECT_EQ(actions[0]["player"], "Gargoyle");
    EXPECT_TRUE(actions[0]["guid"].is_null()) << actions[0].dump();

    // A game of neither family: no edition, no game, and its maps are not guessed at.
    game->setVariable("gamename", "Warsow", true);
    const json neither = json::parse(cli({"status", address}).out);
    EXPECT_TRUE(neither["edition"].is_null() && neither["game"].is_null() && neither["codversion"].is_null())
        << neither.dump();
    const CliRun neitherMaps = cli({"maps", address});
    EXPECT_EQ(neitherMaps.exitCode, 1);
    EXPECT_NE(neitherMaps.err.find("no Call of Duty server"), std::string::npos) << neitherMaps.err;
    EXPECT_FALSE(received("dir ")) << "no map listing was asked for";
}

// Where the table has no GUIDs, the player who holds the slot after the reason's pause is told apart
// by name: a newcomer in the kicked player's slot stays.
TEST_F(CliRulesTest, AnIoquake3SlotThatChangesHandsIsToldByName)
{
    korvix::test::OtherEngineServer other(true, kPassword);
    std::thread swap([&other] {
        // The status read and the message to the player: the pause has begun.
        if (other.waitForCommands(2, std::chrono::seconds(10)))
            other.replaceClient({2, "Newcomer", 0, 60, "127.0.0.1:27962"});
    });
    const CliRun run = cli({"kick", other.address(), "2", "--reason", "camping"});
    swap.join();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("slot 2 is now held by another player"), std::string::npos) << run.err;
    EXPECT_EQ(other.commands(), (std::vector<std::string>{"status", "tell 2 ^9Kor^4vix: ^1camping", "status"}));
    const auto clients = other.clients();
    EXPECT_TRUE(std::any_of(clients.begin(), clients.end(), [](const auto& c) { return c.name == "Newcomer"; }));
    const json actions = json::parse(cli({"actions"}).out);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["player"], "^1Red^7Fox");
    EXPECT_EQ(actions[0]["lines"], json({"tell 2 ^9Kor^4vix: ^1camping", "not sent: clientkick 2"}));
}

TEST_F(CliRulesTest, NumbersAreDecimal)
{
    ServerList list;
    // Entry i gets the address ending in i + 1, so the address printed on removal shows which
    // index was meant.
    for (int i = 0; i < 12; ++i) {
        ServerSettings s;
        s.ip = "192.0.2." + std::to_string(i + 1);
        s.port = 28960;
        list.append(std::make_shared<Server>(std::move(s)));
    }
    ASSERT_TRUE(list.save(std::filesystem::path(dataDir) / "servers.cfg").ok);

    // Indexes count from 0, so index 10 is the address ending in 11. Read as octal, 010 would be 8
    // and would remove the one ending in 9.
    const CliRun ten = cli({"servers", "remove", "010"});
    ASSERT_EQ(ten.exitCode, 0) << ten.err;
    EXPECT_EQ(json::parse(ten.out)["address"], "192.0.2.11:28960") << "010 is ten, and the removed one is named";
    const CliRun byAddress = cli({"servers", "remove", "192.0.2.2:28960"});
    ASSERT_EQ(byAddress.exitCode, 0) << byAddress.err;
    EXPECT_EQ(json::parse(byAddress.out)["address"], "192.0.2.2:28960");
    // Removing what is not in the list is well-formed but cannot be done, hence 1 and not 2.
    EXPECT_EQ(cli({"servers", "remove", "192.0.2.2:28960"}).exitCode, 1) << "removed already";

    // Hex, signs and exponents are refused as a whole, not read up to the first odd character.
    // 0x1E240 equals 123456 and is still no accepted GUID, and "1e3" must not pass as 1.
    const std::vector<std::vector<std::string>> usage = {
        {"servers", "remove", "0x2"},
        {"servers", "remove", "-1"},
        {"guids", "lookup", "0x1E240"},
        {"kick", address, "+0"},
        {"kick", address, "0x1"},
        {"status", address, "--timeout", "0x10"},
        {"status", address, "--attempts", "1e3"},
        {"master", "--protocol", "abc", "--master", address},
        {"status", "127.0.0.1:0x70"},
    };
    for (const auto& args : usage) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitCode, 2) << args[args.size() - 1] << ": " << run.err;
    }
    // The `kick` rows name a running server, so a slot taken as valid would have left commands in
    // its log.
    EXPECT_TRUE(game->rconLog().empty());

    GuidDatabase guids;
    guids.setNameForGuid(123456, "Leading Zero");
    ASSERT_TRUE(guids.save(std::filesystem::path(dataDir) / "guids.dat"));
    // The leading zero is dropped and the number stays 123456. As octal it would be 42798, which
    // is not in the database.
    const CliRun lookup = cli({"guids", "lookup", "0123456"});
    ASSERT_EQ(lookup.exitCode, 0) << lookup.err;
    EXPECT_EQ(json::parse(lookup.out)["guid"], 123456);
}

TEST_F(CliRulesTest, ServersAddChecksTheAddressAsStatusDoes)
{
    // One octet above 255, one port above 65535 and port 0: each has the shape of an address but
    // lies outside the valid range.
    for (const char* text : {"999.1.1.1:28960", "1.2.3.4:99999", "1.2.3.4:0"}) {
        const CliRun run = cli({"servers", "add", "--no-lookup", text});
        EXPECT_EQ(run.exitCode, 2) << text << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir) / "servers.cfg")) << "nothing was added";
    EXPECT_EQ(cli({"addr", "see 999.1.1.1:28960"}).exitCode, 2);

    // Adding a listed address again succeeds with a note on stderr, so a script can repeat the
    // step without handling an error.
    ASSERT_EQ(cli({"servers", "add", "--no-lookup", "192.0.2.7:28960"}).exitCode, 0);
    const CliRun again = cli({"servers", "add", "--no-lookup", "192.0.2.7:28960"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("listed already"), std::string::npos) << again.err;
}

// The options must reach the network code of each command. Counting datagrams shows this without
// measuring time: three attempts have to arrive as exactly three.
TEST_F(CliRulesTest, EveryServerCommandTakesTheWaitsAndHonoursThem)
{
    game->setSilent(true);
    // Each attempt is one datagram the silent server counts.
    const struct
    {
        std::vector<std::string> args;
    } cases[] = {
        {{"status", address, "--timeout", "100", "--attempts", "3"}},
        {{"get", address, "sv_hostname", "--timeout", "100", "--attempts", "3"}},
        {{"players", address, "--timeout", "100", "--attempts", "3"}},
    };
    for (const auto& c : cases) {
        // Taken anew for each command, because the server's counter keeps running through the
        // whole test.
        const std::size_t before = game->datagramCount();
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[0] << ": " << run.err;
        EXPECT_EQ(game->datagramCount() - before, 3u) << c.args[0];
    }
    // A reading command gives up after its default two attempts.
    const std::size_t before = game->datagramCount();
    EXPECT_EQ(cli({"get", address, "sv_hostname", "--timeout", "100"}).exitCode, 1);
    // With --attempts left out, the difference must be exactly two.
    EXPECT_EQ(game->datagramCount() - before, 2u);
}

// A server that answers its status but not rcon: a sending command keeps asking, and says so.
TEST_F(CliRulesTest, ASendingCommandSaysWhatItWaitsFor)
{
    korvix::test::OtherEngineServer quiet(false);
    // Five attempts of 1500 ms last 7.5 s, long enough for the note about 5 s of waiting to appear
    // before the command gives up. Stderr therefore holds both that note and the final message.
    const CliRun run = cli({"rcon", quiet.address(), "say hello", "--timeout", "1500", "--attempts", "5"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(quiet.rconRequests(), 5);
    EXPECT_NE(run.err.find("has not answered the command for 5 s"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no reply from " + quiet.address()), std::string::npos) << run.err;
}

TEST_F(CliRulesTest, MessagesNameTheRealCause)
{
    // A file with nothing but a line break counts as holding no password, so the command must stop
    // instead of sending an empty one.
    const auto emptyFile = dir / "empty";
    ASSERT_TRUE(files::writeAtomically(emptyFile, "\n"));
    const auto otherConfig = dir / "other-config";
    // A password saved under another user's key.
    const auto pwFile = dir / "pw";
    ASSERT_TRUE(files::writeAtomically(pwFile, std::string(kPassword) + "\n"));
    // Uses the same data folder as cli() but another config folder. The entry lands in the list
    // the later commands read, while the key that protects its password does not match theirs.
    const CliRun added =
        runCli({"--data-dir", dataDir, "servers", "add", "--no-lookup", "--password-file", pwFile.string(), address},
               {"XDG_CONFIG_HOME=" + otherConfig.string()});
    ASSERT_EQ(added.exitCode, 0) << added.err;

    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* holds;
    } cases[] = {
        {{"get", address, "sv_hostname", "--password-file", emptyFile.string()}, 2, "has no password"},
        {{"rcon", address, "say " + std::string(70000, 'x')}, 2, "bytes long"},
        {{"master", "--protocol", "abc"}, 2, "--protocol"},
        {{"get", address, "sv_hostname", "--saved"}, 3, "cannot be decrypted with this user's key"},
        {{"get", "127.0.0.1:1", "sv_hostname", "--saved"}, 2, "not in the server list"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.holds << ": " << run.err;
        EXPECT_NE(run.err.find(c.holds), std::string::npos) << run.err;
    }
    EXPECT_TRUE(game->rconLog().empty()) << "nothing was sent";
    // A password that cannot be decrypted must still be listed as saved, or the user would take it
    // for missing.
    const CliRun listed = cli({"servers", "list"});
    EXPECT_EQ(json::parse(listed.out)[0]["rcon"], true) << "the list still shows a password is saved";
}

// One field, one JSON type, in every command that prints it.
TEST_F(CliRulesTest, OneJsonVocabulary)
{
    const json players = json::parse(cli({"players", address}).out);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0]["guid"], 123456);
    for (const auto& p : players) {
        EXPECT_TRUE(p["num"].is_number() && p["ping"].is_number() && p["score"].is_number()) << p.dump();
        EXPECT_TRUE(p["qport"].is_number()) << p.dump();
    }
    const json status = json::parse(cli({"status", address}).out);
    EXPECT_TRUE(status["pswrd"].is_boolean() && status["maxclients"].is_number() && status["protocol"].is_number());

    ASSERT_EQ(cli({"kick", address, "0", "--timeout", "2000"}).exitCode, 0);
    const json actions = json::parse(cli({"actions"}).out);
    // Exactly one record: the `players` and `status` calls before the kick must leave no trace in
    // the log.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["guid"], 123456) << "a GUID is a number in players, guids and actions alike";
    EXPECT_EQ(actions[0]["player"], "^1Fox");

    // A farm of its own, so the master lists the one server added here and not the fixture's.
    ts::ServerFarm masterFarm;
    ts::ServerConfig c;
    auto& listed = masterFarm.addServer(c);
    auto& master = masterFarm.addMaster();
    masterFarm.start();
    const CliRun run = cli({"master", "--protocol", "118", "--master", "127.0.0.1:" + std::to_string(master.port())});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json found = json::parse(run.out);
    ASSERT_EQ(found.size(), 1u);
    const json& r = found[0];
    EXPECT_EQ(r["port"], listed.port());
    EXPECT_EQ(r["protocol"], 118);
    EXPECT_TRUE(r["maxclients"].is_number() && r["clients"].is_number()) << r.dump();
    EXPECT_TRUE(r["pswrd"].is_boolean() && r["pure"].is_boolean() && r["voice"].is_boolean()) << r.dump();
    // The ping may be left out, but when present it has to be a number.
    EXPECT_TRUE(!r.contains("ping") || r["ping"].is_number()) << r.dump();
    const std::string code = r["countrycode"];
    EXPECT_EQ(code, json::parse(cli({"country", "127.0.0.1"}).out)["code"].get<std::string>())
        << "one case for country codes";
}

// Streamed, each server is a line of its own as it answers; the silent ones come last, none twice.
TEST_F(CliRulesTest, MasterStreamsOneServerPerLine)
{
    ts::ServerFarm masterFarm;
    std::set<int> silentPorts;
    for (int i = 0; i < 20; ++i) {
        ts::ServerConfig c;
        // Silences servers 3, 7, 11, 15 and 19, which leaves 15 that answer.
        c.knobs.silent = i % 4 == 3;
        auto& server = masterFarm.addServer(c);
        if (c.knobs.silent)
            silentPorts.insert(server.port());
    }
    auto& master = masterFarm.addMaster(0, 7);
    masterFarm.start();
    const CliRun run = cli({"master", "--protocol", "118", "--master", "127.0.0.1:" + std::to_string(master.port()),
                            "--stream", "--timeout", "1500"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::set<int> ports;
    bool silentSeen = false;
    // Each line is parsed on its own, so an enclosing array or a record spread over several lines
    // would fail here.
    for (std::string line; std::getline(lines, line);) {
        const json record = json::parse(line);
        ASSERT_TRUE(record.is_object()) << line;
        const int port = record["port"];
        // insert reports false for a port already in the set, which is how a second line for the
        // same server is noticed.
        EXPECT_TRUE(ports.insert(port).second) << "printed twice: " << port;
        EXPECT_EQ(record["answered"], !silentPorts.contains(port)) << line;
        // From the first silent server on, no answering one may follow.
        if (!record["answered"])
            silentSeen = true;
        else
            EXPECT_FALSE(silentSeen) << "an answering server after a silent one: " << line;
    }
    // The silent servers have to be printed as well, so all 20 ports appear, not just the 15 that
    // answered.
    EXPECT_EQ(ports.size(), 20u);
}

TEST_F(CliRulesTest, GlobalOptionsStandAnywhereAndAreChecked)
{
    ServerList list;
    ServerSettings s;
    s.ip = "192.0.2.1";
    s.port = 28960;
    list.append(std::make_shared<Server>(std::move(s)));
    ASSERT_TRUE(list.save(std::filesystem::path(dataDir) / "servers.cfg").ok);

    // Calls runCli directly, because cli() puts --data-dir in front and this run needs it behind
    // the subcommand.
    const CliRun after = runCli({"servers", "list", "--data-dir", dataDir}, environment());
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(json::parse(after.out).size(), 1u);

    // A mistyped folder must be an error. An empty list would look like a correct answer about the
    // wrong place.
    const CliRun typo = runCli({"--data-dir", dataDir + "-typo", "servers", "list"}, environment());
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_NE(typo.err.find("is no folder"), std::string::npos) << typo.err;

    // The folders on the way to the trace file do not exist. The run must end with 3 even though
    // the server it asks would answer.
    const CliRun trace = cli({"--trace", (dir / "no" / "such" / "trace.txt").string(), "status", address});
    EXPECT_EQ(trace.exitCode, 3);
    EXPECT_NE(trace.err.find("trace"), std::string::npos) << trace.err;

    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part :
         {"KORVIX2_RCON_PASSWORD", "--password-file", "--saved", "Exit codes", "mask '", ".gid", "decimal"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

// The help lists the same commands as the README's table, and the mask examples it gives are true.
TEST_F(CliRulesTest, HelpAndReadmeAgree)
{
    const CliRun help = runCli({"--help"});
    std::set<std::string> helpCommands;
    // A command line in the help starts with exactly two spaces, then a lowercase name, then at
    // least two blanks. Continuation lines that are indented further do not match.
    const std::regex commandLine(R"(^  ([a-z]+)\s{2,})");
    std::istringstream lines(
        help.out.substr(help.out.find("Subcommands:"), help.out.find("Exit codes") - help.out.find("Subcommands:")));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, commandLine))
            helpCommands.insert(m[1]);
    }
    // Without this floor, a changed help layout could leave the set nearly empty and make the
    // comparison below hard to read.
    ASSERT_GE(helpCommands.size(), 20u) << help.out;

    const auto readme = files::readAll(std::filesystem::path(KORVIX2_SOURCE_DIR) / "README.md");
    ASSERT_TRUE(readme);
    const std::size_t start = readme->find("## Command line");
    ASSERT_NE(start, std::string::npos);
    // If no heading follows, find returns npos. The length is then still larger than the rest of
    // the text, and substr takes everything to the end.
    const std::string section = readme->substr(start, readme->find("\n## ", start) - start);
    // The commands are the words that open a backtick in the first cell of the command table's rows.
    std::set<std::string> readmeCommands;
    // Matches the first cell of a table row if it contains a backtick, so the header and the exit
    // code rows without one are passed over.
    const std::regex firstCell(R"(\n\| ([^|\n]*`[^|\n]*) \|)");
    // The name must directly follow a backtick and end at a space or another backtick, so from
    // `servers list` it takes servers, and an option starting with a dash gives nothing.
    const std::regex word(R"(`([a-z]+)[ `])");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), firstCell); it != std::sregex_iterator();
         ++it) {
        // A named copy, because the regex iterator keeps pointing into the string it was given and
        // would dangle on a temporary.
        const std::string cell = (*it)[1];
        for (auto w = std::sregex_iterator(cell.begin(), cell.end(), word); w != std::sregex_iterator(); ++w)
            readmeCommands.insert((*w)[1]);
    }
    EXPECT_EQ(helpCommands, readmeCommands);
    for (const char* code : {"| 0 |", "| 1 |", "| 2 |", "| 3 |"})
        EXPECT_NE(section.find(code), std::string::npos) << "the exit code table has " << code;

    // The two mask examples of the help.
    const std::regex example(R"re(korvix2-cli mask '([^']*)' '([^']*)'\s+captures "([^"]*)"(?: and "([^"]*)")?)re");
    int examples = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), example); it != std::sregex_iterator();
         ++it, ++examples) {
        const auto& m = *it;
        const CliRun run = runCli({"mask", m[1], m[2]});
        ASSERT_EQ(run.exitCode, 0) << m[1] << ": " << run.err;
        // json::array keeps a single capture a list of one, the form the command prints.
        json expected = json::array({m[3].str()});
        if (m[4].matched)
            expected.push_back(m[4].str());
        EXPECT_EQ(json::parse(run.out)["captures"], expected) << m[1];
    }
    // Also catches a pattern that no longer fits the help: with no match the loop would check
    // nothing and pass.
    EXPECT_EQ(examples, 2);
}

TEST_F(CliRulesTest, ActionsLogTheLinesSentAndThePlayer)
{
    const CliRun run = cli({"kick", address, "3", "--reason", "afk"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json printed = json::parse(run.out);
    // The reason goes out before the kick, while the player is still there to read it.
    EXPECT_EQ(printed["lines"], json({"tell 3 ^9Kor^4vix: ^1afk", "clientkick 3"}));
    const json actions = json::parse(cli({"actions"}).out);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["lines"], printed["lines"]) << "no pause among the lines";
    // The name is found from slot 3 alone, and Owl's GUID of 0 must still be logged as a number.
    EXPECT_EQ(actions[0]["player"], "Owl");
    EXPECT_TRUE(actions[0]["guid"].is_number()) << actions[0].dump();
}

} // namespace
