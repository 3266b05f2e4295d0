#pragma once

#include "core/FolderRequests.h"

#include <QObject>

#include <filesystem>

class QLocalServer;
class QLocalSocket;

namespace korvix {

class ProgramWindows;

// Korvix2's side of the data folder's socket: korvix2-cli hands its writing commands here and a second
// Korvix2 asks the first to come to the front. Each command is applied as the window applies it and
// saved at once, so that the answer tells the truth about the files.
class FolderRequestServer : public QObject
{
    Q_OBJECT

public:
    explicit FolderRequestServer(ProgramWindows& windows, QObject* parent = nullptr);
    ~FolderRequestServer() override;

    // Listens on the folder's socket; the program must hold the folder's lock. False with the reason
    // in the trace when the socket cannot be made (then the folder takes no commands).
    bool listen(const std::filesystem::path& folder);
    // No more commands: the program is ending and is about to save its files.
    void close();

    // What a request does; public for the tests.
    FolderAnswer apply(const FolderRequest& request);

private:
    void accept();
    void readRequest(QLocalSocket* socket);

    ProgramWindows& m_windows;
    QLocalServer* m_server = nullptr;
};

} // namespace korvix
