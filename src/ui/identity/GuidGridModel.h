#pragma once

#include "identity/GuidDatabase.h"

#include <QAbstractTableModel>

#include <vector>

namespace korvix {

// The GUID database for the "guidgrid": a copy taken in one locked read, so that the workers' new
// records never shift rows under the view; the window takes a new one when the user asks.
class GuidGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { GuidColumn, NameColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(std::vector<GuidRecord> records);
    const std::vector<GuidRecord>& records() const { return m_records; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<GuidRecord> m_records;
};

} // namespace korvix
