#pragma once

#include "browser/FoundServers.h"
#include "launcher/JoinHistory.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvix {

class AppServices;
class Server;
struct JoinProblem;

namespace Ui {
class JoinDialog;
}

// "Server betreten": starts the installed game on an administered server or on one the browser found,
// with a player name and a join password from their histories. On a full administered server whose
// rcon password is known it first kicks the player with the highest ping and waits for the free slot.
class JoinDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f6.Button1".
    static constexpr int kLanguageNumber = 6;

    // What the dialog asks of the main window.
    struct Hooks
    {
        // "Einen Highpinger kicken" for the server at this index.
        std::function<void(int serverIndex)> kickHighPinger;
        // g_password of the selected server, read now; nothing when no exchange could run.
        std::function<std::optional<std::string>()> readJoinPassword;
        // The after-join actions: the main window's minimise handling, and its close (the program's end).
        std::function<void()> minimiseProgram;
        std::function<void()> quitProgram;
    };

    static constexpr int kWaitChecks = 15;

    JoinDialog(AppServices& services, Hooks hooks, QWidget* parent = nullptr);
    ~JoinDialog() override;

    // Why a join did not start, in the language of the user interface, with what to set and where.
    static QString joinProblemText(const JoinProblem& problem);

    // Prepares the dialog for the administered server at `serverIndex`; false (nothing changed) when
    // there is no such server. The caller shows it modally.
    bool prepareForServer(int serverIndex);
    // Prepares it for a server of the browser's list.
    void prepareForFoundServer(const FoundServer& record);

    bool joinsFromBrowser() const { return m_fromBrowser; }
    int waitCount() const { return m_waitCount; }
    const JoinHistory& history() const { return m_history; }

    // The join button: checks the name, makes room on a full server, or closes and starts the game.
    void join();
    // "Abfragen": the selected server's join password into the password box.
    void readJoinPassword();
    // A join started elsewhere (korvix2-cli) used this name and password: both histories take them and
    // are saved, as after a join from here.
    Result<void> rememberJoin(const std::string& name, const std::string& password);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // Players, slots and rcon password of the administered server, as its worker last saw them.
    bool serverIsFullWithRcon() const;
    bool serverHasFreeSlot() const;
    void updateJoinCaption();
    void checkForFreeSlot();
    void showNames();
    void closeAndStartGame();
    void startGame();
    void afterJoin();

    std::unique_ptr<Ui::JoinDialog> ui;
    AppServices& m_services;
    Hooks m_hooks;
    JoinHistory m_history;
    // Children, so that they are found by name like the design's timers.
    QTimer m_previewTimer{this};
    QTimer m_captionTimer{this};
    QTimer m_waitTimer{this};
    bool m_fromBrowser = false;
    int m_serverIndex = -1;
    std::shared_ptr<Server> m_server;
    FoundServer m_record;
    int m_waitCount = 0;
};

} // namespace korvix
