#pragma once

#include "core/ServerVariables.h"

#include <QAbstractTableModel>

#include <string>

namespace korvix {

class Server;

// The selected server's variables for the info panel, copied under the server's lock on each refresh.
// Once the server's game is known, a first row names it ("ioquake3 (OpenArena)").
class InfoGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { VariableColumn, ValueColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void refresh(const Server* server);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int gameRows() const { return m_game.empty() ? 0 : 1; }

    ServerVariables m_vars;
    std::string m_game;
};

} // namespace korvix
