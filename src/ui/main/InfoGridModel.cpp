#include "InfoGridModel.h"

#include "core/Server.h"
#include "core/StatusReply.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QBrush>
#include <QColor>

using namespace Qt::StringLiterals;

namespace korvix {

void InfoGridModel::refresh(const Server* server)
{
    ServerVariables vars;
    std::string game;
    if (server) {
        server->read([&vars, &game](const ServerState& s) {
            vars = s.status.variables;
            game = gameTitleOf(s.status.codVersion, s.status.variables);
        });
    }
    const bool sameShape = vars.size() == m_vars.size() && game.empty() == m_game.empty();
    if (!sameShape)
        beginResetModel();
    m_vars = std::move(vars);
    m_game = std::move(game);
    if (!sameShape)
        endResetModel();
    else if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int InfoGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : gameRows() + static_cast<int>(m_vars.size());
}

int InfoGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InfoGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.row() < gameRows())
            return index.column() == VariableColumn ? own::text("info.game") : fromGameText(m_game);
        const auto& item = m_vars[static_cast<std::size_t>(index.row() - gameRows())];
        return fromGameText(index.column() == VariableColumn ? item.key : item.value);
    }
    if (role == Qt::BackgroundRole)
        return QBrush(QColor(183, 211, 255));
    return {};
}

QVariant InfoGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return runtime::text(section == VariableColumn ? runtime::Text::InfoVariableHeading
                                                   : runtime::Text::InfoValueHeading);
}

} // namespace korvix
