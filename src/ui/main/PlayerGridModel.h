#pragma once

#include "core/MergedPlayers.h"

#include <QAbstractTableModel>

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
    };

    explicit PlayerGridModel(QObject* parent = nullptr);

    // Takes the server's table; null empties the grid.
    void refresh(const Server* server);
    const MergedPlayers& players() const { return m_players; }
    bool hasRcon() const { return m_rcon; }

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
};

} // namespace korvix
