#include "ServerGridModel.h"
#include "storage/TextCase.h"

#include "browser/BrowserFilter.h"
#include "core/ServerList.h"
#include "core/StatusReply.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

using namespace Qt::StringLiterals;

namespace korvix {

ServerGridModel::ServerGridModel(const ServerList& servers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_servers(servers)
{
    refresh();
}

ServerGridModel::Row ServerGridModel::snapshot(const Server& server)
{
    return server.read([](const ServerState& state) {
        const ServerSettings& settings = state.settings;
        const ServerStatus& status = state.status;
        Row row;
        row.online = status.online;
        row.ping = status.ping;
        row.pswrd = status.passwordProtected;
        row.rcon = !settings.rconPassword.empty();
        row.flags[0] = status.online;
        row.flags[1] = status.killcam;
        row.flags[2] = status.punkBuster;
        row.flags[3] = status.friendlyFire;
        row.flags[4] = status.voice;
        row.flags[5] = status.antilag;
        row.name = settings.name;
        row.mapname = status.mapName;
        row.gametype = status.gametype;
        row.mergedPlayers = static_cast<int>(status.players.size());
        row.statusPlayers = static_cast<int>(status.statusPlayers.size());
        row.maxclients = status.maxClients;
        row.ip = settings.ip;
        row.port = settings.port;
        row.countryCode = settings.countryCode;
        row.country = settings.country;
        row.provider = settings.provider;
        row.gameTitle = gameTitleOf(status.codVersion, status.variables);
        return row;
    });
}

ServerGridModel::SortKey ServerGridModel::sortKey(const Row& row, int column)
{
    SortKey key;
    switch (column) {
    case Info:
        // One character per flag, with the online flag first and so the strongest: online with
        // voice gives "100010", which sorts after an offline server's "011111".
        for (const bool flag : row.flags)
            key.text.push_back(flag ? '1' : '0');
        break;
    case Servername:
        key.text = asciiLower(row.name);
        break;
    case Ping:
        key.numeric = true;
        key.number = row.ping;
        break;
    case MapMode:
        key.text = asciiLower(row.mapname);
        break;
    case Players:
        key.numeric = true;
        // The count of the status players, while the cell shows the merged one.
        key.number = row.statusPlayers;
        break;
    case HostPort:
        // Compared as text and without the port: an address starting with 9 comes after one
        // starting with 10, and servers on the same host are equal.
        key.text = asciiLower(row.ip);
        break;
    case Hostinfo:
        key.text = asciiLower(row.countryCode);
        break;
    default:
        break;
    }
    return key;
}

bool ServerGridModel::lessThan(const SortKey& a, const SortKey& b)
{
    if (a.numeric && b.numeric)
        return a.number < b.number;
    // Plain char may be signed, which would put bytes above 127 before the letters; as unsigned
    // they come after.
    return std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

void ServerGridModel::refresh()
{
    std::vector<Row> rows;
    rows.reserve(m_servers.count());
    for (std::size_t i = 0; i < m_servers.count(); ++i)
        rows.push_back(snapshot(*m_servers.at(i)));

    // A different count resets the model, since comparing row by row does not tell which server
    // came or went. With the same count, a changed order simply shows up as changed rows.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // One signal per run of changed rows keeps repaints to what changed.
    std::size_t i = 0;
    while (i < rows.size()) {
        if (rows[i] == m_rows[i]) {
            ++i;
            continue;
        }
        // With rows 2, 3, 4 and 7 changed, this signals 2 to 4 and then 7 alone. The rows are
        // stored before the signal because views may read data() while handling it; i then stands
        // one past the run.
        const std::size_t first = i;
        while (i < rows.size() && !(rows[i] == m_rows[i])) {
            m_rows[i] = std::move(rows[i]);
            ++i;
        }
        Q_EMIT dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(i - 1), ColumnCount - 1));
    }
}

int ServerGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ServerGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ServerGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Info:
            return QString();
        case Servername:
            // A server that never answered has no name yet: its address tells the rows apart.
            if (r.name.empty())
                return QString(fromGameText(r.ip) + u':' + QString::number(r.port));
            return fromGameText(r.name);
        case Ping:
            return QString::number(r.ping);
        case MapMode:
            return fromGameText(r.mapname + ' ' + r.gametype);
        case Players:
            return u"%1/%2"_s.arg(r.mergedPlayers).arg(r.maxclients);
        case HostPort:
            return QString(fromGameText(r.ip) + u':' + QString::number(r.port));
        case Hostinfo:
            return QString(fromGameText(r.country) + u'\n' + fromGameText(r.provider));
        default:
            return {};
        }
    case SortRole: {
        const SortKey key = sortKey(r, index.column());
        if (key.numeric)
            return QVariant::fromValue<qlonglong>(key.number);
        return fromGameText(key.text);
    }
    case OnlineRole:
        return r.online;
    case PingRole:
        return r.ping;
    case JoinPasswordRole:
        return r.pswrd;
    case RconPasswordRole:
        return r.rcon;
    case CountryCodeRole:
        return fromGameText(r.countryCode);
    case CountryRole:
        return fromGameText(r.country);
    case ProviderRole:
        return fromGameText(r.provider);
    case Qt::ToolTipRole:
        return toolTip(index.row());
    default:
        return {};
    }
}

QString ServerGridModel::toolTip(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    const Row& r = m_rows[static_cast<std::size_t>(index)];
    const std::string address = r.ip + ':' + std::to_string(r.port);
    const QString name = fromGameText(visibleName(r.name)).trimmed();
    QString tip = u"<b>%1</b>"_s.arg((name.isEmpty() ? fromGameText(address) : name).toHtmlEscaped());
    if (!name.isEmpty())
        tip += u"<br>"_s + fromGameText(address).toHtmlEscaped();
    if (r.online) {
        tip += u"<br>"_s + fromGameText(r.mapname + ' ' + r.gametype).trimmed().toHtmlEscaped() +
               u"<br>%1/%2"_s.arg(r.mergedPlayers).arg(r.maxclients);
    }
    // Also for a server gone offline: what it was is still worth knowing.
    if (!r.gameTitle.empty())
        tip += u"<br>"_s + own::text("servers.tip.game").arg(fromGameText(r.gameTitle)).toHtmlEscaped();
    if (m_tipPicture) {
        if (const QString picture = m_tipPicture(address); !picture.isEmpty())
            tip += u"<br>"_s + own::text("servers.tip.sparkline").toHtmlEscaped() + u"<br>"_s + picture;
    }
    return tip;
}

QVariant ServerGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Read each time: a language may have replaced them.
    static constexpr runtime::Text kHeadings[] = {
        runtime::Text::ServerInfoHeading,    runtime::Text::ServerNameHeading,    runtime::Text::ServerPingHeading,
        runtime::Text::ServerMapHeading,     runtime::Text::ServerPlayersHeading, runtime::Text::ServerAddressHeading,
        runtime::Text::ServerHostInfoHeading};
    // Checks the count only; the order must be kept in step with Column by hand, as the section
    // number is the array index.
    static_assert(std::size(kHeadings) == ColumnCount);
    return runtime::text(kHeadings[section]);
}

} // namespace korvix
