#pragma once

#include <string_view>

#include "ui/pages/ServerPageActions.h"

#include <memory>

namespace korvix {

class PollingEngine;
class Server;
class ServerList;

// The one way from the pages and dialogs to the selected server: the selection (kept by the engine,
// which polls it first), the worker queue of each server, and the direct exchanges of the main
// window's runner with the engine's timing. Every call takes the selected server afresh.
class SelectedServer : public ServerPageActions
{
public:
    SelectedServer(ServerList& servers, PollingEngine& engine, DirectExchangeRunner& exchanges);

    int index() const override;
    std::shared_ptr<Server> server() const override;
    void select(int index);

    void queue(const std::string& line) override;
    void queueFor(int serverIndex, const std::string& line) override;
    std::optional<ExchangeReply> send(const std::string& line, Busy busy = Busy::Shown) override;
    std::optional<ExchangeReply> sendConsole(const std::string& text) override;
    // A line a server answers without a stored rcon password: a status query ("getstatus", "getinfo",
    // "getchallenge") or an "rcon" line with the password typed in it.
    static bool isOpenQuery(std::string_view text);
    std::optional<std::string> read(const std::string& name, Busy busy = Busy::Shown) override;
    std::optional<std::string> readLong(const std::string& name, Busy busy = Busy::Shown) override;
    bool readEach(const std::vector<std::string>& names,
                  const std::function<void(std::size_t index, const std::string& value)>& each) override;
    std::optional<std::vector<std::string>> configFiles() override;
    std::string joinPassword() const override;

    // "Abbruch": ends the running direct exchange's retries, and the queued lines of the selected
    // server's worker.
    void abort();

private:
    // The engine's timing (tests shorten it) with the running exchange's own cancel token.
    ExchangeContext context() const;
    using VariableReader = std::string (*)(UdpEndpoint&, Server&, int, std::string_view, const ExchangeContext&);
    std::optional<std::string> readWith(const std::string& name, Busy busy, VariableReader reader);

    ServerList& m_servers;
    PollingEngine& m_engine;
    DirectExchangeRunner& m_exchanges;
};

} // namespace korvix
