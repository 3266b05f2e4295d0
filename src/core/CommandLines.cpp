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

// A control character no admin types: the line can never be a command someone meant to send.
constexpr std::string_view kHolderCheck = "\x1Fholder ";

// Empty when the slot still holds the player meant.
std::optional<HolderChange> holderChange(UdpEndpoint& endpoint, Server& server, int serverIndex,
                                         const HolderCheck& meant, const ExchangeContext& context)
{
    if (!fetchRconStatus(endpoint, server, serverIndex, context))
        return HolderChange{HolderChange::Kind::Unreadable, {}};
    const auto holder = server.read([&meant](const ServerState& s) -> std::optional<RconPlayer> {
        for (const auto& p : s.status.rconPlayers) {
            if (p.num == meant.slot)
                return p;
        }
        return std::nullopt;
    });
    if (!holder)
        return HolderChange{HolderChange::Kind::Empty, {}};
    const bool keyed = !meant.guid.empty() && meant.guid != "0";
    if (keyed ? holder->guid == meant.guid : holder->name == meant.name)
        return std::nullopt;
    return HolderChange{HolderChange::Kind::Other, holder->name};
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

std::vector<std::string> withHolderCheck(std::vector<std::string> lines, const HolderCheck& check)
{
    const bool paused = lines.size() > 1 && std::any_of(lines.begin(), lines.end() - 1, [](const std::string& line) {
                            return sleepCommandMs(line).has_value();
                        });
    if (paused && check.slot >= 0)
        lines.insert(lines.end() - 1, holderCheckLine(check));
    return lines;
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
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (hooks.stopRequested && hooks.stopRequested())
            return i;
        const std::string& line = lines[i];
        if (const auto ms = sleepCommandMs(line)) {
            if (hooks.pause)
                hooks.pause(*ms);
            continue;
        }
        if (const auto check = holderCheckOf(line)) {
            const auto change = holderChange(endpoint, server, serverIndex, *check, context);
            if (!change)
                continue;
            for (std::size_t j = i + 1; j < lines.size() && hooks.notSent; ++j) {
                if (!sleepCommandMs(lines[j]) && !holderCheckOf(lines[j]))
                    hooks.notSent(*check, lines[j], *change);
            }
            return i;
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
