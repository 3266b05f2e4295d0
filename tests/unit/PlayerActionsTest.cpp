// The rcon lines of the player actions and the choice of a player by ping or score.
#include "core/CommandLines.h"
#include "core/PlayerActions.h"
#include "core/Server.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

using namespace korvix;
using namespace korvix::playeractions;

namespace {

using Lines = std::vector<std::string>;

TEST(PlayerActionsTest, RemovalLines)
{
    struct Case
    {
        Removal removal;
        int slot;
        std::string reason;
        Lines lines;
    };
    const Case cases[] = {
        {Removal::Kick, 3, "", {"clientkick 3"}},
        {Removal::Ban, 3, "", {"banclient 3"}},
        {Removal::TempBan, 3, "", {"tempbanclient 3"}},
        {Removal::Kick, 3, "camping", {"tell 3 ^9Kor^4vix: ^1camping", "sleep6000", "clientkick 3"}},
        {Removal::Ban, 12, "wallhack", {"tell 12 ^9Kor^4vix: ^1wallhack", "sleep6000", "banclient 12"}},
        {Removal::TempBan, 0, "spam", {"tell 0 ^9Kor^4vix: ^1spam", "sleep6000", "tempbanclient 0"}},
        // Slot numbers go out without padding: the games take "07" as a player name.
        {Removal::Kick, 7, "", {"clientkick 7"}},
        // The reason is the game's own 8-bit text with its colour codes, passed on unchanged.
        {Removal::Kick, 5, "^3gr\xFC\xDF", {"tell 5 ^9Kor^4vix: ^1^3gr\xFC\xDF", "sleep6000", "clientkick 5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removalLines(c.removal, c.slot, c.reason), c.lines) << c.reason << " slot " << c.slot;
}

TEST(PlayerActionsTest, MessageLines)
{
    EXPECT_EQ(sayLine("server restarts in 5 minutes"), "say ^9Kor^4vix: ^1server restarts in 5 minutes");
    EXPECT_EQ(tellLine(7, "stop spawn killing"), "tell 7 ^9Kor^4vix: ^1stop spawn killing");
}

TEST(PlayerActionsTest, KickAllLines)
{
    struct Case
    {
        std::vector<int> slots;
        std::string reason;
        Lines lines;
    };
    const Case cases[] = {
        {{4, 0, 11}, "", {"clientkick 4", "clientkick 0", "clientkick 11"}},
        {{2, 9},
         "map change",
         {"say ^9Kor^4vix: ^1Masskick executed! Reason: map change", "sleep6000", "clientkick 2", "clientkick 9"}},
        {{}, "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kickAllLines(c.slots, c.reason), c.lines) << c.reason;
}

// Rows in slot order; those listed in `withoutSlot` are known from the status reply only.
MergedPlayers table(const std::vector<std::pair<int, int>>& pingAndScore,
                    const std::vector<std::size_t>& withoutSlot = {})
{
    MergedPlayers players;
    for (const auto& entry : pingAndScore) {
        MergedPlayer p;
        p.hasSlot = std::find(withoutSlot.begin(), withoutSlot.end(), players.size()) == withoutSlot.end();
        p.num = p.hasSlot ? static_cast<int>(players.size()) : 0;
        p.ping = entry.first;
        p.score = entry.second;
        players.push_back(p);
    }
    return players;
}

TEST(PlayerActionsTest, ChoosePlayer)
{
    struct Case
    {
        const char* what;
        Choice choice;
        std::vector<std::pair<int, int>> pingAndScore;
        std::optional<std::size_t> chosen;
        std::vector<std::size_t> withoutSlot = {};
    };
    const Case cases[] = {
        {"highest ping, first of equals", Choice::HighPinger, {{80, 0}, {120, 0}, {120, 0}, {999, 0}}, 1},
        {"ping 0 and 999 are never the high pinger", Choice::HighPinger, {{0, 5}, {999, 5}}, std::nullopt},
        {"999 is skipped even when alone above the rest", Choice::HighPinger, {{999, 0}, {30, 0}}, 1},
        {"lowest score", Choice::LowSkiller, {{50, 10}, {50, 3}, {50, 7}}, 1},
        {"negative scores count lower", Choice::LowSkiller, {{50, 0}, {50, -2}, {50, -1}}, 1},
        {"low skiller first of equals", Choice::LowSkiller, {{50, 4}, {50, 2}, {50, 2}}, 1},
        {"a connecting player is not the low skiller", Choice::LowSkiller, {{999, -5}, {40, 3}}, 1},
        {"the low skiller's start value is never beaten by itself", Choice::LowSkiller, {{40, 99999999}}, std::nullopt},
        {"just below the start value", Choice::LowSkiller, {{40, 99999998}}, 0},
        {"highest score whatever the ping", Choice::HighSkiller, {{40, 3}, {999, 8}, {0, 8}}, 1},
        {"nobody scored", Choice::HighSkiller, {{40, 0}, {40, -3}}, std::nullopt},
        {"empty table, high pinger", Choice::HighPinger, {}, std::nullopt},
        {"empty table, low skiller", Choice::LowSkiller, {}, std::nullopt},
        {"empty table, high skiller", Choice::HighSkiller, {}, std::nullopt},
        // A kick by slot would reach whoever holds slot 0.
        {"high pinger without a slot", Choice::HighPinger, {{300, 0}, {120, 0}}, 1, {0}},
        {"low skiller without a slot", Choice::LowSkiller, {{50, -9}, {50, 3}}, 1, {0}},
        {"high skiller without a slot", Choice::HighSkiller, {{50, 3}, {50, 40}}, 0, {1}},
        {"nobody with a slot", Choice::HighSkiller, {{50, 3}}, std::nullopt, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choosePlayer(table(c.pingAndScore, c.withoutSlot), c.choice), c.chosen) << c.what;
}

TEST(PlayerActionsTest, ChoosePlayerOfAServer)
{
    Server server;
    EXPECT_FALSE(choosePlayer(server, Choice::HighSkiller)) << "no players yet";
    server.update([](ServerState& s) {
        s.status.players = table({{40, 1}, {60, 9}});
        s.status.players[1].name = "^2Ace";
    });
    const auto chosen = choosePlayer(server, Choice::HighSkiller);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "^2Ace");
}

} // namespace

namespace {

TEST(HolderCheckTest, ChecksGoBeforeRemovalsAfterAPauseAndReadBack)
{
    const HolderCheck meant{3, "", "^1Red Fox two"};
    const auto paused = withHolderChecks(removalLines(Removal::Kick, 3, "camping"), {meant});
    ASSERT_EQ(paused.size(), 4u);
    EXPECT_EQ(paused[3], "clientkick 3");
    const auto back = holderCheckOf(paused[2]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->slot, 3);
    EXPECT_EQ(back->guid, "");
    EXPECT_EQ(back->name, "^1Red Fox two");

    struct Case
    {
        const char* what;
        Lines lines;
        std::vector<HolderCheck> checks;
        std::vector<int> checkedSlots; // in line order
    };
    const Case cases[] = {
        {"no pause: the line goes out at once", {"clientkick 3"}, {meant}, {}},
        {"a slot without a check", removalLines(Removal::Ban, 4, "x"), {meant}, {}},
        {"kick all", kickAllLines({1, 3, 12}, "mass"), {{12, "1", "a"}, {1, "2", "b"}, {3, "3", "c"}}, {1, 3, 12}},
        {"tempban", removalLines(Removal::TempBan, 3, "x"), {meant}, {3}},
    };
    for (const auto& c : cases) {
        std::vector<int> checked;
        for (const auto& line : withHolderChecks(c.lines, c.checks)) {
            if (const auto check = holderCheckOf(line))
                checked.push_back(check->slot);
        }
        EXPECT_EQ(checked, c.checkedSlots) << c.what;
    }

    for (const char* line :
         {"clientkick 3", "holder 3 123456 Fox", "\x1Fholder x 1 Fox", "\x1Fholder 3", "\x1Fholder -1 5 Fox"})
        EXPECT_FALSE(holderCheckOf(line)) << line;
}

} // namespace
