#include "HistoryRowsModel.h"

#include "ui/widgets/OwnTexts.h"

namespace korvix {

HistoryRowsModel::HistoryRowsModel(std::string headingKey, int columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headingKey(std::move(headingKey))
    , m_columns(columns)
{
}

void HistoryRowsModel::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

std::int64_t HistoryRowsModel::idAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[std::size_t(row)].id : 0;
}

int HistoryRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HistoryRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant HistoryRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns)
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    if (role == Qt::DecorationRole && index.column() == 0 && !row.picture.isNull())
        return row.picture;
    return {};
}

QVariant HistoryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return own::text(m_headingKey + "." + std::to_string(section));
}

} // namespace korvix
