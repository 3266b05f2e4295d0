#pragma once

#include "core/MergedPlayers.h"
#include "history/WatchMatcher.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvix {

class Server;

// The selected server's merged player table as the player grid shows it. refresh() copies the table
// under the server's lock; the view and every command then read the copy.
class PlayerGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Ping, Score, Guid, AliasName, Ip, Hostinfo, Rate, ColumnCount };

    enum Role {
        PingRole = Qt::UserRole + 1,
        CountryCodeRole,
        CountryRole,
        ProviderRole,
        WatchedRole, // true for a player on the watch list
    };

    explicit PlayerGridModel(QObject* parent = nullptr);

    // Takes the server's table; null empties the grid.
    void refresh(const Server* server);
    const MergedPlayers& players() const { return m_players; }
    bool hasRcon() const { return m_rcon; }

    // The watch list the rows are marked by, as read last; asked at every refresh.
    using WatchMatcherSource = std::function<std::shared_ptr<const history::WatchMatcher>()>;
    void setWatchList(WatchMatcherSource source) { m_watchList = std::move(source); }
    // The entry the player of that row matches.
    std::optional<history::WatchId> watchedAt(int row) const;

    // "[07] Name" with an rcon password (the slot with two digits), otherwise the name.
    static QString nameText(const MergedPlayer& player, bool rcon);
    // The name the GUID database holds, shown only where it differs from the current name.
    static QString aliasText(const MergedPlayer& player);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    MergedPlayers m_players;
    bool m_rcon = false;
    WatchMatcherSource m_watchList;
    std::shared_ptr<const history::WatchMatcher> m_matcher; // of the last refresh
    std::vector<std::optional<history::WatchId>> m_watched; // per row
};

} // namespace korvix
