#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

namespace korvix {

class Server;
class ServerList;

// The server list as the grid shows it. The view never reads a server's live fields: refresh()
// copies them under each server's lock into a snapshot, on every scheduler tick and after every
// change of the list.
class ServerGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Info, Servername, Ping, MapMode, Players, HostPort, Hostinfo, ColumnCount };

    enum Role {
        SortRole = Qt::UserRole + 1, // the raw key the list is sorted by: QString or qlonglong
        OnlineRole,
        PingRole,
        JoinPasswordRole,
        RconPasswordRole,
        CountryCodeRole,
        CountryRole,
        ProviderRole,
    };

    struct Row
    {
        bool online = false;
        int ping = 0;
        bool pswrd = false;
        bool rcon = false;
        bool flags[6] = {}; // online, killcam, punkbuster, friendlyfire, voice, antilag
        std::string name;
        std::string mapname;
        std::string gametype;
        int mergedPlayers = 0;
        int statusPlayers = 0;
        int maxclients = 0;
        std::string ip;
        int port = 0;
        std::string countryCode;
        std::string country;
        std::string provider;
        std::string gameTitle; // "ioquake3 (OpenArena)"; empty while the edition is unknown

        bool operator==(const Row&) const = default;
    };

    // A sort key: numbers compare as integers, texts byte-wise ignoring ASCII letter case.
    struct SortKey
    {
        bool numeric = false;
        long long number = 0;
        std::string text; // ASCII letters in lower case
    };

    explicit ServerGridModel(const ServerList& servers, QObject* parent = nullptr);

    static Row snapshot(const Server& server);
    static SortKey sortKey(const Row& row, int column);
    static bool lessThan(const SortKey& a, const SortKey& b);

    void refresh();
    // The picture below a row's tool tip (HTML), by the server's address "IP:PORT"; empty: none.
    using TipPicture = std::function<QString(const std::string& address)>;
    void setTipPicture(TipPicture picture) { m_tipPicture = std::move(picture); }
    // The tool tip of a row: the server's name, address, map and players, above its picture.
    QString toolTip(int index) const;
    const Row& row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const ServerList& m_servers;
    std::vector<Row> m_rows;
    TipPicture m_tipPicture;
};

} // namespace korvix
