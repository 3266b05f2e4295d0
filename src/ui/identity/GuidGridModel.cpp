#include "GuidGridModel.h"

#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

using namespace Qt::StringLiterals;

namespace korvix {

void GuidGridModel::setRecords(std::vector<GuidRecord> records)
{
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int GuidGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int GuidGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GuidGridModel::data(const QModelIndex& index, int role) const
{
    // Refuses invalid, outdated or child indexes before the row is used to index the vector.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::DisplayRole)
        return {};
    const GuidRecord& record = m_records[static_cast<std::size_t>(index.row())];
    return index.column() == GuidColumn ? QString::number(record.guid) : fromGameText(record.name);
}

QVariant GuidGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == GuidColumn ? u"GUID"_s : own::text("f10.guidgrid.1");
}

} // namespace korvix
