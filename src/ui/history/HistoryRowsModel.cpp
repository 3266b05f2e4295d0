#include "HistoryRowsModel.h"

#include "ui/widgets/GridRows.h"
#include "ui/widgets/OwnTexts.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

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

QTableView* makeHistoryGrid(QWidget* parent, const QString& name, HistoryRowsModel* model)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(false);
    pinRowHeight(grid, 18);
    return grid;
}

QGroupBox* makeTitledGroup(QWidget* parent, const QString& name, std::string_view titleKey, QWidget* content,
                           QLayout* below)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    own::bind(group, own::Role::Title, titleKey);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    if (below)
        layout->addLayout(below);
    return group;
}

} // namespace korvix
