#pragma once

#include "history/LiveSearch.h"
#include "history/PlayerHistory.h"
#include "history/WatchList.h"
#include "ui/widgets/HostInfoPainter.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;

namespace korvix {

class HistoryRowsModel;
class SessionTimeline;
class WatchListPanel;

// "Spielerhistorie": a search over every player the history holds, and for the chosen one his
// names, addresses, sessions per server and the actions taken against him; beside it the same
// query over the players on the polled servers right now. The store is indexed, so a search is
// answered at once on this thread; a window without a store still finds players online.
class PlayerHistoryWindow : public QDialog
{
    Q_OBJECT

public:
    // The current players of every polled server, read from their snapshots.
    using LiveTables = std::function<std::vector<history::LiveServer>()>;

    // The store, asked for when a search first needs it; null when no history could be opened.
    using Store = std::function<history::PlayerHistory*()>;

    // `flags` paints the addresses' countries.
    PlayerHistoryWindow(Store store, const FlagTable& flags, LiveTables liveTables, QWidget* parent = nullptr);
    PlayerHistoryWindow(history::PlayerHistory* store, const FlagTable& flags, LiveTables liveTables,
                        QWidget* parent = nullptr)
        : PlayerHistoryWindow(Store([store] { return store; }), flags, std::move(liveTables), parent)
    {
    }
    ~PlayerHistoryWindow() override;

    HistoryRowsModel& resultsModel() const { return *m_results; }
    HistoryRowsModel& namesModel() const { return *m_names; }
    HistoryRowsModel& addressesModel() const { return *m_addresses; }
    HistoryRowsModel& actionsModel() const { return *m_actions; }
    HistoryRowsModel& liveModel() const { return *m_live; }
    SessionTimeline& timeline() const { return *m_timeline; }
    const std::optional<history::PlayerProfile>& shownProfile() const { return m_profile; }
    // The part "Beobachtungsliste", on a tab of its own beside the players.
    WatchListPanel& watchPanel() const { return *m_watchPanel; }
    void showWatchList();
    // "Beobachten" for the shown player: by his GUID where he has one, else by his last name.
    void watchShownPlayer();

    // Puts the text into the search field and searches: how the other windows open it for a player.
    void searchFor(const QString& text);
    // Lists the players the search field's query finds in the history.
    void search();
    // Shows everything about the player of that row of the results.
    void showPlayerAt(int row);
    // The shown player as plain text, and that text on the clipboard.
    QString profileText() const;
    void copyProfile();
    // Removes the shown player's history after the admin agreed.
    void deleteShownPlayer();
    // The query over the current players of every polled server.
    void findOnlineNow();

Q_SIGNALS:
    // A current player was double-clicked: his server and his row in its table.
    void livePlayerChosen(const QString& server, const korvix::MergedPlayer& player);
    // A watch list entry is to be asked for, prefilled so.
    void watchRequested(const korvix::history::WatchEntry& prefilled);
    // The watch list was changed here.
    void watchListChanged();

private:
    void showProfile(std::optional<history::PlayerProfile> profile);
    void showStatus(const QString& text);
    std::optional<history::Query> typedQuery();

    Store m_store;
    HostInfoPainter m_flags;
    LiveTables m_liveTables;
    std::vector<history::LiveMatch> m_liveMatches;
    std::optional<history::PlayerProfile> m_profile;

    QLineEdit* m_searchEdit = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_playerTitle = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_watchButton = nullptr;
    QTabWidget* m_tabs = nullptr;
    WatchListPanel* m_watchPanel = nullptr;
    QTableView* m_resultsView = nullptr;
    QTableView* m_liveView = nullptr;
    QTableView* m_namesView = nullptr;
    QTableView* m_addressesView = nullptr;
    QTableView* m_actionsView = nullptr;
    HistoryRowsModel* m_results = nullptr;
    HistoryRowsModel* m_names = nullptr;
    HistoryRowsModel* m_addresses = nullptr;
    HistoryRowsModel* m_actions = nullptr;
    HistoryRowsModel* m_live = nullptr;
    SessionTimeline* m_timeline = nullptr;
};

} // namespace korvix
