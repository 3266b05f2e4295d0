// Keyboard use across the windows: Tab leaves every grid, the grids that paint their own cells show
// where the keyboard is, F10 opens the menu bar, and every menu entry has an Alt+letter of its own.
#include "app/ProgramWindows.h"
#include "browser/FoundServers.h"
#include "core/MergedPlayers.h"
#include "core/Server.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/MapsPage.h"
#include "ui/updater/UpdaterWindow.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The program's own windows by their design name; the updater runs as a program of its own.
QList<QWidget*> windowsNamed(const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowType() != Qt::Popup && korvix::designName(window) == name)
            found << window;
    }
    return found;
}

// Shows the view where it sits: its tab page current, hidden parents shown.
void reveal(QAbstractItemView& view)
{
    for (QWidget* widget = &view; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget()))
            stack->setCurrentWidget(widget);
        if (widget->isHidden())
            widget->show();
    }
}

// A grid that walked its cells with Tab would keep the focus only when it has cells to walk.
void giveCells(QAbstractItemView& view)
{
    if (view.model() && view.model()->rowCount() > 1 && view.model()->columnCount() > 0)
        return;
    if (auto* table = qobject_cast<QTableWidget*>(&view)) {
        table->setColumnCount(std::max(table->columnCount(), 2));
        table->setRowCount(3);
    } else if (auto* list = qobject_cast<QListWidget*>(&view)) {
        list->addItems({u"a"_s, u"b"_s, u"c"_s});
    } else {
        auto* cells = new QStandardItemModel(3, 3, &view);
        view.setModel(cells);
    }
    view.setCurrentIndex(view.model()->index(0, 0));
}

bool holdsFocus(const QWidget& widget)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == &widget || widget.isAncestorOf(focus));
}

} // namespace

class KeyboardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tabLeavesEveryGrid_data();
    void tabLeavesEveryGrid();
    void serverListKeysStartFromTheSelectedServer_data();
    void serverListKeysStartFromTheSelectedServer();
    void focusFrameOnlyWhileTheGridHasFocus_data();
    void focusFrameOnlyWhileTheGridHasFocus();
    void f10OpensTheFirstMenu();
    void menuEntriesHaveMnemonicsOfTheirOwn();
    void captionsAsDataLoseTheirMnemonic_data();
    void captionsAsDataLoseTheirMnemonic();

private:
    std::shared_ptr<korvix::Server> addServer(int maps);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
    std::unique_ptr<korvix::UpdaterWindow> m_updater;
};

void KeyboardTest::initTestCase()
{
    korvix::MessageBox::setTestMode(true);
}

void KeyboardTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path dir = m_dir->path().toStdString();
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_services->settings.fadeIn = false;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    m_updater = std::make_unique<korvix::UpdaterWindow>(dir, false, [] {});
    korvix::setDesignName(m_updater.get(), u"updater"_s);
    auto& main = m_windows->mainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
}

void KeyboardTest::cleanup()
{
    m_updater.reset();
    m_windows.reset();
    m_services.reset();
    m_dir.reset();
}

std::shared_ptr<korvix::Server> KeyboardTest::addServer(int maps)
{
    korvix::ServerSettings settings;
    settings.ip = "192.0.2.44";
    settings.port = 28960 + static_cast<int>(m_services->data.servers.count());
    settings.rconPassword = "pw";
    auto server = std::make_shared<korvix::Server>(settings);
    server->update([&](korvix::ServerState& s) {
        s.status.online = true;
        s.status.codVersion = "COD2";
        for (int i = 0; i < maps; ++i)
            s.status.mapList.push_back("mp_map" + std::to_string(i));
        s.status.mapListLoaded = true;
        for (int num : {3, 7}) {
            korvix::MergedPlayer player;
            player.num = num;
            player.name = "Player" + std::to_string(num);
            player.guidName = player.name;
            s.status.players.push_back(player);
        }
    });
    m_services->data.servers.append(server);
    m_services->serversChanged();
    m_windows->mainWindow().selectServer(static_cast<int>(m_services->data.servers.count()) - 1);
    return server;
}

void KeyboardTest::tabLeavesEveryGrid_data()
{
    QTest::addColumn<QString>("window");
    // The grids the window has at least; any further one is tested too.
    QTest::addColumn<int>("grids");

    QTest::newRow("main window") << u"TForm1"_s << 7;
    QTest::newRow("settings") << u"TForm5"_s << 1;
    QTest::newRow("GUID database") << u"TForm10"_s << 2;
    QTest::newRow("rotation editor") << u"TForm11"_s << 2;
    QTest::newRow("master server list") << u"TForm12"_s << 1;
    QTest::newRow("quick commands") << u"TForm16"_s << 1;
    QTest::newRow("automatic messages") << u"TForm18"_s << 1;
    QTest::newRow("updater") << u"updater"_s << 1;
}

void KeyboardTest::tabLeavesEveryGrid()
{
    QFETCH(QString, window);
    QFETCH(int, grids);

    addServer(9);
    const QList<QWidget*> found = windowsNamed(window);
    QVERIFY2(!found.isEmpty(), qPrintable(window));
    int tested = 0;
    for (QWidget* top : found) {
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top));
        for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>()) {
            if (view->window() != top)
                continue; // a combo box's list or a window of its own
            const QString name = korvix::designName(view);
            reveal(*view);
            view->setEnabled(true);
            giveCells(*view);
            QTRY_VERIFY2(view->isVisible(), qPrintable(name));
            for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
                view->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY2(holdsFocus(*view), qPrintable(name));
                const QModelIndex current = view->currentIndex();
                QTest::keyClick(QApplication::focusWidget(), key);
                QTRY_VERIFY2(!holdsFocus(*view),
                             qPrintable(name + u" keeps the focus on "_s + QKeySequence(key).toString()));
                QVERIFY2(view->currentIndex() == current, qPrintable(name + u" moved its current cell"_s));
            }
            ++tested;
        }
        top->hide();
    }
    QVERIFY2(tested >= grids, qPrintable(u"%1 grids tested"_s.arg(tested)));
}

void KeyboardTest::serverListKeysStartFromTheSelectedServer_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("afterDown");

    QTest::newRow("the second server") << 1 << 2;
    QTest::newRow("none") << -1 << 0;
}

void KeyboardTest::serverListKeysStartFromTheSelectedServer()
{
    QFETCH(int, selected);
    QFETCH(int, afterDown);

    auto& main = m_windows->mainWindow();
    for (int i = 0; i < 3; ++i)
        addServer(1);
    main.selectServer(selected);
    QCOMPARE(main.selectedIndex(), selected);
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTableView* grid = main.servergrid();
    QCOMPARE(grid->currentIndex().row(), selected);

    // Arriving by Tab keeps the server; the arrows go on from it.
    grid->clearFocus();
    for (int step = 0; step < 20 && !grid->hasFocus(); ++step)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_Tab);
    QVERIFY(grid->hasFocus());
    QCOMPARE(main.selectedIndex(), selected);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(main.selectedIndex(), afterDown);
}

void KeyboardTest::focusFrameOnlyWhileTheGridHasFocus_data()
{
    QTest::addColumn<bool>("browser");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("page");

    QTest::newRow("server list") << false << u"servergrid"_s << -1;
    QTest::newRow("maps") << false << u"mapgrid"_s << 1;
    QTest::newRow("players") << false << u"playergrid"_s << 0;
    QTest::newRow("master server list") << true << u"masterserver"_s << -1;
}

void KeyboardTest::focusFrameOnlyWhileTheGridHasFocus()
{
    QFETCH(bool, browser);
    QFETCH(QString, grid);
    QFETCH(int, page);

    auto& main = m_windows->mainWindow();
    addServer(9);
    if (page >= 0)
        korvix::findDesigned<QTabWidget>(main, u"PageControl1"_s)->setCurrentIndex(page);
    QWidget* window = &main;
    if (browser) {
        korvix::FoundServer found;
        found.ip = "127.0.0.1";
        found.port = "1";
        found.hostname = "Found";
        found.clients = "1";
        found.maxclients = "20";
        m_services->foundServers.replace({found});
        m_windows->browserWindow().applyFilter();
        window = &m_windows->browserWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    auto* view = korvix::findDesigned<QAbstractItemView>(*window, grid);
    QVERIFY(view);
    reveal(*view);
    QTRY_VERIFY(view->isVisible());
    QTRY_VERIFY(view->model()->rowCount() > 0);
    if (!view->currentIndex().isValid())
        view->setCurrentIndex(view->model()->index(0, 1));
    const QModelIndex current = view->currentIndex();
    QVERIFY(current.isValid());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // Black dots along the top edge of the current cell (or row): nothing the rows paint is black there.
    const auto blackOnTopEdge = [&] {
        const QImage image = view->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRect cell = view->visualRect(current);
        int black = 0;
        for (int x = cell.left(); x < cell.right(); ++x) {
            if (image.pixelColor(int(x * ratio), int(cell.top() * ratio)) == QColor(Qt::black))
                ++black;
        }
        return black;
    };
    view->clearFocus();
    QTRY_VERIFY(!view->hasFocus());
    QCOMPARE(blackOnTopEdge(), 0);
    view->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(view->hasFocus());
    QTRY_VERIFY(blackOnTopEdge() > view->visualRect(current).width() / 4);
}

void KeyboardTest::f10OpensTheFirstMenu()
{
    auto& main = m_windows->mainWindow();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QMenu* first = main.menuBar()->actions().first()->menu();
    QVERIFY(first);
    QVERIFY(!first->isVisible());
    QTest::keyClick(&main, Qt::Key_F10);
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(main.menuBar()->activeAction(), main.menuBar()->actions().first());
    QTest::keyClick(first, Qt::Key_Escape);
    QTRY_VERIFY(!first->isVisible());
}

void KeyboardTest::menuEntriesHaveMnemonicsOfTheirOwn()
{
    auto& main = m_windows->mainWindow();
    const QMenuBar* bar = main.menuBar();
    // The menu bar's titles among themselves, then each menu's entries among themselves, the grids'
    // context menus included.
    QList<QList<QAction*>> groups{bar->actions()};
    for (QAction* top : bar->actions()) {
        QVERIFY(top->menu());
        groups << top->menu()->actions();
    }
    const QList<QMenu*> popups{korvix::findDesigned<QMenu>(main, u"PopupMenu1"_s),
                               korvix::findDesigned<QMenu>(main, u"PopupMenu2"_s),
                               korvix::findDesigned<QMenu>(m_windows->browserWindow(), u"PopupMenu1"_s)};
    for (const QMenu* popup : popups) {
        QVERIFY(popup);
        groups << popup->actions();
    }
    for (const QList<QAction*>& group : groups) {
        QSet<QKeySequence> taken;
        for (const QAction* action : group) {
            if (action->isSeparator())
                continue;
            const QString text = action->menu() ? action->menu()->title() : action->text();
            const QKeySequence key = QKeySequence::mnemonic(text);
            QVERIFY2(!key.isEmpty(), qPrintable(text + u" has no mnemonic"_s));
            QVERIFY2(!taken.contains(key), qPrintable(text + u" takes "_s + key.toString() + u" a second time"_s));
            taken.insert(key);
        }
    }
}

void KeyboardTest::captionsAsDataLoseTheirMnemonic_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("data");

    QTest::newRow("plain") << u"  HQ  "_s << u"  HQ  "_s;
    QTest::newRow("marked letter") << u"  &HQ  "_s << u"  HQ  "_s;
    QTest::newRow("marked inside") << u"S&D"_s << u"SD"_s;
    QTest::newRow("doubled ampersand") << u"Tom && Jerry"_s << u"Tom & Jerry"_s;
    QTest::newRow("doubled then marked") << u"&&&a"_s << u"&a"_s;
    QTest::newRow("trailing ampersand") << u"ctf&"_s << u"ctf"_s;
}

void KeyboardTest::captionsAsDataLoseTheirMnemonic()
{
    QFETCH(QString, caption);
    QFETCH(QString, data);
    QCOMPARE(korvix::withoutMnemonic(caption), data);
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
