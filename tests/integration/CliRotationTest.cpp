// korvix2-cli's map change and map rotation against simulated game servers: what the server runs
// afterwards, the rotation as the server holds it, and the refusals that send nothing.
#include "CliRunner.h"
#include "TestSupport.h"

#include "testserver/ServerFarm.h"
#include "testserver/StockContent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace korvix;
namespace ts = korvix::testserver;
using korvix::test::CliRun;
using korvix::test::runCli;
using korvix::test::TempDir;
using nlohmann::json;

namespace {

constexpr const char* kPassword = "cli-rotation-pw";

// Runs two servers with the same configuration, one answering and one silent, and drives the CLI
// against them. The tests compare what the CLI prints with what the simulated server holds: its
// map, its variables and its log of rcon commands.
class CliRotationTest : public ::testing::Test
{
protected:
    TempDir dir;
    ts::ServerFarm farm;
    ts::GameServer* game = nullptr;
    ts::GameServer* silent = nullptr;
    std::string address;
    std::string silentAddress;

    void SetUp() override
    {
        ts::ServerConfig c;
        // CoD2 keeps 8-bit bytes of an rcon line; CoD1 and UO turn them into dots.
        c.edition = ts::Edition::Cod2;
        c.rconPassword = kPassword;
        c.mapname = "mp_toujane";
        // The stock maps and one with a name beyond ASCII.
        c.files = ts::stockFiles(ts::Edition::Cod2);
        // \xFC is the u umlaut as a single Windows-1252 byte. The escape ends there because the n
        // after it is no hex digit.
        c.files.push_back({"maps/mp/mp_gr\xFCn.d3dbsp", ""});
        game = &farm.addServer(c);
        silent = &farm.addServer(c);
        silent->setSilent(true);
        farm.start();
        address = "127.0.0.1:" + std::to_string(game->port());
        silentAddress = "127.0.0.1:" + std::to_string(silent->port());
    }

    // Checked after each test here, on the same data folder that cli() hands to the program.
    void TearDown() override
    {
        // Map changes and rotations are no player actions: the action log stays untouched.
        EXPECT_FALSE(std::filesystem::exists(dir / "data" / "actions.log"));
    }

    // Puts the global option before the subcommand and runs with a private config folder. Whatever
    // password the run uses, neither output stream may contain the real one.
    CliRun cli(std::vector<std::string> args, const std::string& password = kPassword)
    {
        args.insert(args.begin(), {"--data-dir", (dir / "data").string()});
        const CliRun run =
            runCli(args, {"XDG_CONFIG_HOME=" + (dir / "config").string(), "KORVIX2_RCON_PASSWORD=" + password});
        EXPECT_EQ(run.out.find(kPassword), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
        return run;
    }

    // Reads the rotation through the CLI. A failed run yields a null JSON value, which equals no
    // expected array, not even the empty one, so the caller's comparison fails too instead of
    // parse throwing.
    json rotation()
    {
        const CliRun run = cli({"rotation", address});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.exitCode == 0 ? json::parse(run.out) : json();
    }
};

TEST_F(CliRotationTest, MapChangesTheRunningMap)
{
    const CliRun run = cli({"map", address, "mp_carentan"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The inner braces make a one-element array, so lines is a list even for a single command.
    EXPECT_EQ(json::parse(run.out), json({{"server", address}, {"lines", {"map mp_carentan"}}}));
    EXPECT_EQ(game->mapname(), "mp_carentan");
    EXPECT_EQ(game->rconLog().back().command, "map mp_carentan");

    // The server's own complaint has to reach stderr with exit code 1, and the map from the
    // successful change above must still be running.
    const CliRun missing = cli({"map", address, "mp_nowhere"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Can't find map maps/mp/mp_nowhere"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(game->mapname(), "mp_carentan");
}

TEST_F(CliRotationTest, RotationIsReadAsSteps)
{
    struct Case
    {
        const char* variable;
        json steps;
    };
    // Keywords match in either case and repeated spaces do not matter. A map with no gametype
    // before it gets an empty gametype, and a gametype followed directly by another becomes a step
    // with an empty map: "gametype dm gametype ctf map mp_toujane" gives two steps, not one.
    const Case cases[] = {
        {"gametype sd map mp_carentan map mp_harbor  MAP mp_dawnville",
         json::array({{{"gametype", "sd"}, {"map", "mp_carentan"}},
                      {{"gametype", ""}, {"map", "mp_harbor"}},
                      {{"gametype", ""}, {"map", "mp_dawnville"}}})},
        {"gametype dm gametype ctf map mp_toujane",
         json::array({{{"gametype", "dm"}, {"map", ""}}, {{"gametype", "ctf"}, {"map", "mp_toujane"}}})},
        // An empty rotation is still the server's variable.
        {"", json::array()},
    };
    for (const auto& c : cases) {
        game->setVariable("sv_mapRotation", c.variable);
        EXPECT_EQ(rotation(), c.steps) << c.variable;
    }
}

// The 30 steps add up to 860 characters (ten of 28 and twenty of 29). In chunks of 100 the reply
// needs at least nine pieces, and a step split between two of them must still come out whole.
TEST_F(CliRotationTest, LongRotationIsReadOverEveryDatagram)
{
    std::string text;
    json steps = json::array();
    for (int i = 0; i < 30; ++i) {
        const std::string map = "mp_custom" + std::to_string(i);
        text += "gametype tdm map " + map + " ";
        steps.push_back({{"gametype", "tdm"}, {"map", map}});
    }
    game->setVariable("sv_mapRotation", text);
    game->setPrintChunkSize(100);
    EXPECT_EQ(rotation(), steps);
}

TEST_F(CliRotationTest, SetSendsTheEditorsLineAndReadsBackTheSame)
{
    // The script's UTF-8 goes to the game as Windows-1252 and comes back as UTF-8.
    const std::string given = R"([{"gametype":"sd","map":"mp_carentan"},{"map":"mp_harbor"},)"
                              R"({"gametype":"","map":"mp_gr\u00fcn"},{"gametype":null,"map":"mp_burgundy"},)"
                              R"({"gametype":"CTF","map":"mp_toujane"}])";
    // A missing, empty or null gametype in the JSON writes just the map, so mp_harbor, the umlaut
    // map and mp_burgundy carry no gametype keyword. Each step ends with a space, the last one
    // included.
    const std::string rotationText =
        "gametype sd map mp_carentan map mp_harbor map mp_gr\xFCn map mp_burgundy gametype CTF map mp_toujane ";
    const CliRun run = cli({"rotation", address, "--set", given});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json sent = json::parse(run.out);
    EXPECT_EQ(sent["server"], address);
    EXPECT_EQ(sent["lines"], json({"set sv_maprotation \"gametype sd map mp_carentan map mp_harbor map mp_gr\xC3\xBCn "
                                   "map mp_burgundy gametype CTF map mp_toujane \""}));
    // The line went out once, and was read back to see that the server kept all of it.
    const auto log = game->rconLog();
    // Guards the index below: size() is unsigned, so subtracting 2 from a shorter log would wrap
    // around.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].command, "set sv_maprotation \"" + rotationText + "\"");
    EXPECT_EQ(log.back().command, "sv_maprotation");
    // The command spelled the name sv_maprotation; the server finds the same variable under either
    // spelling.
    EXPECT_EQ(game->variable("sv_mapRotation"), rotationText);
    EXPECT_EQ(rotation(), json::array({{{"gametype", "sd"}, {"map", "mp_carentan"}},
                                       {{"gametype", ""}, {"map", "mp_harbor"}},
                                       {{"gametype", ""}, {"map", "mp_gr\xC3\xBCn"}},
                                       {{"gametype", ""}, {"map", "mp_burgundy"}},
                                       {{"gametype", "CTF"}, {"map", "mp_toujane"}}}));

    // An empty list clears the rotation and needs the extra flag; without it the same call is a
    // usage error.
    ASSERT_EQ(cli({"rotation", address, "--set", "[]", "--allow-empty"}).exitCode, 0);
    EXPECT_EQ(game->variable("sv_mapRotation"), "");
    EXPECT_EQ(rotation(), json::array());
}

TEST_F(CliRotationTest, UsageErrorsExitTwoAndSendNothing)
{
    // Covers text that is no JSON, an object in place of an array, a step without a map or
    // gametype, an unknown key, and missing or incomplete arguments. A quote or semicolon in a map
    // name matters most: it would end the command on the server's line and begin a second one.
    const std::vector<std::vector<std::string>> cases = {
        {"rotation", address, "--set", "not json"},
        {"rotation", address, "--set", R"({"map":"mp_harbor"})"},
        {"rotation", address, "--set", R"([{"gametype":null}])"},
        {"rotation", address, "--set", "[]"},
        {"rotation", address, "--set", R"([{"map":"mp_harbor\"; quit"}])"},
        {"rotation", address, "--set", R"([{"maps":"mp_harbor"}])"},
        {"map", address, "mp_harbor; quit"},
        {"map", address, "mp harbor"},
        {"map", address, ""},
        {"map", address},
        {"rotation", "127.0.0.1"},
    };
    // Counts datagrams of any kind, so even a harmless status query before the check of the
    // arguments would show up.
    const std::size_t before = game->datagramCount();
    for (const auto& args : cases) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args.back() << ": " << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(game->datagramCount(), before);
}

// Exit code 1 means the command line was fine but the server did not do it, in contrast to 2 for
// usage errors.
TEST_F(CliRotationTest, RefusedOrUnansweredCommandsExitOne)
{
    // A known starting value, so the last check can tell that no refused command altered it.
    game->setVariable("sv_mapRotation", "map mp_harbor");
    const std::string wrong = "not-the-rcon-pw";
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::string password;
        const char* message;
    };
    const Case cases[] = {
        {"map, wrong password", {"map", address, "mp_carentan"}, wrong, "refused the rcon password"},
        {"rotation, wrong password", {"rotation", address}, wrong, "refused the rcon password"},
        {"set, wrong password", {"rotation", address, "--set", R"([{"map":"mp_carentan"}])"}, wrong, "refused"},
        {"set, a map the server has not",
         {"rotation", address, "--set", R"([{"map":"mp_carentan"},{"map":"mp_carentn"}])"},
         kPassword,
         "has no map mp_carentn (see `maps`); nothing was sent"},
        {"map, silent server",
         {"map", "--timeout", "300", "--attempts", "1", silentAddress, "mp_carentan"},
         kPassword,
         "does not answer"},
        {"rotation, silent server",
         {"rotation", "--timeout", "300", "--attempts", "1", silentAddress},
         kPassword,
         "does not answer"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args, c.password);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        // A script reading stdout must get nothing it could take for a result.
        EXPECT_EQ(run.out, "") << c.what;
        // The wrong password is never shown either.
        EXPECT_EQ(run.err.find(wrong), std::string::npos) << c.what << ": " << run.err;
    }
    // Only reading went through (a map listing): nothing was set or changed.
    for (const auto& entry : game->rconLog()) {
        // Attempts with the wrong password are logged with another outcome and passed over. What
        // did execute is the listing that looks for the maps of a rotation before it is set, which
        // is how mp_carentn is caught.
        if (entry.outcome == ts::RconLogEntry::Outcome::Executed) {
            EXPECT_TRUE(entry.command.starts_with("dir ")) << entry.command;
        }
    }
    EXPECT_EQ(game->mapname(), "mp_toujane");
    EXPECT_EQ(game->variable("sv_mapRotation"), "map mp_harbor");
}

} // namespace
