// korvix2-cli's player actions against simulated game servers: the lines the server receives, what
// they do to its players, and the action log they leave.
#include "CliRunner.h"
#include "TestSupport.h"

#include "core/ServerList.h"
#include "storage/AtomicFile.h"
#include "testserver/ServerFarm.h"

#include <gtest/gtest.h>

#include <thread>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

using namespace korvix;
namespace ts = korvix::testserver;
using korvix::test::CliRun;
using korvix::test::runCli;
using korvix::test::TempDir;

namespace {

// Has to be distinctive: cli() and TearDown() search output and files for this text, so it must
// not occur in a test's own arguments or server names.
constexpr const char* kPassword = "cli-kick-pw";

// The guid follows from the slot, so slot 3 has 100003 and slot 5 has 100005; tests compare the
// action log with these numbers.
ts::Player player(int slot, std::string name)
{
    ts::Player p;
    p.slot = slot;
    p.name = std::move(name);
    p.guid = 100000 + slot;
    return p;
}

// The server's log only grows during a test. Passing the size it had before a run as from gives
// just the commands of that run, or an empty list if none came.
std::vector<std::string> commands(const std::vector<ts::RconLogEntry>& log, std::size_t from = 0)
{
    std::vector<std::string> out;
    for (std::size_t i = from; i < log.size(); ++i)
        out.push_back(log[i].command);
    return out;
}

// The list is kept in a local so that begin and end belong to the same one.
bool hasSlot(const ts::GameServer& server, int slot)
{
    const auto players = server.players();
    return std::any_of(players.begin(), players.end(), [slot](const ts::Player& p) { return p.slot == slot; });
}

// Three simulated servers share players and password: a CoD2 server that answers, a CoD1 server
// without a hostname, and a silent one. Tests note the length of a server's rcon log, run the
// command through cli(), and compare what was added. Since cli() and TearDown() look for the
// password in output and files, each test checks that it does not leak.
class CliPlayerTest : public ::testing::Test
{
protected:
    TempDir dir;
    ts::ServerFarm farm;
    ts::GameServer* game = nullptr;
    ts::GameServer* unnamed = nullptr;
    ts::GameServer* silent = nullptr;
    std::string address;
    std::string unnamedAddress;
    std::string silentAddress;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    std::string("KORVIX2_RCON_PASSWORD=") + kPassword};

    void SetUp() override
    {
        std::filesystem::create_directories(dir / "data");
        ts::ServerConfig c;
        // CoD2: CoD1 and UO turn the bytes above 127 of an rcon line into dots.
        c.edition = ts::Edition::Cod2;
        c.hostname = "^2Gr\xFCn Server"; // Windows-1252 ü
        c.rconPassword = kPassword;
        c.players = {player(3, "^1Camper"), player(5, "Lagger"), player(7, "^3Aimbot"), player(9, "Spammer")};
        game = &farm.addServer(c);
        c.edition = ts::Edition::Cod1;
        // Without a hostname the action log has to take this server's name from the saved list.
        // The silent server below is made from the same settings.
        c.hostname.clear();
        unnamed = &farm.addServer(c);
        silent = &farm.addServer(c);
        silent->setSilent(true);
        farm.start();
        address = "127.0.0.1:" + std::to_string(game->port());
        unnamedAddress = "127.0.0.1:" + std::to_string(unnamed->port());
        silentAddress = "127.0.0.1:" + std::to_string(silent->port());
    }

    // The iterator takes an error code, so a missing data folder ends the loop instead of
    // throwing. Folders are skipped, which matters where a test puts a folder in the place of
    // actions.log. A servers.cfg with a saved password is searched too.
    void TearDown() override
    {
        // Whatever a test did, the password reached no file of the data folder.
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "data", ec)) {
            if (!entry.is_regular_file())
                continue;
            const auto bytes = files::readAll(entry.path());
            ASSERT_TRUE(bytes) << entry.path();
            EXPECT_EQ(bytes->find(kPassword), std::string::npos) << entry.path();
        }
    }

    // --data-dir goes in front of the subcommand. extraEnv comes after the defaults, and tests
    // that pass another KORVIX2_RCON_PASSWORD, or an empty one, rely on the later entry winning.
    CliRun cli(std::vector<std::string> args, std::vector<std::string> extraEnv = {})
    {
        args.insert(args.begin(), {"--data-dir", (dir / "data").string()});
        std::vector<std::string> e = env;
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        CliRun run = runCli(args, e);
        EXPECT_EQ(run.out.find(kPassword), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
        return run;
    }

    // Reads the log back through the command itself, with filter as its further arguments. It
    // counts as a run of cli(), so the password check covers the listing too.
    nlohmann::json actions(std::vector<std::string> filter = {})
    {
        filter.insert(filter.begin(), "actions");
        const CliRun run = cli(filter);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return nlohmann::json::parse(run.out);
    }
};

// Checks one kick from four sides: the lines and their timing at the server, the players left, the
// JSON printed, and the logged record.
TEST_F(CliPlayerTest, KickWithReasonTellsThePlayerWaitsThenKicks)
{
    const std::size_t before = game->rconLog().size();
    // "Grüß dich" arrives as UTF-8 and goes to the game as Windows-1252.
    const CliRun run = cli({"kick", address, "3", "--reason", "Gr\xC3\xBC\xC3\x9F dich"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // The space after \xDF has to stay: a hex escape takes in all hex digits that follow, and the
    // d of "dich" is one.
    const std::string tell = "tell 3 ^9Kor^4vix: ^1Gr\xFC\xDF dich";
    const auto log = game->rconLog();
    // The slot's holder is read before the message and again before the kick.
    ASSERT_EQ(commands(log, before), (std::vector<std::string>{"status", tell, "status", "clientkick 3"}));
    // Measured between the arrival of the first status and of the kick at the server, so the time
    // to start the command does not count.
    EXPECT_GE(log.back().received - log[before].received, std::chrono::milliseconds(5500))
        << "the player gets the time to read the reason";
    EXPECT_FALSE(hasSlot(*game, 3));
    EXPECT_TRUE(hasSlot(*game, 5));

    // Output and log are UTF-8 again: the ü that went out as the one byte FC is C3 BC here.
    const auto out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["server"], address);
    EXPECT_EQ(out["lines"], nlohmann::json({"tell 3 ^9Kor^4vix: ^1Gr\xC3\xBC\xC3\x9F dich", "clientkick 3"}))
        << "the lines the server got, not the pause between them";
    EXPECT_EQ(actions()[0]["lines"], out["lines"]);
    // The record holds the name and guid from before the kick, though the player is gone by now.
    EXPECT_EQ(actions()[0]["player"], "^1Camper");
    EXPECT_EQ(actions()[0]["guid"], 100003);
}

TEST_F(CliPlayerTest, RemovalsWithoutReasonSendTheOneCommand)
{
    struct Case
    {
        const char* command;
        int slot;
        const char* line;
        const char* name;
        // Three states: unset expects no ban, false a permanent one, true a temporary one.
        std::optional<bool> temporaryBan; // unset: no ban
    };
    const Case cases[] = {
        {"kick", 5, "clientkick 5", "Lagger", std::nullopt},
        {"ban", 7, "banclient 7", "^3Aimbot", false},
        {"tempban", 9, "tempbanclient 9", "Spammer", true},
    };
    // The cases run against one server and each removes its own player. That leaves slot 3,
    // checked at the end, as the one nobody touched.
    for (const auto& c : cases) {
        const std::size_t before = game->rconLog().size();
        const CliRun run = cli({c.command, address, std::to_string(c.slot)});
        ASSERT_EQ(run.exitCode, 0) << c.command << ": " << run.err;
        EXPECT_EQ(commands(game->rconLog(), before), (std::vector<std::string>{"status", c.line})) << c.command;
        EXPECT_FALSE(hasSlot(*game, c.slot)) << c.command;
        const auto bans = game->bans();
        // Looked up by name, because the player has already left the server when the ban is read.
        const auto ban = std::find_if(bans.begin(), bans.end(), [&c](const ts::Ban& b) { return b.name == c.name; });
        EXPECT_EQ(ban != bans.end(), c.temporaryBan.has_value()) << c.command;
        // Both conditions are needed: without a ban the iterator must not be dereferenced, and an
        // unexpected ban has no value to compare with.
        if (ban != bans.end() && c.temporaryBan) {
            EXPECT_EQ(ban->temporary, *c.temporaryBan) << c.command;
        }
    }
    EXPECT_TRUE(hasSlot(*game, 3));
}

// say addresses everybody and goes out alone, while tell first asks for status to see who holds
// the slot. The sender's own ^3 stays behind the ^1 of the prefix.
TEST_F(CliPlayerTest, SayAndTellArriveExactly)
{
    const std::size_t before = game->rconLog().size();
    CliRun run = cli({"say", address, "^3map change in 5 minutes"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["lines"], nlohmann::json({"say ^9Kor^4vix: ^1^3map change in 5 minutes"}));
    run = cli({"tell", address, "7", "last warning"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(commands(game->rconLog(), before),
              (std::vector<std::string>{"say ^9Kor^4vix: ^1^3map change in 5 minutes", "status",
                                        "tell 7 ^9Kor^4vix: ^1last warning"}));
    EXPECT_EQ(game->players().size(), 4u);
}

// Covers a wrong password on both editions and a server that does not answer. Each must end with
// 1, print nothing on stdout, leave all four players in place and write no log.
TEST_F(CliPlayerTest, RefusedOrUnansweredCommandsExitOneAndRecordNothing)
{
    struct Case
    {
        const char* what;
        ts::GameServer* server;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message;
    };
    const std::string wrong = "KORVIX2_RCON_PASSWORD=wrong";
    const Case cases[] = {
        {"CoD2 wrong password", game, {"kick", address, "3"}, {wrong}, "refused the rcon password"},
        {"CoD1 wrong password, with reason",
         unnamed,
         {"ban", unnamedAddress, "3", "--reason", "x"},
         {wrong},
         "refused the rcon password"},
        {"silent server",
         silent,
         {"say", "--timeout", "300", "--attempts", "1", silentAddress, "hello"},
         {},
         "does not answer"},
    };
    for (const auto& c : cases) {
        const std::size_t before = c.server->rconLog().size();
        const auto start = std::chrono::steady_clock::now();
        const CliRun run = cli(c.args, c.env);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        // Five seconds is less than the pause after a reason, at least 5.5 seconds in the kick
        // test. A refused ban with a reason must therefore stop at the refusal and not sit out the
        // pause.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.what;
        // Refused commands may appear in the server's log; what counts is that none was executed.
        const auto log = c.server->rconLog();
        for (std::size_t i = before; i < log.size(); ++i)
            EXPECT_NE(log[i].outcome, ts::RconLogEntry::Outcome::Executed) << c.what << ": " << log[i].command;
        EXPECT_EQ(c.server->players().size(), 4u) << c.what;
    }
    // Checked before actions() runs, so that the listing cannot influence the result. A log that
    // does not exist then reads as an empty array.
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "actions.log"));
    EXPECT_EQ(actions(), nlohmann::json::array());
}

// An action by slot reaches exactly the player who holds it, or is not sent.
TEST_F(CliPlayerTest, ActionsOnASlotNobodyHoldsOrThatChangesHandsAreNotSent)
{
    // The players hold slots 3, 5, 7 and 9, so 4 and 11 are empty. The status question is the only
    // thing sent.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"kick", address, "4"}, std::vector<std::string>{"tell", address, "11", "hi"}}) {
        const std::size_t before = game->rconLog().size();
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("no player in slot"), std::string::npos) << run.err;
        EXPECT_EQ(commands(game->rconLog(), before), std::vector<std::string>{"status"});
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "actions.log"));

    // "Camper" leaves while he reads the reason, and a newcomer takes slot 3: the newcomer stays.
    const std::size_t before = game->rconLog().size();
    // Two more log entries are the status and the tell, so the swap falls into the pause before
    // the kick. If they do not come within ten seconds the thread gives up, and the checks below
    // fail instead of the test hanging.
    std::thread swap([this, before] {
        if (!game->waitForRconLog(before + 2, std::chrono::seconds(10)))
            return;
        game->removePlayer(3);
        ts::Player newcomer = player(3, "Newcomer");
        // player() would give the newcomer Camper's guid, 100003, as it derives it from the slot.
        // The two have to differ in guid as well as in name.
        newcomer.guid = 424242;
        game->addPlayer(newcomer);
    });
    const CliRun run = cli({"kick", address, "3", "--reason", "camping"});
    // Joined before any assertion: a fatal one returns from the test, and destroying a thread
    // still joinable ends the whole program.
    swap.join();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("slot 3 is now held by another player"), std::string::npos) << run.err;
    EXPECT_EQ(commands(game->rconLog(), before),
              (std::vector<std::string>{"status", "tell 3 ^9Kor^4vix: ^1camping", "status"}));
    const auto players = game->players();
    EXPECT_TRUE(std::any_of(players.begin(), players.end(), [](const ts::Player& p) { return p.name == "Newcomer"; }));
    // The message did go out, so the action is recorded under the player it was meant for, with
    // the kick marked as not sent. One entry also shows that the two attempts on empty slots left
    // none.
    const auto recorded = actions();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["player"], "^1Camper");
    EXPECT_EQ(recorded[0]["lines"], nlohmann::json({"tell 3 ^9Kor^4vix: ^1camping", "not sent: clientkick 3"}));
}

// Bad slots, empty or two-line texts, missing arguments and an address without a port all end with
// 2. A slot must be plain digits, so "+3" is refused too, and 99999999999 is beyond a 32-bit int,
// whose largest value is 2147483647.
TEST_F(CliPlayerTest, UsageErrorsAskNothingOfTheServer)
{
    const std::vector<std::vector<std::string>> cases = {
        {"kick", address, "x"},
        {"kick", address, "-1"},
        {"kick", address, "3.5"},
        {"kick", address, "+3"},
        {"kick", address, ""},
        {"ban", address, "99999999999"},
        {"kick", address, "3", "--reason", ""},
        {"tempban", address, "3", "--reason", "two\nlines"},
        {"say", address, ""},
        {"tell", address, "3", ""},
        {"tell", address, "three", "hi"},
        {"say", address},
        {"kick", "127.0.0.1", "3"},
    };
    // Counts datagrams and not rcon commands, so even a plain status query would be noticed.
    const std::size_t before = game->datagramCount();
    for (const auto& args : cases) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args.back() << ": " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    // An empty variable counts as no password, which is a usage error as well.
    const CliRun noPassword = cli({"say", address, "hello"}, {"KORVIX2_RCON_PASSWORD="});
    EXPECT_EQ(noPassword.exitCode, 2) << noPassword.err;
    EXPECT_EQ(game->datagramCount(), before);
}

TEST_F(CliPlayerTest, ActionsListWhatWasDoneOldestFirstByServer)
{
    EXPECT_EQ(actions(), nlohmann::json::array()) << "no log yet";

    // The unnamed server is known by its saved name, and its password is the saved one.
    std::filesystem::create_directories(dir / "data");
    // Written with the program's own ServerList, so the command reads a servers.cfg of the real
    // format.
    ServerList list;
    ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = unnamed->port();
    settings.name = "^5Saved Name";
    settings.rconPassword = kPassword;
    list.append(std::make_shared<Server>(std::move(settings)));
    ASSERT_TRUE(list.save(dir / "data" / "servers.cfg").ok);

    ASSERT_EQ(cli({"say", address, "first"}).exitCode, 0);
    // The variable is emptied, so the kick can only work with the password that --saved finds
    // under this address.
    ASSERT_EQ(cli({"kick", "--saved", unnamedAddress, "5"}, {"KORVIX2_RCON_PASSWORD="}).exitCode, 0);
    ASSERT_EQ(cli({"tell", address, "9", "third"}).exitCode, 0);

    const auto all = actions();
    ASSERT_EQ(all.size(), 3u) << all.dump();
    // Seconds precision with a numeric offset such as +01:00; a trailing Z would not match.
    const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    for (const auto& record : all)
        EXPECT_TRUE(std::regex_match(record["time"].get<std::string>(), isoTime)) << record.dump();
    // The player meant is recorded where there is one.
    EXPECT_EQ(all[0]["player"], "");
    EXPECT_EQ(all[1]["player"], "Lagger");
    EXPECT_EQ(all[1]["guid"], 100005);
    EXPECT_EQ(all[2]["player"], "Spammer");
    EXPECT_EQ(all[0]["server"], address);
    EXPECT_EQ(all[0]["servername"], "^2Gr\xC3\xBCn Server");
    EXPECT_EQ(all[0]["lines"], nlohmann::json({"say ^9Kor^4vix: ^1first"}));
    EXPECT_EQ(all[1]["server"], unnamedAddress);
    EXPECT_EQ(all[1]["servername"], "^5Saved Name");
    EXPECT_EQ(all[1]["lines"], nlohmann::json({"clientkick 5"}));
    EXPECT_EQ(all[2]["lines"], nlohmann::json({"tell 9 ^9Kor^4vix: ^1third"}));
    // Times of this form and with the same offset sort as text. Equal is allowed, since actions
    // may fall within one second.
    EXPECT_LE(all[0]["time"].get<std::string>(), all[2]["time"].get<std::string>());

    // The filter keeps the order of the full list, and the entry of the other server drops out
    // from between the two.
    const auto mine = actions({"--server", address});
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0], all[0]);
    EXPECT_EQ(mine[1], all[2]);
    // A server without entries gives an empty list and exit code 0, which actions() checks.
    EXPECT_EQ(actions({"--server", silentAddress}), nlohmann::json::array());
}

// A folder in the log's place cannot be read or written as a file, even by root, whom file
// permissions would not stop. Exit code 3 then means two things: the listing failed, or the action
// was sent but not recorded.
TEST_F(CliPlayerTest, UnreadableLogExitsThree)
{
    std::filesystem::create_directories(dir / "data" / "actions.log");
    const CliRun list = cli({"actions"});
    EXPECT_EQ(list.exitCode, 3);
    EXPECT_EQ(list.out, "");
    EXPECT_NE(list.err.find("actions.log"), std::string::npos) << list.err;

    // The action still happens; the command says that its record is missing.
    const CliRun say = cli({"say", address, "hello"});
    EXPECT_EQ(say.exitCode, 3);
    EXPECT_NE(say.err.find("were sent"), std::string::npos) << say.err;
    EXPECT_EQ(commands(game->rconLog()).back(), "say ^9Kor^4vix: ^1hello");
}

} // namespace
