#pragma once

#include "core/Exchange.h"
#include "ui/widgets/DirectExchangeRunner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvix {

class Server;

// What the pages and their dialogs may do with the selected server, and all they see of it: the
// main window's SelectedServer implements it over the selection, the workers' queues and the one
// runner of direct exchanges. Every call takes the selected server afresh. A call made while another
// direct exchange runs does nothing and returns nullopt (or false).
class ServerPageActions
{
public:
    using Busy = DirectExchangeRunner::BusyIndicator;

    virtual ~ServerPageActions() = default;

    // The selected server's row in the list (-1 or beyond the list when none), and the server.
    virtual int index() const = 0;
    virtual std::shared_ptr<Server> server() const = 0;

    // Queued on the selected server for its worker; dropped without rcon password.
    virtual void queue(const std::string& line) = 0;
    // Queued on the server at `serverIndex`: a dialog that read from a server acts on that one.
    virtual void queueFor(int serverIndex, const std::string& line) = 0;
    // One rcon line in a direct exchange; the reply is the first datagram (empty unless answered).
    virtual std::optional<ExchangeReply> send(const std::string& line, Busy busy = Busy::Shown) = 0;
    // The console's line: rcon with the server's password, else as an out-of-band text of its own when
    // it is a status query; any other line without password gives NoPassword at once, sending nothing.
    virtual std::optional<ExchangeReply> sendConsole(const std::string& text) = 0;
    // The value of one server variable, empty when the server gave none.
    virtual std::optional<std::string> read(const std::string& name, Busy busy = Busy::Shown) = 0;
    // The same for a value longer than one reply datagram (a map rotation).
    virtual std::optional<std::string> readLong(const std::string& name, Busy busy = Busy::Shown) = 0;
    // Reads the variables in order in one busy period, handing each value to `each` and letting the
    // window repaint in between; stops before the next variable once "Abbruch" was pressed.
    virtual bool readEach(const std::vector<std::string>& names,
                          const std::function<void(std::size_t index, const std::string& value)>& each) = 0;
    // The config files of the server's base folder.
    virtual std::optional<std::vector<std::string>> configFiles() = 0;

    // The join password the worker last read from the selected server.
    virtual std::string joinPassword() const = 0;
};

} // namespace korvix
