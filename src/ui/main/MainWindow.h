#pragma once

#include "ui/widgets/DirectExchangeRunner.h"
#include "storage/DataFolder.h"

#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QSystemTrayIcon;
class QTableView;

namespace korvix {

class AppServices;
class GameOptionsPage;
class GametypesPage;
class ModsPage;
class PamModPage;
class PunkbusterPage;
class SelectedServer;
class ConsolePage;
class ServerPage;
class ServerPageActions;
class ServerPasswordDialog;
class InfoGridModel;
class MapsPage;
class PlayerListPage;
class ServerListCommands;
class Server;
class WatchAlerts;

namespace Ui {
class MainWindow;
}

// The main window: the server list with the info panel above, the pages that act on the selected
// server below, the busy indicator and the main menu.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f1.Button1".
    static constexpr int kLanguageNumber = 1;

    explicit MainWindow(AppServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppServices& services() const { return m_services; }
    const DataFolder& dataFolder() const;

    QTableView* servergrid() const;
    QTableView* infogrid() const;
    QTableView* playergrid() const;
    // The server list area: entry line, grid and the "Serverliste" commands.
    ServerListCommands& serverList() const { return *m_serverList; }
    // The page "Spielerliste": player grid, player menus and their actions.
    PlayerListPage& playerList() const { return *m_playerList; }
    GametypesPage& gametypesPage() const { return *m_gametypesPage; }
    // The page "Mapliste".
    MapsPage& mapsPage() const { return *m_mapsPage; }
    // The pages "Call of Duty", "Punkbuster", "PAM-MOD" and "MODs".
    GameOptionsPage& gameOptionsPage() const { return *m_gameOptionsPage; }
    PunkbusterPage& punkbusterPage() const { return *m_punkbusterPage; }
    PamModPage& pamModPage() const { return *m_pamModPage; }
    ModsPage& modsPage() const { return *m_modsPage; }
    // "Serverpasswort ändern", for the selected server.
    ServerPasswordDialog& serverPasswordDialog() const { return *m_passwordDialog; }
    void changeServerPassword();
    // What the pages may do with the selected server; the launcher reads the join password through it.
    ServerPageActions& selectedServerActions() const;

    bool isInfoPanelVisible() const;
    // Shows or hides the panel with its splitter and switches the picture of Image2, as a click on it does.
    void setInfoPanelVisible(bool visible);

    // The selected server, or null when the selection is not a server.
    std::shared_ptr<Server> selectedServer() const;
    int selectedIndex() const;
    // Makes the server at `index` the selected one and refreshes the views.
    void selectServer(int index);

    // Starts the 1.5 s scheduler tick (a main-thread timer, re-armed after each tick); done once the
    // settings are known.
    void startScheduler(int intervalMs = 1500);
    void stopScheduler();
    // One tick: views refreshed from the status model, poll slots filled by the policy, autosave.
    void schedulerTick();
    // Saves the changed data files when due and shows a failure once.
    void autosaveAndReport(std::chrono::steady_clock::time_point now);
    void refreshViews();
    // The actions that need rcon rights (and, for the player actions, a player table) follow the selection.
    void updateRconActions();
    void refreshCurrentPage();
    // The page of the tab shown in the lower panel.
    ServerPage* currentPage() const;
    // Repaints the server grid and tells the workers which rows are visible.
    void redrawServerGrid();

    // The console's "Kommando ausführen".
    void sendConsoleCommand();
    // The one runner of direct exchanges from this thread, also lent to the windows that read from the
    // selected server before they open, so that two exchanges never run at once.
    DirectExchangeRunner& exchanges() { return m_exchanges; }

    // "Autoupdate": saves the server list and GUID database, starts Korvix2autoupdate with "autostart"
    // and ends the program without its closing steps. In an installation of a package it only says
    // that the package manager updates it.
    void startAutoupdate();
    // The folder of the programs whose Korvix2autoupdate "Autoupdate" starts, its parent the
    // installation: this program's own unless a test gives another.
    void setProgramsFolder(const QString& folder) { m_programsFolder = folder; }
    // Whether the program ends for the updater: nothing more is saved on the way out.
    bool endingForUpdate() const { return m_endingForUpdate; }
    // The run-time texts of a new language: grid headings and the busy label show them.
    void runtimeTextsChanged();
    // Shows the window in front of the others, also when it waits in the notification area.
    void bringToFront();
    // A notification of the notification-area icon, for what a desktop-wide hotkey did while the
    // window may be out of sight. The icon shows for the message when it is not shown anyway.
    void notify(const QString& title, const QString& text);
    // The watch list's alerts: shown through notify(), a click on the message shows the player.
    WatchAlerts& watchAlerts() const { return *m_watchAlerts; }

public Q_SLOTS:
    // Direct exchanges keep the window alive while they wait; this is how the user sees that and
    // gets the "Abbruch" button to end the retries.
    void showTransferActive();
    void hideTransferActive();

Q_SIGNALS:
    // "Abbruch" was pressed while a transfer was shown as active.
    void abortRequested();
    // "Einstellungen" and "Information": the windows that own the dialogs show them.
    void settingsRequested();
    void aboutRequested();
    // "GUID-Datenbank".
    void guidDatabaseRequested();
    // "Spielerhistorie" of the "Datei" menu.
    void playerHistoryRequested();
    // "Masterserverliste".
    void browserRequested();
    // "Server betreten" for the selected server.
    void joinRequested(int serverIndex);
    // "Maprotation-Editor" on the maps page, for the selected server.
    void rotationEditorRequested();
    // "Quick-Commando Einstellungen".
    void quickCommandsRequested();
    // "Automatik-Servermessage Einstellungen", only with servers in the list.
    void autoMessagesRequested();
    // A notification was given (also where the desktop has no notification area to show it).
    void notified(const QString& title, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void toggleInfoPanel();
    void runSchedulerTick();
    void abortTransfer();
    void minimised();
    void restored();
    void trayActivated(int reason);
    QSystemTrayIcon& trayIcon();
    // While a direct exchange waits, only "Abbruch" takes input.
    void setInputBlocked(bool blocked);
    // Opens the menu bar's first menu for the keyboard.
    void openMenuBar();
    void createGametypesPage();
    void createOptionPages();

    std::unique_ptr<Ui::MainWindow> ui;
    AppServices& m_services;
    InfoGridModel* m_infoModel = nullptr;
    ServerListCommands* m_serverList = nullptr;
    PlayerListPage* m_playerList = nullptr;
    GametypesPage* m_gametypesPage = nullptr;
    MapsPage* m_mapsPage = nullptr;
    GameOptionsPage* m_gameOptionsPage = nullptr;
    PunkbusterPage* m_punkbusterPage = nullptr;
    PamModPage* m_pamModPage = nullptr;
    ModsPage* m_modsPage = nullptr;
    std::unique_ptr<ServerPasswordDialog> m_passwordDialog;
    ConsolePage* m_consolePage = nullptr;
    // Under the pages while the selected server has no rcon password.
    QLabel* m_noRconNotice = nullptr;
    // Each tab of the lower panel with the page it shows.
    std::vector<std::pair<QWidget*, ServerPage*>> m_pages;
    // The server the shown page last started afresh for; selecting it again leaves the page alone.
    std::weak_ptr<Server> m_pageServer;
    QTimer m_scheduler;
    QTimer m_autoMessages; // runs while "Automatik-Servermessage aktivieren" is checked
    int m_schedulerInterval = 1500;
    DirectExchangeRunner m_exchanges;
    std::unique_ptr<SelectedServer> m_selected;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_trayForMessages = false;      // the icon is shown only for notifications
    QTimer* m_trayMessagesEnd = nullptr; // hides it again after the last one
    bool m_endingForUpdate = false;
    WatchAlerts* m_watchAlerts = nullptr;
    QString m_programsFolder;
};

} // namespace korvix
