#include "MapGridModel.h"

#include "core/Server.h"
#include "ui/widgets/QtText.h"

#include <algorithm>

namespace korvix {

MapGridModel::MapGridModel(QObject* parent) : QAbstractTableModel(parent)
{
}

// Negative sizes count as 0. Rows and columns are removed before new ones are added, and each
// count changes between its begin and end call, as Qt's model protocol demands.
void MapGridModel::setGridSize(int columns, int rows)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (columns == m_columns && rows == m_rows)
        return;
    // Cells that stay keep their place, so the view keeps its current cell where it still exists.
    if (rows < m_rows) {
        // The range includes both ends: going from 4 rows to 2 removes rows 2 to 3.
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (columns < m_columns) {
        beginRemoveColumns({}, columns, m_columns - 1);
        m_columns = columns;
        endRemoveColumns();
    }
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    }
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    // Another column count numbers every cell anew.
    emitAllChanged();
}

void MapGridModel::showStatus(const Server* server)
{
    // These defaults stand when there is no server, which empties every cell.
    std::vector<std::string> maps;
    std::string running;
    std::string codVersion;
    bool loaded = false;
    if (server) {
        // Everything is copied within one read, so the comparison below works on the page's own
        // data.
        server->read([&](const ServerState& s) {
            maps = s.status.mapList;
            running = s.status.mapName;
            codVersion = s.status.codVersion;
            loaded = s.status.mapListLoaded;
        });
    }
    // Every tick brings the same status most of the time; only a change repaints the tiles.
    if (maps == m_maps && running == m_runningMap && codVersion == m_codVersion && loaded == m_loaded)
        return;
    // All members are replaced before the signal, because views answer it by calling data.
    m_maps = std::move(maps);
    m_runningMap = std::move(running);
    m_codVersion = std::move(codVersion);
    m_loaded = loaded;
    emitAllChanged();
}

void MapGridModel::emitAllChanged()
{
    // An empty grid has no valid corner indexes to report.
    if (m_rows > 0 && m_columns > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

std::optional<std::string> MapGridModel::mapAt(int column, int row) const
{
    if (!m_loaded || column < 0 || row < 0 || column >= m_columns)
        return std::nullopt;
    // With 5 columns, column 2 in row 1 is map 2 + 1 × 5 = 7. The column check above matters:
    // column 5 in row 0 would otherwise pass for the first cell of row 1.
    const auto number =
        static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns);
    if (number >= m_maps.size())
        return std::nullopt;
    return m_maps[number];
}

int MapGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int MapGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant MapGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto map = mapAt(index.column(), index.row());
    // The invalid value is what the delegate tests to leave a tile blank.
    if (!map)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return fromGameText(*map);
    case RunningRole:
        // Compared by name, so a map listed twice is marked in both cells.
        return *map == m_runningMap;
    case CodVersionRole:
        return fromGameText(m_codVersion);
    default:
        return {};
    }
}

Qt::ItemFlags MapGridModel::flags(const QModelIndex& index) const
{
    // A tile without a map takes neither the keyboard nor the mouse: there is nothing to load.
    if (!index.isValid() || !mapAt(index.column(), index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace korvix
