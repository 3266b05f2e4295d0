#include "app/FolderRequestServer.h"

#include "app/ProgramWindows.h"
#include "core/AddServer.h"
#include "history/LiveSearch.h"
#include "identity/GuidExchange.h"
#include "storage/FolderOwner.h"
#include "storage/Trace.h"
#include "ui/identity/GuidDatabaseWindow.h"
#include "ui/launcher/JoinDialog.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ServerListCommands.h"
#include "ui/widgets/QtText.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace korvix {

namespace {

// A request is one line; a GUID exchange file is the longest thing it carries.
constexpr qint64 kMaxRequestBytes = 32LL << 20;
// Counted from accept() and not restarted by arriving data.
constexpr int kRequestTimeoutMs = 10000;

// Only this user's programs may hand over commands: they carry passwords and change the files.
bool sameUser(const QLocalSocket& socket)
{
    // The kernel fills this in for the connected process, so the client has no say in it. If it
    // cannot be read, the peer counts as another user.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

FolderAnswer failed(int exitCode, std::string message)
{
    return {exitCode, std::move(message), {}};
}

// The command line's exit codes.
constexpr int kNegative = 1;
// For a line that cannot be decoded and for an unknown command.
constexpr int kUsage = 2;
// The change may already stand in the open program when this is answered: saving it failed, or an
// exception cut the work short.
constexpr int kFailure = 3;

// "a" and "b" become "a; b"; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& messages)
{
    std::string all;
    for (const auto& message : messages)
        all += (all.empty() ? "" : "; ") + message;
    return all;
}

} // namespace

FolderRequestServer::FolderRequestServer(ProgramWindows& windows, QObject* parent) : QObject(parent), m_windows(windows)
{
}

FolderRequestServer::~FolderRequestServer()
{
    close();
}

bool FolderRequestServer::listen(const std::filesystem::path& folder)
{
    const std::filesystem::path socket = folder / FolderLock::kSocketFile;
    if (!localchannel::fitsSocketAddress(socket)) {
        trace::failure("FolderRequestServer", "the path " + socket.string() + " is too long for a local socket");
        return false;
    }
    const QString name = QFile::decodeName(socket.c_str());
    // The lock is ours, so a socket file there is left over from a program that ended.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    // Limits the socket file to this user, and takes effect only when set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        trace::failure("FolderRequestServer",
                       "cannot listen on " + socket.string() + ": " + m_server->errorString().toStdString());
        // Back to null, so that close() and the destructor find nothing to end.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &FolderRequestServer::accept);
    return true;
}

void FolderRequestServer::close()
{
    if (!m_server)
        return;
    m_server->close(); // removes the socket file: a command line run now waits for the lock
    // Sockets from nextPendingConnection() are children of the server, so connections still open
    // are deleted with it.
    delete m_server;
    m_server = nullptr;
}

void FolderRequestServer::accept()
{
    // The server is tested again on each round because readRequest() below can run a whole command
    // in between.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        // One way out for all endings: the client hanging up, the timeout's abort() and the normal
        // disconnect after the answer.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            trace::failure("FolderRequestServer", "a connection from another user was refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A client that never finishes its line does not keep a connection for ever.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Bytes that came before the connect above raise no further readyRead, so they are read
        // here.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void FolderRequestServer::readRequest(QLocalSocket* socket)
{
    // Called again for each piece that arrives; until the newline is there, the data stays in the
    // socket's buffer, up to the limit.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    // One request per connection: whatever follows the first line is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    QByteArray line = socket->readLine(kMaxRequestBytes);
    if (line.endsWith('\n'))
        line.chop(1);
    const auto request = decodeRequest(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    const FolderAnswer answer = request ? apply(*request) : failed(kUsage, request.error());
    socket->write(QByteArray::fromStdString(encodeAnswer(answer)) + '\n');
    // disconnectFromServer() still sends what is waiting to be written, so a long answer is not
    // cut off as abort() would do.
    socket->flush();
    socket->disconnectFromServer();
}

FolderAnswer FolderRequestServer::apply(const FolderRequest& request)
{
    AppServices& services = m_windows.mainWindow().services();
    ProgramData& data = services.data;
    try {
        if (request.command == "ping")
            return {};
        if (request.command == "show") {
            m_windows.mainWindow().bringToFront();
            return {};
        }
        if (request.command == "servers-add") {
            ServerListCommands& list = m_windows.mainWindow().serverList();
            const auto address = recogniseAddress(request.text);
            const std::string note = address ? alreadyListedNote(data.servers, address->ip, address->port) : "";
            if (!list.addServer(fromGameText(request.text), fromGameText(request.secret), request.lookup))
                return failed(kNegative, "no IP:Port in the text");
            if (const auto saved = data.saveServers(); !saved.saved())
                return failed(kFailure, "Korvix2 added the server but cannot save the list: " + joined(saved.failures));
            return {0, note, serverSummaryJson(0, *data.servers.at(0))};
        }
        if (request.command == "servers-remove") {
            const std::size_t count = data.servers.count();
            const long long index = removalIndex(data.servers, request);
            if (index < 0)
                return failed(kNegative, request.index < 0 ? "no server " + request.text + " in the list"
                                                           : "no server at index " + std::to_string(request.index) +
                                                                 " (the list has " + std::to_string(count) + ")");
            const std::string removed = serverSummaryJson(static_cast<std::size_t>(index), *data.servers.at(index));
            if (!m_windows.mainWindow().serverList().removeServer(index))
                return failed(kNegative, "no server at index " + std::to_string(index));
            if (const auto saved = data.saveServers(); !saved.saved())
                return failed(kFailure,
                              "Korvix2 removed the server but cannot save the list: " + joined(saved.failures));
            return {0, {}, removed};
        }
        if (request.command == "guids-import") {
            const std::size_t imported = guidexchange::importText(data.guids, request.text);
            GuidDatabaseWindow& window = m_windows.guidDatabaseWindow();
            if (window.isVisible())
                window.showRecords();
            if (const auto saved = data.saveGuids(); !saved.saved())
                return failed(kFailure,
                              "Korvix2 imported the list but cannot save guids.dat: " + joined(saved.failures));
            return {0, {}, guidImportSummaryJson(data.guids.count(), imported)};
        }
        if (request.command == "find") {
            // Reading only: the players of the last polls, as the history window's "find online now".
            const auto query = history::parseQuery(request.text);
            if (!query)
                return failed(kUsage, "QUERY is empty");
            const auto matches = history::findLivePlayers(*query, history::liveServers(data.servers));
            return {matches.empty() ? kNegative : 0, {}, history::liveMatchesJson(matches)};
        }
        if (request.command == "join-history") {
            if (const auto saved = m_windows.joinDialog().rememberJoin(request.name, request.secret); !saved)
                return failed(kFailure, "Korvix2 cannot save the histories: " + saved.error());
            return {};
        }
    } catch (const std::exception& e) {
        trace::failure("FolderRequestServer", e.what());
        return failed(kFailure, std::string("Korvix2 could not apply the command: ") + e.what());
    }
    return failed(kUsage, "Korvix2 does not know the command \"" + request.command + "\"");
}

} // namespace korvix
