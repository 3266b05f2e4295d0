/*
 * Presents a server's variables as a two-column table of name and value. refresh() replaces the
 * copy in m_vars and tells the views; rowCount() and data() then answer from that copy, without
 * going back to the server.
 */
#include "InfoGridModel.h"

#include "core/Server.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QBrush>
#include <QColor>

using namespace Qt::StringLiterals;

namespace korvix {

void InfoGridModel::refresh(const Server* server)
{
    // Stays empty for a null server, which clears the table.
    ServerVariables vars;
    if (server)
        vars = server->read([](const ServerState& s) { return s.status.variables; });
    const bool sameShape = vars.size() == m_vars.size();
    // A reset makes views drop selection and current cell, so it is done only when the row count
    // changes, as from 30 to 31. With equal counts the cells are just reported as changed, even if
    // the names differ.
    if (!sameShape)
        beginResetModel();
    m_vars = std::move(vars);
    if (!sameShape)
        endResetModel();
    else if (!m_vars.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int InfoGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_vars.size());
}

int InfoGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InfoGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& item = m_vars[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return fromGameText(index.column() == VariableColumn ? item.key : item.value);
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
