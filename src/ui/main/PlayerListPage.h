#pragma once

#include "core/MergedPlayers.h"
#include "core/PlayerActions.h"
#include "core/PollingEngine.h"
#include "history/WatchList.h"
#include "ui/main/ReasonDialog.h"
#include "ui/pages/ServerPage.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QTableView;

namespace korvix {

class AppServices;
class PlayerGridModel;
class Server;
class ServerPageActions;

namespace Ui {
class PlayerListPage;
}

// The page "Spielerliste": the player grid with its model and painting, the player under the mouse,
// the player context menu and what the "Spielerliste" menu asks of it. Every action turns into rcon
// lines queued on the selected server (sent later by a worker) and one entry of the action log.
class PlayerListPage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    PlayerListPage(AppServices& services, ServerPageActions& selected, QWidget* parent = nullptr);
    ~PlayerListPage() override;

    QTableView* grid() const;
    PlayerGridModel* model() const { return m_model; }
    QMenu* contextMenu() const { return m_contextMenu; }
    ReasonDialog& reasonDialog() { return *m_reasonDialog; }
    // The row of the player under the mouse: -1 on the header, -2 outside the rows.
    int hoverPlayer() const { return m_hoverPlayer; }

    // Shows the server's players (null: none).
    void refresh(const Server* server);
    // The player grid follows the selected server, shown and on every tick.
    void showServer(const Server* server, Reason) override { refresh(server); }
    // The player actions need rcon rights and a player table from the rcon status; those by slot also
    // a hovered player whose slot is known. The window's menu follows through actionsEnabled().
    void setActionsEnabled(bool enabled);
    // Enables the actions by slot for the hovered player, as far as the player actions are enabled.
    void enableSlotActions();

    // The player context menu, acting on the hovered player.
    void kickHoveredPlayer();
    void kickHoveredPlayerWithReason();
    void banHoveredPlayer();
    void banHoveredPlayerWithReason();
    void tempBanHoveredPlayer();
    void tempBanHoveredPlayerWithReason();
    void kickHighPinger();
    // The same choice and kick for the server at `serverIndex`, whatever the grid shows: the launcher
    // makes room on a full server this way.
    void kickHighPingerOf(int serverIndex);
    void kickLowSkiller();
    void kickHighSkiller();
    void storeHoveredPlayersNameForGuid();
    void tellHoveredPlayer();
    // "Text an alle Spieler senden" of the context menu (needs a hovered player) and of the main menu.
    void tellAllPlayersFromGrid();
    void tellAllPlayers();
    // "Spielerhistorie" of the context menu: the history window for the hovered player.
    void showHistoryOfHoveredPlayer();
    // "Spieler beobachten": a watch list entry for the hovered player, by his GUID where he has one,
    // else by his name.
    void watchHoveredPlayer();
    // Makes the player's row the current and marked one, as found in the shown table; false when
    // he is not in it.
    bool markPlayer(const MergedPlayer& player);
    // The "Spielerliste" menu.
    void kickAllPlayers();
    void kickAllPlayersWithReason();

Q_SIGNALS:
    // The player actions became possible or impossible: the window's "Spielerliste" menu follows.
    void actionsEnabled(bool enabled);
    // The history of a player is asked for: his GUID, else his name.
    void historyRequested(const QString& query);
    // A watch list entry is to be asked for, prefilled so.
    void watchRequested(const korvix::history::WatchEntry& prefilled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Removal
    {
        const char* handler;
        playeractions::Removal kind;
        bool withReason;
    };

    void setHoverPlayer(int row);
    // Null when no player is hovered or his row is gone; then traced under `handler` unless empty.
    std::optional<MergedPlayer> hoveredPlayer(std::string_view handler) const;
    // Whether the player still holds his slot on the selected server; the admin is told when not.
    bool stillInSlot(const MergedPlayer& player);
    void removeHoveredPlayer(const Removal& removal);
    void kickChosenPlayer(const char* handler, playeractions::Choice choice);
    void sayToAll(const char* handler);
    // Queues the lines on the selected server and records them in the action log; `player` is the
    // one player meant, if any.
    // `holders` are further players meant by the removals after a pause.
    void queue(const std::vector<std::string>& lines, const MergedPlayer* player,
               const std::vector<HolderCheck>& holders = {});
    void queueOn(int serverIndex, const std::vector<std::string>& lines, const MergedPlayer* player,
                 const std::vector<HolderCheck>& holders = {});
    // A worker dropped the removal of a player who had left his slot during the reading pause.
    void tellNotSent(const NotSentNotice& notice);
    // Asks the dialog "Grund"; the text in the game's encoding, empty when nothing is to be sent.
    std::string askText(const QString& caption, const QString& explanation, ReasonDialog::Picture picture);
    QAction* addAction(const QString& objectName, const QString& design, const QString& text,
                       void (PlayerListPage::*slot)());

    std::unique_ptr<Ui::PlayerListPage> ui;
    ServerPageActions& m_selected;
    AppServices& m_services;
    PlayerGridModel* m_model = nullptr;
    QMenu* m_contextMenu = nullptr;
    QList<QAction*> m_slotActions;    // of the context menu: need the hovered player's slot
    QList<QAction*> m_banActions;     // of those, the two bans
    QList<QAction*> m_tempBanActions; // and the two temporary bans
    QAction* m_takeNameAction = nullptr;
    QAction* m_historyAction = nullptr;
    QAction* m_watchAction = nullptr;
    // A window of its own: as a child of the main window its controls' names would clash with the
    // main window's.
    std::unique_ptr<ReasonDialog> m_reasonDialog;
    int m_hoverPlayer = -2;
    bool m_actionsEnabled = true;
};

} // namespace korvix
