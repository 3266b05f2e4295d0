#include "MapsPage.h"

#include "core/Server.h"
#include "ui/pages/FeatureNotice.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/pages/MapGridDelegate.h"
#include "ui/pages/MapGridModel.h"
#include "ui/pages/MapGridView.h"
#include "ui/widgets/GridRows.h"
#include "ui_MapsPage.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>

using namespace Qt::StringLiterals;

namespace korvix {

MapsPage::MapsPage(ServerPageActions& actions, const MapPictures& pictures, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MapsPage>())
    , m_actions(actions)
{
    ui->setupUi(this);
    QTableView* grid = ui->mapgrid;
    m_model = new MapGridModel(this);
    grid->setModel(m_model);
    grid->setItemDelegate(new MapGridDelegate(
        pictures, [this] { return m_selectedCell; }, grid));
    pinRowHeight(grid, MapGridDelegate::kTileHeight);
    QHeaderView* columns = grid->horizontalHeader();
    columns->setMinimumSectionSize(MapGridDelegate::kTileWidth);
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setDefaultSectionSize(MapGridDelegate::kTileWidth);
    // A pixel size keeps the names inside their 16 pixel strip on every desktop.
    grid->setFont(gridFont(12));

    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { recordSelectedCell(current); });
    connect(grid, &QAbstractItemView::doubleClicked, this, &MapsPage::loadSelectedMap);
    connect(ui->mapgrid, &MapGridView::mapRequested, this, &MapsPage::loadSelectedMap);
    connect(ui->fastRestartButton, &QPushButton::clicked, this, &MapsPage::restartMapFast);
    connect(ui->mapRestartButton, &QPushButton::clicked, this, &MapsPage::reloadMap);
    connect(ui->loadMapButton, &QPushButton::clicked, this, &MapsPage::loadSelectedMap);
    connect(ui->rotateMapButton, &QPushButton::clicked, this, &MapsPage::rotateMaps);
    connect(ui->rotationEditorButton, &QPushButton::clicked, this, &MapsPage::rotationEditorRequested);
}

// Defined here, where Ui::MapsPage is complete, as the unique_ptr needs to delete it.
MapsPage::~MapsPage() = default;

QTableView* MapsPage::grid() const
{
    return ui->mapgrid;
}

void MapsPage::showServer(const Server* server, Reason reason)
{
    if (reason == Reason::Shown)
        refresh(server);
    else
        showStatus(server);
    // The ioquake3 games restart a map only with map_restart and have no rotation of their own.
    showFeatureReason(lackingReason(server, ServerFeature::FastRestart, "server.lacks.command"), nullptr,
                      {ui->fastRestartButton});
    showFeatureReason(lackingReason(server, ServerFeature::Rotation, "server.lacks.command"), nullptr,
                      {ui->rotateMapButton, ui->rotationEditorButton});
}

void MapsPage::refresh(const Server* server)
{
    if (server) {
        const auto [rcon, maps] = server->read([](const ServerState& s) {
            return std::pair(!s.settings.rconPassword.empty(), static_cast<int>(s.status.mapList.size()));
        });
        int columns = 0;
        int rows = 0;
        // Without an rcon password both counts stay 0 and the grid has no cells.
        if (rcon) {
            // A width of 900 gives 900 / 170 = 5 columns; 12 maps then need 12 / 5 + 1 = 3 rows,
            // and 10 maps also get 3, the last one empty. A viewport narrower than one tile gives
            // 0 columns, which must not reach the division.
            columns = ui->mapgrid->viewport()->width() / MapGridDelegate::kTileWidth;
            // One row more than the maps fill, also when they fill the last row exactly.
            rows = columns > 0 ? maps / columns + 1 : 0;
        }
        // Removing cells can make the view move its current index; the flag keeps that from being
        // taken for a selection.
        m_movingCurrent = true;
        m_model->setGridSize(columns, rows);
        m_movingCurrent = false;
        restoreCurrentCell();
    }
    showStatus(server);
    ui->mapgrid->viewport()->update();
}

void MapsPage::showStatus(const Server* server)
{
    m_model->showStatus(server);
    // A map list that arrives enables the tiles; the chosen one becomes current once it holds a map.
    if (ui->mapgrid->currentIndex() != m_model->index(m_selectedCell.y(), m_selectedCell.x()))
        restoreCurrentCell();
}

void MapsPage::restoreCurrentCell()
{
    const QModelIndex selected = m_model->index(m_selectedCell.y(), m_selectedCell.x());
    m_movingCurrent = true;
    // A chosen cell without a map leaves no current tile, so the arrows start again from the first.
    ui->mapgrid->setCurrentIndex(selected.flags().testFlag(Qt::ItemIsEnabled) ? selected : QModelIndex());
    m_movingCurrent = false;
}

void MapsPage::recordSelectedCell(const QModelIndex& current)
{
    if (m_movingCurrent || !current.isValid())
        return;
    m_selectedCell = QPoint(current.column(), current.row());
    // The tile that lost the selection must change colour too, so the whole viewport is repainted.
    ui->mapgrid->viewport()->update();
}

void MapsPage::queue(const std::string& line)
{
    m_actions.queue(line);
}

void MapsPage::restartMapFast()
{
    queue("fast_restart");
}

void MapsPage::reloadMap()
{
    queue("map_restart");
}

void MapsPage::rotateMaps()
{
    queue("map_rotate");
}

void MapsPage::loadSelectedMap()
{
    // The remembered cell may lie outside the present grid or past the list; mapAt then gives none
    // and nothing is queued.
    if (const auto map = m_model->mapAt(m_selectedCell.x(), m_selectedCell.y()))
        queue("map " + *map);
}

} // namespace korvix
