// The page "Mapliste": how the map grid is sized, which lines its commands queue, how the selected
// cell is kept and how the tiles are painted.
#include "core/Server.h"
#include "ui/widgets/DesignNames.h"
#include "storage/DataFolder.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/MapGridDelegate.h"
#include "ui/pages/MapGridModel.h"
#include "ui/pages/MapsPage.h"
#include "ui/widgets/MessageBox.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using korvix::MapGridDelegate;
using korvix::MapGridModel;

namespace {

// Tab index of the maps page within PageControl1. init() opens this page, and
// gridIsSizedOnlyAtARefresh() switches to index 0 and back to it.
constexpr int kMapsPage = 1;

// Makes the taken queue comparable with QCOMPARE, which then checks number, order and text of the
// lines in one step.
QStringList toList(const std::deque<std::string>& lines)
{
    QStringList list;
    for (const auto& line : lines)
        list << QString::fromStdString(line);
    return list;
}

// The number in a name is its position in the list, starting at 0: mapNames(9) gives mp_map0 to
// mp_map8. With four columns the cell at column c, row r therefore holds map r * 4 + c, which is
// how the expected names in the tests are worked out.
std::vector<std::string> mapNames(int count, const std::string& prefix = "mp_map")
{
    std::vector<std::string> maps;
    for (int i = 0; i < count; ++i)
        maps.push_back(prefix + std::to_string(i));
    return maps;
}

// How a test picks a cell.
enum class Pick { Click, Keys, DoubleClick };

} // namespace

class MapsPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void gridSizeFollowsWidthAndMapCount_data();
    void gridSizeFollowsWidthAndMapCount();
    void gridFollowsTheLowerPanelsWidth();
    void gridIsSizedOnlyAtARefresh();
    void commandsQueueExactlyTheirLines_data();
    void commandsQueueExactlyTheirLines();
    void selectedCellStaysWithAnotherServer();
    void tilesArePaintedByState();
    void tilesShowTheirMapsPicture();
    void rotationEditorIsRequested();
    void arrowsMoveAmongTheMapTiles_data();
    void arrowsMoveAmongTheMapTiles();
    void arrowsStartFromTheChosenTileOnceTheMapsArrive();
    void enterLoadsTheChosenMap_data();
    void enterLoadsTheChosenMap();
    void tabPassesTheGridWithoutChoosing_data();
    void tabPassesTheGridWithoutChoosing();

private:
    // An empty password gives a server whose grid has no cells. `loaded` false means the map list
    // counts as not yet fetched, even if `maps` has entries.
    std::shared_ptr<korvix::Server> addServer(const std::string& password, const std::vector<std::string>& maps,
                                              const std::string& running = {}, bool loaded = true);
    // These three go through m_form, so they may be used only between init() and cleanup().
    korvix::MapsPage& page() const { return m_form->mapsPage(); }
    QTableView* grid() const { return page().grid(); }
    MapGridModel* model() const { return page().model(); }
    // Widens or narrows the window until the map grid's viewport is `width` pixels wide.
    void resizeWindowForGridWidth(int width);
    // Gives the grid a fixed width with a viewport `width` pixels wide, whatever the page's buttons need.
    void fixGridWidth(int width);
    // Takes the column first, the reverse of QAbstractItemModel::index(row, column).
    void pickCell(int column, int row, Pick how);
    // Gives an invalid colour if the two sampled pixels differ.
    QColor borderColour(const QImage& image, int column, int row) const;
    void pressButton(const char* name);

    // Declared in the order of dependence: the services work on the folder and the window works on
    // the services.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::MainWindow> m_form;
};

void MapsPageTest::initTestCase()
{
    korvix::MessageBox::setTestMode(true);
}

// Qt Test calls this before each test function and again for each data row, so no selection,
// server or size carries over from one case to the next.
void MapsPageTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Has to be set before the services and the window are built, so that a lookup of the
    // configuration directory lands in the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path dir = m_dir->path().toStdString();
    // Both folders are the same empty temporary one, so no shipped file takes part;
    // tilesShowTheirMapsPicture() relies on this when it writes its own pictures.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_services->settings.fadeIn = false;
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    // Watches the model for the whole test and turns inconsistent signals or indexes into a test
    // failure. The window is its parent, so it goes away with m_form.
    new QAbstractItemModelTester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_form.get());
    m_form->show();
    // The resizing below measures the viewport, which has its real size only once the window is
    // laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    korvix::findDesigned<QTabWidget>(*m_form, u"PageControl1"_s)->setCurrentIndex(kMapsPage);
    // Tall enough for two rows of tiles whatever the style makes of the rest of the window.
    m_form->resize(m_form->width(), m_form->height() + 120);
    // Four tiles of 170 pixels take 680, and the 109 left over are too few for a fifth. Tests that
    // set no width of their own count on these four columns.
    resizeWindowForGridWidth(789);
}

void MapsPageTest::cleanup()
{
    // The window goes first because it was built on the services, and the folder goes last because
    // the services work on it.
    m_form.reset();
    m_services.reset();
    m_dir.reset();
}

std::shared_ptr<korvix::Server> MapsPageTest::addServer(const std::string& password,
                                                        const std::vector<std::string>& maps,
                                                        const std::string& running, bool loaded)
{
    korvix::ServerSettings settings;
    // An address from the block reserved for documentation, so it stands for no real host.
    settings.ip = "192.0.2.9";
    // Counts up with the servers already in the list, 28960 for the first and 28961 for the
    // second, so that servers in one test differ.
    settings.port = 28960 + static_cast<int>(m_services->data.servers.count());
    settings.rconPassword = password;
    auto server = std::make_shared<korvix::Server>(settings);
    // The state is complete before the server joins the list, so the first refresh after selecting
    // it already sees the maps.
    server->update([&](korvix::ServerState& s) {
        s.status.online = true;
        s.status.codVersion = "COD2";
        s.status.mapName = running;
        s.status.mapList = maps;
        s.status.mapListLoaded = loaded;
    });
    m_services->data.servers.append(server);
    // The list change is announced before the new last entry is selected. Selecting also brings
    // the page up to date: callers check the grid directly after this returns.
    m_services->serversChanged();
    m_form->selectServer(static_cast<int>(m_services->data.servers.count()) - 1);
    return server;
}

void MapsPageTest::resizeWindowForGridWidth(int width)
{
    QWidget* viewport = grid()->viewport();
    // Adds the missing pixels to the window: with a viewport of 780 and a wanted width of 789 the
    // window grows by 9. Layout and scroll bars may change the difference, so it is measured again
    // for up to five rounds.
    for (int attempt = 0; attempt < 5 && viewport->width() != width; ++attempt)
        m_form->resize(m_form->width() + width - viewport->width(), m_form->height());
    QTRY_COMPARE(viewport->width(), width);
}

void MapsPageTest::fixGridWidth(int width)
{
    QWidget* viewport = grid()->viewport();
    // Resizes the grid itself and not the window. The difference accounts for whatever frame and
    // scroll bar take from the grid's width.
    for (int attempt = 0; attempt < 5 && viewport->width() != width; ++attempt)
        grid()->setFixedWidth(grid()->width() + width - viewport->width());
    QTRY_COMPARE(viewport->width(), width);
}

void MapsPageTest::pickCell(int column, int row, Pick how)
{
    const QModelIndex cell = model()->index(row, column);
    QVERIFY(cell.isValid());
    // A tile without a map cannot be chosen: the choice stays where it was.
    const QPoint expected = model()->mapAt(column, row) ? QPoint(column, row) : page().selectedCell();
    grid()->scrollTo(cell);
    const QPoint at = grid()->visualRect(cell).center();
    switch (how) {
    case Pick::Click:
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
        break;
    case Pick::DoubleClick:
        // A double click comes after the press of its first click, as on a real desktop.
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
        break;
    case Pick::Keys:
        grid()->setFocus();
        for (int c = page().selectedCell().x(); c < column; ++c)
            QTest::keyClick(grid(), Qt::Key_Right);
        for (int r = page().selectedCell().y(); r < row; ++r)
            QTest::keyClick(grid(), Qt::Key_Down);
        break;
    }
    QCOMPARE(page().selectedCell(), expected);
}

QColor MapsPageTest::borderColour(const QImage& image, int column, int row) const
{
    // Inside the tile, in the two pixels around the picture: neither picture nor name reach there.
    const QRect tile = grid()->visualRect(model()->index(row, column));
    const QColor topLeft = image.pixelColor(tile.left() + 1, tile.top() + 1);
    const QColor rightEdge = image.pixelColor(tile.left() + MapGridDelegate::kTileWidth - 1, tile.top() + 60);
    // Two points on different sides must agree before the colour counts as the border's. The
    // invalid QColor returned otherwise equals none of the delegate's colours, so the caller's
    // comparison fails.
    return topLeft == rightEdge ? topLeft : QColor();
}

void MapsPageTest::pressButton(const char* name)
{
    auto* button = korvix::findDesigned<QPushButton>(*m_form, QString::fromLatin1(name));
    // Fails with the button's design name and returns before the click if the window has no such
    // button.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The rows follow two formulas: columns = width / 170 and rows = maps / columns + 1, both with
// whole-number division. 789 pixels and 9 maps give 4 columns and 9 / 4 + 1 = 3 rows; 340 pixels
// and 5 maps give 2 columns and 5 / 2 + 1 = 3 rows.
void MapsPageTest::gridSizeFollowsWidthAndMapCount_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("maps");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    QTest::newRow("789 pixels, 9 maps") << 789 << 9 << u"pw"_s << 4 << 3;
    QTest::newRow("8 maps fill two rows, a third stays empty") << 789 << 8 << u"pw"_s << 4 << 3;
    // 0 / 4 + 1 leaves one row of empty cells, so a server without maps still shows a grid.
    QTest::newRow("no map list yet") << 789 << 0 << u"pw"_s << 4 << 1;
    QTest::newRow("exactly two tiles wide") << 340 << 5 << u"pw"_s << 2 << 3;
    // One pixel short of a tile gives no column, and then no row either.
    QTest::newRow("narrower than a tile") << 169 << 5 << u"pw"_s << 0 << 0;
    QTest::newRow("no rcon password") << 789 << 9 << QString() << 0 << 0;
}

void MapsPageTest::gridSizeFollowsWidthAndMapCount()
{
    QFETCH(int, width);
    QFETCH(int, maps);
    QFETCH(QString, password);
    QFETCH(int, columns);
    QFETCH(int, rows);

    // The width must stand before the server is added, because the grid takes its size from the
    // refresh that adding the server causes.
    fixGridWidth(width);
    addServer(password.toStdString(), mapNames(maps));
    QCOMPARE(model()->columnCount(), columns);
    QCOMPARE(model()->rowCount(), rows);
    // Tile size is fixed at 170 by 120 whatever the width. With 0 columns and 0 rows the loops
    // have nothing to check.
    for (int column = 0; column < columns; ++column)
        QCOMPARE(grid()->columnWidth(column), 170);
    for (int row = 0; row < rows; ++row)
        QCOMPARE(grid()->rowHeight(row), 120);
}

void MapsPageTest::gridFollowsTheLowerPanelsWidth()
{
    addServer("pw", mapNames(9));
    resizeWindowForGridWidth(789);
    QCOMPARE(model()->columnCount(), 4);
    // 959 / 170 gives 5 columns, and 9 maps then need 9 / 5 + 1 = 2 rows. Going back to 789
    // afterwards checks that the grid also shrinks.
    resizeWindowForGridWidth(789 + 170);
    QCOMPARE(model()->columnCount(), 5);
    QCOMPARE(model()->rowCount(), 2);
    resizeWindowForGridWidth(789);
    QCOMPARE(model()->columnCount(), 4);
    QCOMPARE(model()->rowCount(), 3);
}

void MapsPageTest::gridIsSizedOnlyAtARefresh()
{
    // Without maps the grid gets 0 / 4 + 1 = 1 row, and its cells give an invalid QVariant, not an
    // empty string.
    auto server = addServer("pw", {}, {}, false);
    QCOMPARE(model()->columnCount(), 4);
    QCOMPARE(model()->rowCount(), 1);
    QCOMPARE(model()->index(0, 0).data(), QVariant());

    // The map list arrives with a poll: the tick draws it into the cells there are.
    server->update([](korvix::ServerState& s) {
        // Nine maps would need three rows, but the tick keeps the single one, so the last cell
        // shows mp_map3 and the later maps have no cell yet.
        s.status.mapList = mapNames(9);
        s.status.mapListLoaded = true;
    });
    m_form->refreshViews();
    QCOMPARE(model()->rowCount(), 1);
    QCOMPARE(model()->index(0, 3).data().toString(), u"mp_map3"_s);

    // A wider window while another page is shown: the maps page follows when it is shown again.
    auto* pages = korvix::findDesigned<QTabWidget>(*m_form, u"PageControl1"_s);
    pages->setCurrentIndex(0);
    m_form->resize(m_form->width() + 170, m_form->height());
    QCOMPARE(model()->columnCount(), 4);
    pages->setCurrentIndex(kMapsPage);
    QCOMPARE(model()->columnCount(), 5);
    QCOMPARE(model()->rowCount(), 2);
    // Five columns put the last map at row 1, column 3 (1 * 5 + 3 = 8); the cell beside it would
    // be number 9 and is empty.
    QCOMPARE(model()->index(1, 3).data().toString(), u"mp_map8"_s);
    QCOMPARE(model()->index(1, 4).data(), QVariant());
}

void MapsPageTest::commandsQueueExactlyTheirLines_data()
{
    QTest::addColumn<QString>("button"); // empty: a double click on the cell
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("expected");

    const int click = static_cast<int>(Pick::Click);
    const int keys = static_cast<int>(Pick::Keys);
    const int doubleClick = static_cast<int>(Pick::DoubleClick);
    const QString pw = u"pw"_s;
    QTest::newRow("fast restart") << u"Button2"_s << QPoint(1, 0) << click << pw << true
                                  << QStringList{u"fast_restart"_s};
    QTest::newRow("map restart") << u"Button3"_s << QPoint(1, 0) << click << pw << true
                                 << QStringList{u"map_restart"_s};
    QTest::newRow("rotate") << u"Button9"_s << QPoint(1, 0) << click << pw << true << QStringList{u"map_rotate"_s};
    QTest::newRow("load the clicked map")
        << u"Button4"_s << QPoint(1, 1) << click << pw << true << QStringList{u"map mp_map5"_s};
    QTest::newRow("load the map chosen with the keys")
        << u"Button4"_s << QPoint(2, 1) << keys << pw << true << QStringList{u"map mp_map6"_s};
    QTest::newRow("double click loads") << QString() << QPoint(3, 0) << doubleClick << pw << true
                                        << QStringList{u"map mp_map3"_s};
    QTest::newRow("a click past the last map keeps the first map")
        << u"Button4"_s << QPoint(1, 2) << click << pw << true << QStringList{u"map mp_map0"_s};
    QTest::newRow("double click past the last map")
        << QString() << QPoint(3, 2) << doubleClick << pw << true << QStringList{};
    QTest::newRow("map list not loaded") << u"Button4"_s << QPoint(0, 0) << click << pw << false << QStringList{};
}

void MapsPageTest::commandsQueueExactlyTheirLines()
{
    QFETCH(QString, button);
    QFETCH(QPoint, cell);
    QFETCH(int, pick);
    QFETCH(QString, password);
    QFETCH(bool, loaded);
    QFETCH(QStringList, expected);

    auto server = addServer(password.toStdString(), mapNames(9), "mp_map0", loaded);
    QCOMPARE(model()->columnCount(), 4);
    pickCell(cell.x(), cell.y(), static_cast<Pick>(pick));
    // For an empty name the double click in pickCell() has already done the work.
    if (!button.isEmpty())
        pressButton(button.toLatin1().constData());
    // Compares the whole queue, so a line queued twice or by the mere selection of the cell fails
    // as well.
    QCOMPARE(toList(server->takeCommands()), expected);
}

void MapsPageTest::selectedCellStaysWithAnotherServer()
{
    auto first = addServer("pw", mapNames(9, "mp_first"));
    pickCell(2, 1, Pick::Click);
    auto second = addServer("pw", mapNames(12, "mp_second"));
    // The selection is a position and not a map: (2, 1) is number 1 * 4 + 2 = 6 on both servers,
    // so the same cell now loads mp_second6.
    QCOMPARE(page().selectedCell(), QPoint(2, 1));
    QCOMPARE(grid()->currentIndex(), model()->index(1, 2));
    pressButton("Button4");
    QCOMPARE(toList(second->takeCommands()), QStringList{u"map mp_second6"_s});
    QVERIFY(first->takeCommands().empty());

    // A server without rcon password has no cells; the selected cell waits for the next one.
    auto third = addServer("", mapNames(3));
    QCOMPARE(model()->columnCount(), 0);
    pressButton("Button4");
    QVERIFY(third->takeCommands().empty());
    // Index 0 is the first server added. Its grid has cells again and the remembered position
    // applies to it.
    m_form->selectServer(0);
    QCOMPARE(page().selectedCell(), QPoint(2, 1));
    pressButton("Button4");
    QCOMPARE(toList(first->takeCommands()), QStringList{u"map mp_first6"_s});
}

void MapsPageTest::tilesArePaintedByState()
{
    auto server = addServer("pw", mapNames(5), "mp_map1");
    pickCell(1, 0, Pick::Click);
    QImage image = grid()->viewport()->grab().toImage();
    QCOMPARE(borderColour(image, 1, 0), MapGridDelegate::runningColour());
    QCOMPARE(borderColour(image, 0, 0), MapGridDelegate::tileColour());
    QCOMPARE(borderColour(image, 2, 1), MapGridDelegate::tileColour());

    pickCell(2, 0, Pick::Click);
    image = grid()->viewport()->grab().toImage();
    QCOMPARE(borderColour(image, 2, 0), MapGridDelegate::selectedColour());
    QCOMPARE(borderColour(image, 1, 0), MapGridDelegate::runningColour());

    // A click past the last map leaves the orange where it was.
    pickCell(3, 1, Pick::Click);
    image = grid()->viewport()->grab().toImage();
    QCOMPARE(borderColour(image, 3, 1), MapGridDelegate::tileColour());
    QCOMPARE(borderColour(image, 2, 0), MapGridDelegate::selectedColour());

    // The server changes its map: the next tick paints the new one green.
    server->update([](korvix::ServerState& s) { s.status.mapName = "mp_map4"; });
    m_form->refreshViews();
    image = grid()->viewport()->grab().toImage();
    QCOMPARE(borderColour(image, 0, 1), MapGridDelegate::runningColour());
    QCOMPARE(borderColour(image, 1, 0), MapGridDelegate::tileColour());

    QCOMPARE(MapGridDelegate::selectedColour(), QColor(254, 189, 54));
    QCOMPARE(MapGridDelegate::tileColour(), QColor(183, 211, 255));
    QCOMPARE(MapGridDelegate::runningColour(), QColor(167, 254, 202));
}

void MapsPageTest::tilesShowTheirMapsPicture()
{
    const QString folder = m_dir->path() + u"/mappic"_s;
    QVERIFY(QDir().mkpath(folder));
    QImage own(300, 200, QImage::Format_RGB32);
    own.fill(QColor(200, 0, 200));
    // The name is built from the edition that addServer() sets, an underscore and the map name.
    // The second map gets no file of its own and must fall back to nomap.jpg.
    QVERIFY(own.save(folder + u"/COD2_mp_map0.jpg"_s, "JPG"));
    QImage nomap(300, 200, QImage::Format_RGB32);
    nomap.fill(QColor(0, 120, 120));
    QVERIFY(nomap.save(folder + u"/nomap.jpg"_s, "JPG"));
    // The pictures are read after both files are written and before the server with the maps is
    // shown.
    m_services->mapPictures.load(m_services->data.folder());

    addServer("pw", mapNames(2));
    const QImage image = grid()->viewport()->grab().toImage();
    const auto pictureCentre = [&](int column) {
        const QRect tile = grid()->visualRect(model()->index(0, column));
        // Skips the two border pixels and then goes 83 right and 51 down into the picture.
        return image.pixelColor(tile.left() + 2 + 83, tile.top() + 2 + 51);
    };
    // JPEG is lossy, so a channel may be off by up to 15. The two fill colours lie much further
    // apart and cannot be mistaken for each other.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
               std::abs(a.blue() - b.blue()) < 16;
    };
    QVERIFY2(near(pictureCentre(0), QColor(200, 0, 200)), qPrintable(pictureCentre(0).name()));
    QVERIFY2(near(pictureCentre(1), QColor(0, 120, 120)), qPrintable(pictureCentre(1).name()));
    // An empty cell shows no picture.
    QCOMPARE(pictureCentre(2), MapGridDelegate::tileColour());
}

void MapsPageTest::rotationEditorIsRequested()
{
    addServer("pw", mapNames(3));
    // The spy must be connected before the press, since it records signals from then on. The count
    // of one also rules out a doubled connection.
    QSignalSpy requests(m_form.get(), &korvix::MainWindow::rotationEditorRequested);
    pressButton("Button16");
    QCOMPARE(requests.count(), 1);
}

void MapsPageTest::arrowsMoveAmongTheMapTiles_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QPoint>("to");

    // Nine maps in four columns: the third row holds one map and three empty tiles.
    QTest::newRow("right to the next map") << QPoint(1, 1) << int(Qt::Key_Right) << QPoint(2, 1);
    QTest::newRow("down onto the last map") << QPoint(0, 1) << int(Qt::Key_Down) << QPoint(0, 2);
    QTest::newRow("right past the last map stays") << QPoint(0, 2) << int(Qt::Key_Right) << QPoint(0, 2);
    QTest::newRow("down onto an empty tile stays") << QPoint(3, 1) << int(Qt::Key_Down) << QPoint(3, 1);
    QTest::newRow("up from the last map") << QPoint(0, 2) << int(Qt::Key_Up) << QPoint(0, 1);
    QTest::newRow("left at the edge stays") << QPoint(0, 1) << int(Qt::Key_Left) << QPoint(0, 1);
}

void MapsPageTest::arrowsMoveAmongTheMapTiles()
{
    QFETCH(QPoint, from);
    QFETCH(int, key);
    QFETCH(QPoint, to);

    addServer("pw", mapNames(9));
    QCOMPARE(model()->rowCount(), 3);
    pickCell(from.x(), from.y(), Pick::Click);
    QTest::keyClick(grid(), static_cast<Qt::Key>(key));
    QCOMPARE(page().selectedCell(), to);
    QCOMPARE(grid()->currentIndex(), model()->index(to.y(), to.x()));
    // Repeating the key never ends on a tile without a map.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(grid(), static_cast<Qt::Key>(key));
    QVERIFY(model()->mapAt(page().selectedCell().x(), page().selectedCell().y()));
}

void MapsPageTest::arrowsStartFromTheChosenTileOnceTheMapsArrive()
{
    auto server = addServer("pw", {}, {}, false);
    QCOMPARE(page().selectedCell(), QPoint(0, 0));
    // The map list comes with a poll, after the page was shown with empty tiles.
    server->update([](korvix::ServerState& s) {
        s.status.mapList = mapNames(9);
        s.status.mapListLoaded = true;
    });
    m_form->refreshViews();
    QTest::keyClick(grid(), Qt::Key_Right);
    QCOMPARE(page().selectedCell(), QPoint(1, 0));
}

void MapsPageTest::enterLoadsTheChosenMap_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("maps");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 9 << QStringList{u"map mp_map6"_s};
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 9
                                  << QStringList{u"map mp_map6"_s};
    // The tile chosen on another server is empty here: nothing to load.
    QTest::newRow("chosen tile without a map") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 3 << QStringList{};
}

void MapsPageTest::enterLoadsTheChosenMap()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, maps);
    QFETCH(QStringList, expected);

    auto first = addServer("pw", mapNames(9));
    pickCell(2, 1, Pick::Keys);
    auto server = first;
    if (maps != 9)
        server = addServer("pw", mapNames(maps, "mp_other"));
    QTest::keyClick(grid(), static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(toList(server->takeCommands()), expected);
    QCOMPARE(page().selectedCell(), QPoint(2, 1));
}

void MapsPageTest::tabPassesTheGridWithoutChoosing_data()
{
    QTest::addColumn<int>("maps");
    QTest::addColumn<QPoint>("chosen");

    QTest::newRow("a map chosen") << 9 << QPoint(2, 1);
    // Chosen on another server, empty here: arriving focus must not pick the first map instead.
    QTest::newRow("chosen tile without a map") << 3 << QPoint(2, 1);
}

void MapsPageTest::tabPassesTheGridWithoutChoosing()
{
    QFETCH(int, maps);
    QFETCH(QPoint, chosen);

    addServer("pw", mapNames(9));
    pickCell(chosen.x(), chosen.y(), Pick::Click);
    auto server = maps == 9 ? m_services->data.servers.at(0) : addServer("pw", mapNames(maps, "mp_other"));
    QVERIFY(server);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    auto* firstButton = korvix::findDesigned<QPushButton>(*m_form, u"Button2"_s);
    QVERIFY(firstButton);

    // Into the grid backwards from the first button, then on through it both ways.
    firstButton->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(firstButton->hasFocus());
    QTest::keyClick(firstButton, Qt::Key_Backtab);
    QTRY_VERIFY(grid()->hasFocus());
    QCOMPARE(page().selectedCell(), chosen);
    QTest::keyClick(grid(), Qt::Key_Tab);
    QTRY_VERIFY(firstButton->hasFocus());
    QCOMPARE(page().selectedCell(), chosen);
    QTest::keyClick(firstButton, Qt::Key_Backtab);
    QTRY_VERIFY(grid()->hasFocus());
    QTest::keyClick(grid(), Qt::Key_Backtab);
    QTRY_VERIFY(!grid()->hasFocus());
    QCOMPARE(page().selectedCell(), chosen);
    QVERIFY(server->takeCommands().empty());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MapsPageTest)
#include "MapsPageTest.moc"
