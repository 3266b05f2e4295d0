// "Gewählte Map laden" against a simulated server: the polls fill the map grid with the server's
// maps, the worker sends the map command, the server changes its map and the next polls paint that
// map's tile green.
#include "core/Server.h"
#include "ui/widgets/DesignNames.h"
#include "testserver/ServerFarm.h"
#include "testserver/StockContent.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/MapGridDelegate.h"
#include "ui/pages/MapGridModel.h"
#include "ui/pages/MapsPage.h"
#include "ui/widgets/MessageBox.h"

#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

class MapsEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chosenMapIsLoadedAndMarkedRunning();
};

void MapsEndToEndTest::chosenMapIsLoadedAndMarkedRunning()
{
    korvix::MessageBox::setTestMode(true);
    QTemporaryDir dir;
    // Set before the services and the window exist, so that configuration looked up through this
    // variable lands in the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    ts::ServerFarm farm;
    ts::ServerConfig config;
    config.edition = ts::Edition::Cod2;
    // Must equal the password in the ServerSettings below, with which the client signs its
    // commands.
    config.rconPassword = "maps-secret";
    config.mapname = "mp_toujane";
    ts::GameServer& game = farm.addServer(config);
    farm.start();

    korvix::PollTiming timing;
    // Short pauses keep the test quick. They are passed to the constructor of the services, so
    // they have to be set before it.
    timing.cycleSleepMs = 200;
    timing.rotationSleepMs = 200;
    timing.idleSleepMs = 50;
    const std::filesystem::path folder = dir.path().toStdString();
    korvix::AppServices services(korvix::DataFolder(folder, folder), timing);
    services.settings.fadeIn = false;
    korvix::MainWindow form(services);
    form.resize(800, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    // Read after farm.start(), so that it is the port the running server uses.
    settings.port = game.port();
    settings.rconPassword = "maps-secret";
    auto server = std::make_shared<korvix::Server>(settings);
    // The server is added, announced and selected before the engine and the scheduler start, so
    // the first poll already finds it.
    services.data.servers.append(server);
    services.serversChanged();
    form.selectServer(0);
    services.engine->start();
    form.startScheduler(100);

    // The user opens the page once the server's map list is there.
    QTRY_VERIFY_WITH_TIMEOUT(server->read([](const korvix::ServerState& s) { return s.status.mapListLoaded; }), 15000);
    korvix::findDesigned<QTabWidget>(form, u"PageControl1"_s)->setCurrentIndex(1);
    korvix::MapsPage& page = form.mapsPage();
    const korvix::MapGridModel& model = *page.model();
    const auto& stock = ts::stockMaps(ts::Edition::Cod2);
    QVERIFY(model.maps() == stock);
    const int columns = model.columnCount();
    QVERIFY(columns > 0);
    // Integer division plus one: 13 maps in 4 columns give 3 + 1 = 4 rows. 12 maps also give 4,
    // the last of them without maps.
    QCOMPARE(model.rowCount(), static_cast<int>(stock.size()) / columns + 1);

    // The first tile whose map does not run.
    int chosen = 0;
    while (stock[static_cast<std::size_t>(chosen)] == game.mapname())
        ++chosen;
    // Tiles are filled row by row: with 4 columns, map 5 is at row 1, column 1.
    const QModelIndex tile = model.index(chosen / columns, chosen % columns);
    QVERIFY(!tile.data(korvix::MapGridModel::RunningRole).toBool());
    QTableView* grid = page.grid();
    // The click needs a position inside the visible part of the grid, so the tile is scrolled into
    // view first. The click then goes to the viewport, which receives an item view's mouse events.
    grid->scrollTo(tile);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(tile).center());
    // A QPoint holds x before y, so the column comes first, unlike in model.index().
    QCOMPARE(page.selectedCell(), QPoint(tile.column(), tile.row()));
    QTest::mouseClick(korvix::findDesigned<QPushButton>(form, u"Button4"_s), Qt::LeftButton);

    const std::string map = stock[static_cast<std::size_t>(chosen)];
    QTRY_VERIFY_WITH_TIMEOUT(game.mapname() == map, 15000);
    // The wait before this one shows that the command reached the server; this one shows that a
    // later poll brought the new map back into the model.
    QTRY_VERIFY_WITH_TIMEOUT(tile.data(korvix::MapGridModel::RunningRole).toBool(), 15000);
    // The running map is green even as the selected tile.
    const QImage image = grid->viewport()->grab().toImage();
    const QRect rect = grid->visualRect(tile);
    // The pixel just inside the top left corner shows the tile's background, away from its
    // content.
    QCOMPARE(image.pixelColor(rect.left() + 1, rect.top() + 1), korvix::MapGridDelegate::runningColour());

    // Stopped in reverse order of starting, while window and services still exist.
    form.stopScheduler();
    services.engine->stop();
}

QTEST_MAIN(MapsEndToEndTest)
#include "MapsEndToEndTest.moc"
