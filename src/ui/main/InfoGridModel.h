#pragma once

#include "core/Tserverinfo.h"

#include <QAbstractTableModel>

namespace korvix {

class Tserver;

// The selected server's variables for the info panel, copied under the server's lock on each refresh.
class InfoGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { VariableColumn, ValueColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void refresh(const Tserver* server);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Tserverinfo m_vars;
};

} // namespace korvix
