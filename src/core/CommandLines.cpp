#include "CommandLines.h"

#include "core/RconQueries.h"
#include "core/Server.h"
#include "storage/Numbers.h"

#include <algorithm>

namespace korvix {
namespace {

// Ends the busy indicator however the exchange ended.
class SendingMark
{
public:
    explicit SendingMark(const CommandLineHooks& hooks) : m_hooks(hooks)
    {
        if (m_hooks.sending)
            m_hooks.sending();
    }
    ~SendingMark()
    {
        if (m_hooks.sent)
            m_hooks.sent();
    }
    SendingMark(const SendingMark&) = delete;
    SendingMark& operator=(const SendingMark&) = delete;

private:
    const CommandLineHooks& m_hooks;
};

constexpr int kHolderReadAttempts = 3;

// A control character no admin types: the line can never be a command someone meant to send.
constexpr std::string_view kHolderCheck = "\x1Fholder ";

// The rcon player table as read after the last pause, read at the first check that needs it.
struct FreshTable
{
    bool read = false;
    bool readable = false;
    RconPlayers players;
};

// Empty when the slot still holds the player meant.
std::optional<HolderChange> holderChange(UdpEndpoint& endpoint, Server& server, int serverIndex,
                                         const HolderCheck& meant, const ExchangeContext& context, FreshTable& table)
{
    if (!table.read) {
        table.read = true;
        // Paced like every exchange, since a server drops rcon that comes too soon after the last
        // (another worker may have just read this server), and asked again when no answer came: a
        // lost datagram must not cost the admin his kick.
        for (int attempt = 0; attempt < kHolderReadAttempts && !abortRequested(context, serverIndex); ++attempt) {
            if (attempt > 0)
                pauseBetweenAttempts(endpoint, context.timing);
            paceExchange(endpoint, server, serverIndex, context.timing);
            const RconRead read = readRconStatus(endpoint, server, serverIndex, context);
            if (read != RconRead::NoAnswer) {
                table.readable = read == RconRead::Done;
                break;
            }
        }
        if (table.readable)
            table.players = server.read([](const ServerState& s) { return s.status.rconPlayers; });
    }
    if (!table.readable)
        return HolderChange{HolderChange::Kind::Unreadable, {}};
    const auto holder = std::find_if(table.players.begin(), table.players.end(),
                                     [&meant](const RconPlayer& p) { return p.num == meant.slot; });
    if (holder == table.players.end())
        return HolderChange{HolderChange::Kind::Empty, {}};
    const bool keyed = !meant.guid.empty() && meant.guid != "0";
    if (keyed ? holder->guid == meant.guid : holder->name == meant.name)
        return std::nullopt;
    return HolderChange{HolderChange::Kind::Other, holder->name};
}

// The slot of "clientkick N", "banclient N" or "tempbanclient N".
std::optional<int> removalSlot(std::string_view line)
{
    for (const std::string_view command : {"clientkick ", "banclient ", "tempbanclient "}) {
        if (line.starts_with(command))
            return decimalInt(line.substr(command.size()));
    }
    return std::nullopt;
}

} // namespace

std::string holderCheckLine(const HolderCheck& check)
{
    return std::string(kHolderCheck) + std::to_string(check.slot) + ' ' + (check.guid.empty() ? "-" : check.guid) +
           ' ' + check.name;
}

std::optional<HolderCheck> holderCheckOf(std::string_view line)
{
    if (!line.starts_with(kHolderCheck))
        return std::nullopt;
    line.remove_prefix(kHolderCheck.size());
    const auto slotEnd = line.find(' ');
    const auto guidEnd = slotEnd == std::string_view::npos ? slotEnd : line.find(' ', slotEnd + 1);
    if (guidEnd == std::string_view::npos)
        return std::nullopt;
    const auto slot = decimalInt(line.substr(0, slotEnd));
    if (!slot || *slot < 0)
        return std::nullopt;
    HolderCheck check;
    check.slot = *slot;
    check.guid = std::string(line.substr(slotEnd + 1, guidEnd - slotEnd - 1));
    if (check.guid == "-")
        check.guid.clear();
    check.name = std::string(line.substr(guidEnd + 1));
    return check;
}

std::vector<std::string> withHolderChecks(const std::vector<std::string>& lines, const std::vector<HolderCheck>& checks)
{
    std::vector<std::string> out;
    bool paused = false;
    for (const auto& line : lines) {
        paused = paused || sleepCommandMs(line).has_value();
        const auto slot = paused ? removalSlot(line) : std::nullopt;
        const auto check = !slot ? checks.end()
                                 : std::find_if(checks.begin(), checks.end(),
                                                [&slot](const HolderCheck& c) { return c.slot == *slot; });
        if (slot && check != checks.end())
            out.push_back(holderCheckLine(*check));
        out.push_back(line);
    }
    return out;
}

std::optional<int> sleepCommandMs(std::string_view line)
{
    if (line.substr(0, 5) != "sleep")
        return std::nullopt;
    const auto ms = decimalInt(line.substr(5, 9));
    return ms && *ms > 0 ? *ms : 0;
}

std::size_t sendCommandLines(UdpEndpoint& endpoint, Server& server, int serverIndex,
                             const std::vector<std::string>& lines, const ExchangeContext& context,
                             const CommandLineHooks& hooks)
{
    FreshTable table;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (hooks.stopRequested && hooks.stopRequested())
            return i;
        const std::string& line = lines[i];
        if (const auto ms = sleepCommandMs(line)) {
            if (hooks.pause)
                hooks.pause(*ms);
            table = {};
            continue;
        }
        if (const auto check = holderCheckOf(line)) {
            const auto change = holderChange(endpoint, server, serverIndex, *check, context, table);
            if (!change)
                continue;
            // The check stands right before the line it guards.
            if (i + 1 < lines.size()) {
                ++i;
                if (hooks.notSent)
                    hooks.notSent(*check, lines[i], *change);
            }
            continue;
        }
        ExchangeReply reply;
        try {
            const SendingMark mark(hooks);
            reply = sendRconCommand(endpoint, server, serverIndex, line, context);
        } catch (const std::exception&) {
            // Counts as unanswered; the caller's accept decides whether the next line still goes.
        }
        if (hooks.accept && !hooks.accept(line, reply))
            return i;
    }
    return lines.size();
}

} // namespace korvix
