#include "PlayerGridModel.h"

#include "core/RconReplies.h"

#include "core/Server.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

using namespace Qt::StringLiterals;

namespace korvix {

PlayerGridModel::PlayerGridModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void PlayerGridModel::refresh(const Server* server)
{
    MergedPlayers players;
    bool rcon = false;
    if (server) {
        server->read([&](const ServerState& s) {
            players = s.status.players;
            rcon = !s.settings.rconPassword.empty();
        });
    }
    const int before = static_cast<int>(m_players.size());
    const int after = static_cast<int>(players.size());
    // Rows that stay are only changed, so the view keeps its scroll position and current cell; rows
    // come and go first with the old contents, then every row takes the new ones.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        while (static_cast<int>(m_players.size()) > after)
            m_players.deleteAt(m_players.size() - 1);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int row = before; row < after; ++row)
            m_players.push_back(players[static_cast<std::size_t>(row)]);
        endInsertRows();
    }
    m_players = std::move(players);
    m_rcon = rcon;
    // A few players against hash tables: cheap enough for every tick.
    m_matcher = m_watchList ? m_watchList() : nullptr;
    m_watched.assign(m_players.size(), std::nullopt);
    if (m_matcher) {
        for (std::size_t i = 0; i < m_players.size(); ++i)
            m_watched[i] = m_matcher->match({m_players[i].guid, m_players[i].name, m_players[i].ip});
    }
    if (after > 0)
        Q_EMIT dataChanged(index(0, 0), index(after - 1, ColumnCount - 1));
}

QString PlayerGridModel::nameText(const MergedPlayer& player, bool rcon)
{
    const QString name = fromGameText(player.name);
    if (!rcon)
        return name;
    // No slot yet (the rcon table does not list him): no number that could be taken for one.
    if (!player.hasSlot)
        return u"[--] "_s + name;
    // Slot 7 gives "[07] " and slot 12 gives "[12] " before the name.
    return u'[' + QString::number(player.num).rightJustified(2, u'0') + u"] "_s + name;
}

QString PlayerGridModel::aliasText(const MergedPlayer& player)
{
    return player.guidName != player.name ? fromGameText(player.guidName) : QString();
}

std::optional<history::WatchId> PlayerGridModel::watchedAt(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_watched.size() ? m_watched[static_cast<std::size_t>(row)]
                                                                        : std::nullopt;
}

int PlayerGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent would be a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_players.size());
}

int PlayerGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlayerGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MergedPlayer& p = m_players[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return nameText(p, m_rcon);
        case Ping:
            return QString::number(p.ping);
        case Score:
            return QString::number(p.score);
        case Guid:
            return fromGameText(p.guid);
        case AliasName:
            return aliasText(p);
        case Ip:
            // A bot has no address; the table says "bot" in its place.
            return p.address == kBotAddress ? QString::fromLatin1(kBotAddress) : fromGameText(p.ip);
        case Hostinfo:
            return fromGameText(p.countryName);
        case Rate:
            return QString::number(p.rate);
        default:
            return {};
        }
    case PingRole:
        return p.ping;
    case CountryCodeRole:
        return fromGameText(p.countryCode);
    case CountryRole:
        return fromGameText(p.countryName);
    case ProviderRole:
        // Nobody's provider: the lookup of no address answers "?".
        return p.address == kBotAddress ? QString() : fromGameText(p.provider);
    case WatchedRole:
        return watchedAt(index.row()).has_value();
    case Qt::ToolTipRole:
        if (const auto id = watchedAt(index.row()); id && m_matcher && index.column() == Name) {
            const history::WatchEntry* entry = m_matcher->entry(*id);
            return own::text("watch.marked.tip").arg(entry ? fromGameText(entry->note) : QString());
        }
        return {};
    default:
        return {};
    }
}

QVariant PlayerGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The headings in column order; the rate column's key came last.
    static constexpr runtime::Text kHeadings[] = {
        runtime::Text::PlayerNameHeading,    runtime::Text::PlayerPingHeading,  runtime::Text::PlayerScoreHeading,
        runtime::Text::PlayerGuidHeading,    runtime::Text::PlayerAliasHeading, runtime::Text::PlayerAddressHeading,
        runtime::Text::PlayerHostInfoHeading};
    // kHeadings has seven entries, Name to Hostinfo; the strict bound keeps Rate from reading past
    // its end.
    if (section >= Name && section < Rate)
        return runtime::text(kHeadings[section - Name]);
    if (section == Rate)
        return runtime::text(runtime::Text::PlayerRateHeading);
    return {};
}

} // namespace korvix
