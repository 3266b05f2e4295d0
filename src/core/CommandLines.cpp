#include "CommandLines.h"

#include "storage/Numbers.h"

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

} // namespace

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
