#include "PlayerActions.h"

#include "core/Server.h"

namespace korvix::playeractions {

std::optional<ServerFeature> removalFeature(Removal removal)
{
    switch (removal) {
    case Removal::Kick:
        break;
    case Removal::Ban:
        return ServerFeature::Ban;
    case Removal::TempBan:
        return ServerFeature::TempBan;
    }
    return std::nullopt;
}

std::string removalCommand(Removal removal, int slot)
{
    switch (removal) {
    case Removal::Kick:
        return "clientkick " + std::to_string(slot);
    case Removal::Ban:
        return "banclient " + std::to_string(slot);
    case Removal::TempBan:
        return "tempbanclient " + std::to_string(slot);
    }
    // Reached only by a value outside the three enumerators, which gives an empty line.
    return {};
}

std::vector<std::string> removalLines(Removal removal, int slot, std::string_view reason)
{
    if (reason.empty())
        return {removalCommand(removal, slot)};
    return {tellLine(slot, reason), std::string(kReadingPause), removalCommand(removal, slot)};
}

std::string tellLine(int slot, std::string_view text)
{
    std::string line = "tell " + std::to_string(slot);
    // The prefix brings its own leading blank, which separates it from the slot number.
    line += kTellPrefix;
    line += text;
    return line;
}

std::string sayLine(std::string_view text)
{
    std::string line(kSayPrefix);
    line += text;
    return line;
}

std::vector<std::string> kickAllLines(const std::vector<int>& slots, std::string_view reason)
{
    std::vector<std::string> lines;
    // The pause comes once, after the announcement, and not before each kick. With an empty slot
    // list and a reason, the announcement and the pause are still returned.
    if (!reason.empty()) {
        std::string announcement = "Masskick executed! Reason: ";
        announcement += reason;
        lines.push_back(sayLine(announcement));
        lines.emplace_back(kReadingPause);
    }
    for (const int slot : slots)
        lines.push_back(removalCommand(Removal::Kick, slot));
    return lines;
}

std::optional<std::size_t> choosePlayer(const MergedPlayers& players, Choice choice)
{
    // 999 is what the games report for a player still connecting or timing out.
    constexpr int unreachable = 999;
    std::optional<std::size_t> chosen;
    // The starting value is also a limit: from 0, a ping or score of 0 or less never wins. The
    // comparisons are strict, so the first of equals stays: scores 5, 2, 2 for LowSkiller move
    // `best` to 5, then 2, and position 1 is returned.
    long long best = choice == Choice::LowSkiller ? 99999999 : 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const MergedPlayer& p = players[i];
        // A kick by slot reaches only a player whose slot is known.
        if (!p.hasSlot)
            continue;
        bool better = false;
        switch (choice) {
        case Choice::HighPinger:
            better = p.ping > best && p.ping != unreachable;
            if (better)
                best = p.ping;
            break;
        case Choice::LowSkiller:
            better = p.score < best && p.ping != unreachable;
            if (better)
                best = p.score;
            break;
        case Choice::HighSkiller:
            better = p.score > best;
            if (better)
                best = p.score;
            break;
        }
        if (better)
            chosen = i;
    }
    return chosen;
}

std::optional<MergedPlayer> choosePlayer(const Server& server, Choice choice)
{
    // Choosing and copying happen in one read, so the position cannot go out of date between the
    // two.
    return server.read([&](const ServerState& s) -> std::optional<MergedPlayer> {
        const auto index = choosePlayer(s.status.players, choice);
        if (!index)
            return std::nullopt;
        return s.status.players[*index];
    });
}

} // namespace korvix::playeractions
