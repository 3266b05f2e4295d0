#pragma once

#include "ui/pages/ServerPage.h"

#include <QPoint>
#include <QWidget>

#include <memory>
#include <string>

class QModelIndex;
class QTableView;

namespace korvix {

class MapGridModel;
class MapPictures;
class ServerPageActions;
class Server;

namespace Ui {
class MapsPage;
}

// The page "Mapliste": the maps the selected server has on disk as picture tiles, the running map
// marked, and the map commands. The commands are queued on the selected server like every rcon
// command, so they reach only a server with an rcon password.
class MapsPage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    MapsPage(ServerPageActions& actions, const MapPictures& pictures, QWidget* parent = nullptr);
    ~MapsPage() override;

    QTableView* grid() const;
    MapGridModel* model() const { return m_model; }
    // The column (x) and row (y) of the cell last selected with the mouse or the keyboard; it stays
    // when another server is selected.
    QPoint selectedCell() const { return m_selectedCell; }

    // Sizes the grid, then shows the server's maps: as many 170 pixel columns as the grid's width
    // holds and one row more than the map list fills; no cells without an rcon password. For the
    // selection of a server, the showing of the page and a resize of the lower panel; null keeps the
    // size and empties the cells.
    void refresh(const Server* server);
    // The server's map list and running map in the cells the grid has, for every scheduler tick:
    // the size stays until the next refresh.
    void showStatus(const Server* server);
    // Shown: refresh; every tick: showStatus.
    void showServer(const Server* server, Reason reason) override;

    // Button2, Button3, Button9: "fast_restart", "map_restart", "map_rotate".
    void restartMapFast();
    void reloadMap();
    void rotateMaps();
    // Button4, a double click and Enter: "map NAME" with the selected cell's map; nothing when the
    // cell holds none.
    void loadSelectedMap();

Q_SIGNALS:
    // Button16 "Maprotation-Editor".
    void rotationEditorRequested();

private:
    void queue(const std::string& line);
    void recordSelectedCell(const QModelIndex& current);
    // The grid's current cell follows the selected cell again after the cells changed.
    void restoreCurrentCell();

    std::unique_ptr<Ui::MapsPage> ui;
    ServerPageActions& m_actions;
    MapGridModel* m_model = nullptr;
    QPoint m_selectedCell{0, 0};
    // While the page itself moves the grid's current cell, that is not the user's selection.
    bool m_movingCurrent = false;
};

} // namespace korvix
