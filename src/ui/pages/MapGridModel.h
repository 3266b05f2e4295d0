#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <vector>

namespace korvix {

class Server;

// The selected server's maps as the map grid shows them: cells numbered row by row, the cell in
// column c and row r standing for map c + r × columnCount of the server's listing. The grid's size
// is set apart from its contents, because the page sizes the grid only at a refresh while new map
// lists and map changes arrive with every poll.
class MapGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        // true for the cell of the map the server runs right now.
        RunningRole = Qt::UserRole + 1,
        // The server's edition ("COD1", "COD1UO", "COD2"), the first part of a picture's key.
        CodVersionRole,
    };

    explicit MapGridModel(QObject* parent = nullptr);

    void setGridSize(int columns, int rows);
    // Copies the server's map list, edition and running map; null empties the cells.
    void showStatus(const Server* server);

    // The map of a cell: none when the map list has not arrived, the cell lies outside the grid or
    // its number is past the end of the list.
    std::optional<std::string> mapAt(int column, int row) const;
    const std::vector<std::string>& maps() const { return m_maps; }
    bool mapListLoaded() const { return m_loaded; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only the tiles that hold a map are enabled.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void emitAllChanged();

    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::string> m_maps;
    std::string m_runningMap;
    std::string m_codVersion;
    bool m_loaded = false;
};

} // namespace korvix
