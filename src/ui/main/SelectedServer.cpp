#include "SelectedServer.h"

#include "core/PollingEngine.h"
#include "core/RconQueries.h"
#include "core/ServerList.h"
#include "storage/TextCase.h"

#include <QCoreApplication>

namespace korvix {

SelectedServer::SelectedServer(ServerList& servers, PollingEngine& engine, DirectExchangeRunner& exchanges)
    : m_servers(servers)
    , m_engine(engine)
    , m_exchanges(exchanges)
{
}

int SelectedServer::index() const
{
    return m_engine.selectedIndex();
}

std::shared_ptr<Server> SelectedServer::server() const
{
    return m_servers.get(index());
}

void SelectedServer::select(int index)
{
    m_engine.setSelectedIndex(index);
}

ExchangeContext SelectedServer::context() const
{
    // The engine's context with its cancel pointer set to the runner's token, so that cancel()
    // reaches an exchange already under way.
    ExchangeContext context = m_engine.exchangeContext();
    context.cancel = &m_exchanges.cancelToken();
    return context;
}

void SelectedServer::queue(const std::string& line)
{
    m_engine.queueCommand(index(), line);
}

void SelectedServer::queueFor(int serverIndex, const std::string& line)
{
    m_engine.queueCommand(serverIndex, line);
}

std::optional<ExchangeReply> SelectedServer::send(const std::string& line, Busy busy)
{
    // The shared pointer keeps the server alive for the whole exchange, even if the list drops it
    // meanwhile.
    const auto target = server();
    if (!target)
        return std::nullopt;
    const int at = index();
    const ExchangeContext context = this->context();
    return m_exchanges.run([&](UdpEndpoint& endpoint) { return sendRconCommand(endpoint, *target, at, line, context); },
                           busy);
}

bool SelectedServer::isOpenQuery(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    const std::string word = asciiLower(std::string(text.substr(start, text.find_first_of(" \t\r\n", start) - start)));
    // "rcon" carries a password typed by the user himself.
    return word == "getstatus" || word == "getinfo" || word == "getchallenge" || word == "rcon";
}

std::optional<ExchangeReply> SelectedServer::sendConsole(const std::string& text)
{
    const auto target = server();
    if (!target)
        return std::nullopt;
    // Without an rcon password the text goes out as an out-of-band line of its own, but only a query
    // the server answers without one: anything else would wait through every retry for nothing.
    const bool rcon = target->read([](const ServerState& s) { return !s.settings.rconPassword.empty(); });
    if (!rcon && !isOpenQuery(text))
        return ExchangeReply{ExchangeOutcome::NoPassword, {}};
    const int at = index();
    const ExchangeContext context = this->context();
    return m_exchanges.run([&](UdpEndpoint& endpoint) {
        return rcon ? sendRconCommand(endpoint, *target, at, text, context)
                    : sendRawText(endpoint, *target, at, text, context);
    });
}

std::optional<std::string> SelectedServer::read(const std::string& name, Busy busy)
{
    return readWith(name, busy, &readVariable);
}

std::optional<std::string> SelectedServer::readLong(const std::string& name, Busy busy)
{
    return readWith(name, busy, &readLongVariable);
}

// Shared by read() and readLong(), which differ only in the reader passed. An empty optional means
// that no read took place; an empty string is what the reader gave.
std::optional<std::string> SelectedServer::readWith(const std::string& name, Busy busy, VariableReader reader)
{
    const auto target = server();
    if (!target)
        return std::nullopt;
    const int at = index();
    const ExchangeContext context = this->context();
    std::string value;
    const auto ran = m_exchanges.run(
        [&](UdpEndpoint& endpoint) {
        value = reader(endpoint, *target, at, name, context);
        // The runner wants a reply, but the result travels in value; only the reply's presence is
        // tested below.
        return ExchangeReply{ExchangeOutcome::Answer, {}};
        },
        busy);
    if (!ran)
        return std::nullopt;
    return value;
}

bool SelectedServer::readEach(const std::vector<std::string>& names,
                              const std::function<void(std::size_t, const std::string&)>& each)
{
    const ExchangeContext context = this->context();
    const auto ran = m_exchanges.run([&](UdpEndpoint& endpoint) {
        // "Abbruch" ends the loop before its next variable.
        for (std::size_t i = 0; i < names.size() && !m_exchanges.cancelToken(); ++i) {
            // The selected server is taken afresh for every variable.
            const auto target = server();
            // The selection can be gone after the events processed in the previous round.
            if (!target)
                break;
            each(i, readVariable(endpoint, *target, index(), names[i], context));
            // Lets a click on abort or another selection take effect between two variables.
            QCoreApplication::processEvents();
        }
        return ExchangeReply{ExchangeOutcome::Answer, {}};
    });
    // True once the loop was run, also when it stopped before the last name.
    return ran.has_value();
}

std::optional<std::vector<std::string>> SelectedServer::configFiles()
{
    const auto target = server();
    if (!target)
        return std::nullopt;
    const int at = index();
    const ExchangeContext context = this->context();
    std::vector<std::string> files;
    const auto ran = m_exchanges.run([&](UdpEndpoint& endpoint) {
        fetchConfigList(endpoint, *target, at, files, context);
        return ExchangeReply{ExchangeOutcome::Answer, {}};
    });
    if (!ran)
        return std::nullopt;
    return files;
}

std::string SelectedServer::joinPassword() const
{
    // Empty both without a selected server and without a stored password.
    const auto target = server();
    return target ? target->read([](const ServerState& s) { return s.status.joinPassword; }) : std::string();
}

void SelectedServer::abort()
{
    m_engine.requestAbort();
    m_exchanges.cancel();
}

} // namespace korvix
