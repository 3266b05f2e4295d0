// The program's windows on a small screen, at the scale factor this run was started with: every
// window opened from a stored or inherited place off the screen ends on it with every button
// reachable; the pages keep usable sizes when the main window is made small; the last column of the
// grids takes the room left. Also the rule that moves a rectangle into the screen.
#include "QuietPlatform.h"
#include "app/ProgramWindows.h"
#include "ui/automation/AutoMessageWindow.h"
#include "ui/automation/QuickCommandWindow.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/identity/GuidDatabaseWindow.h"
#include "ui/launcher/JoinDialog.h"
#include "ui/main/AddServerDialog.h"
#include "ui/main/AppServices.h"
#include "ui/main/ColourCodesDialog.h"
#include "ui/main/EditServerDialog.h"
#include "ui/main/LayoutFiles.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerListPage.h"
#include "ui/main/ReasonDialog.h"
#include "ui/main/ServerListCommands.h"
#include "ui/main/ServerPasswordDialog.h"
#include "ui/pages/RotationEditorDialog.h"
#include "ui/settings/AboutDialog.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/ScreenFit.h"
#include "ui/widgets/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The screen of this run, in device pixels, and its scale factor.
constexpr QSize kScreenPixels(1366, 768);

qreal scaleOfThisRun()
{
    bool ok = false;
    const qreal scale = qEnvironmentVariable("KORVIX2_TEST_SCALE").toDouble(&ok);
    return ok && scale > 0 ? scale : 2.0;
}

QString describe(const QRect& r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString buttonName(const QAbstractButton* button)
{
    const QString text = button->text().isEmpty() ? button->toolTip() : button->text();
    return u"%1 \"%2\" (%3)"_s.arg(QString::fromLatin1(button->metaObject()->className()), text,
                                   korvix::designName(button));
}

// What keeps a window from being usable on its screen: a frame beyond the available area, a button
// that cannot be brought into view. Buttons in a scroll area are scrolled to first, as the user would.
QStringList unreachableParts(QWidget& window)
{
    QStringList problems;
    const QRect available = korvix::screenOf(window)->availableGeometry();
    if (!available.contains(window.frameGeometry()))
        problems << u"frame %1 outside %2"_s.arg(describe(window.frameGeometry()), describe(available));
    const QRect client(window.mapToGlobal(QPoint(0, 0)), window.size());
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->window() != &window)
            continue;
        QRect shownIn = client;
        for (QWidget* parent = button->parentWidget(); parent && parent != &window; parent = parent->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(parent)) {
                area->ensureWidgetVisible(button, 0, 0);
                const QWidget* viewport = area->viewport();
                shownIn &= QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
            }
        }
        // A button wider than the screen (a long caption) is reachable when as much of it shows as fits.
        const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect shown = rect & shownIn;
        if (shown.size() != rect.size().boundedTo(shownIn.size()) || !available.contains(shown))
            problems << u"%1 at %2, shown part %3"_s.arg(buttonName(button), describe(rect), describe(shownIn));
    }
    return problems;
}

#define NOTHING_UNREACHABLE(problems)                                                                                  \
    do {                                                                                                               \
        const QStringList found = (problems);                                                                          \
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"\n"_s)));                                                    \
    } while (false)

// What stays unreachable once the window has laid itself out: scroll bars come and go in the layout
// passes after a resize.
QStringList unreachableOnceLaidOut(QWidget& window)
{
    QStringList problems;
    (void)QTest::qWaitFor([&] {
        problems = unreachableParts(window);
        return problems.isEmpty();
    });
    return problems;
}

} // namespace

class SmallScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fitIntoArea_data();
    void fitIntoArea();
    void mainWindowFromStoredPlaceEndsOnScreen();
    void everyWindowEndsOnScreenWithItsButtons_data();
    void everyWindowEndsOnScreenWithItsButtons();
    void pagesKeepUsableSizesInASmallWindow();
    void lastColumnsTakeTheRoomLeft();
    void formsWithRoomDoNotScroll();

private:
    void writeFile(const QString& name, const QByteArray& text);
    // Opens a dialog that waits in its own event loop, collects what is unreachable once it shows and
    // closes it.
    QStringList checkModal(QDialog& dialog, const std::function<void()>& open);
    // A place far off the screen and larger than it, as a layout from another screen would give.
    QRect offScreen() const
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        return QRect(available.topLeft() - QPoint(900, 700), available.size() * 3);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void SmallScreenTest::initTestCase()
{
    // Without the screen this run was started for, every check below would pass for the wrong reason.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->devicePixelRatio(), scaleOfThisRun());
    QCOMPARE(screen->geometry().size(), kScreenPixels / scaleOfThisRun());
    korvix::MessageBox::setTestMode(true);
    quietenPlatformMessages();
}

void SmallScreenTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(u"config"_s).toLocal8Bit());
    qputenv("WINEPREFIX", m_dir->filePath(u"wine"_s).toLocal8Bit());
    QVERIFY(QDir().mkpath(m_dir->filePath(u"data"_s)));
    const std::filesystem::path data = m_dir->filePath(u"data"_s).toStdString();
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(data, KORVIX2_SOURCE_DATA_DIR));
}

void SmallScreenTest::cleanup()
{
    m_windows.reset();
    if (m_services)
        m_services->engine->stop();
    m_services.reset();
    m_dir.reset();
}

void SmallScreenTest::writeFile(const QString& name, const QByteArray& text)
{
    QFile file(m_dir->filePath(u"data/"_s + name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

QStringList SmallScreenTest::checkModal(QDialog& dialog, const std::function<void()>& open)
{
    QStringList problems{u"never shown"_s};
    QTimer::singleShot(0, &dialog, [&dialog, &problems] {
        problems = unreachableOnceLaidOut(dialog);
        dialog.reject();
    });
    open();
    return problems;
}

void SmallScreenTest::fitIntoArea_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");

    const QRect area(100, 50, 800, 600);
    QTest::newRow("inside stays") << QRect(200, 100, 300, 200) << area << QRect(200, 100, 300, 200);
    QTest::newRow("filling stays") << area << area << area;
    QTest::newRow("above and left") << QRect(-40, -50, 300, 200) << area << QRect(100, 50, 300, 200);
    QTest::newRow("title bar just above") << QRect(300, 49, 300, 200) << area << QRect(300, 50, 300, 200);
    QTest::newRow("beyond right and bottom") << QRect(700, 500, 300, 200) << area << QRect(600, 450, 300, 200);
    QTest::newRow("on the next screen") << QRect(2000, 100, 300, 200) << area << QRect(600, 100, 300, 200);
    QTest::newRow("wider than the area") << QRect(0, 100, 1000, 200) << area << QRect(100, 100, 800, 200);
    QTest::newRow("larger, below right") << QRect(500, 400, 2000, 1500) << area << area;
    QTest::newRow("larger, above left") << QRect(-900, -700, 2000, 1500) << area << area;
    QTest::newRow("taller, right edge") << QRect(850, -20, 100, 700) << area << QRect(800, 50, 100, 600);
    QTest::newRow("area off the origin") << QRect(0, 0, 300, 200) << QRect(-1366, -200, 1366, 768)
                                         << QRect(-300, 0, 300, 200);
    QTest::newRow("no area") << QRect(-40, -50, 300, 200) << QRect() << QRect(-40, -50, 300, 200);
}

void SmallScreenTest::fitIntoArea()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(korvix::fitIntoArea(frame, area), fitted);
}

void SmallScreenTest::mainWindowFromStoredPlaceEndsOnScreen()
{
    // Stored on a larger screen: a place above and left of this one and a size larger than it.
    const QRect stored = offScreen();
    writeFile(u"config.cfg"_s, "[save]\nwindowpos=1\n[formpos]\nleft=" + QByteArray::number(stored.left()) +
                                   "\ntop=" + QByteArray::number(stored.top()) + "\nmaximized=0\n");
    writeFile(u"objectpos.cfg"_s, "[form1]\nwidth=" + QByteArray::number(stored.width()) +
                                      "\nheight=" + QByteArray::number(stored.height()) + "\n");
    m_services->start();
    m_services->settings.fadeIn = false;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    korvix::MainWindow& main = m_windows->mainWindow();
    korvix::LayoutFiles layout(m_dir->filePath(u"data"_s).toStdString());
    layout.loadObjectPositions(main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    NOTHING_UNREACHABLE(unreachableOnceLaidOut(main));

    korvix::LayoutFiles::restoreMainWindowPosition(main, *m_services);
    NOTHING_UNREACHABLE(unreachableOnceLaidOut(main));
    // The window is as large as the screen lets it be, not shrunk further.
    const QRect available = main.screen()->availableGeometry();
    QCOMPARE(main.frameGeometry().size(), available.size());
}

void SmallScreenTest::everyWindowEndsOnScreenWithItsButtons_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window :
         {"settings", "join", "about", "guids", "colourCodes", "rotationEditor", "browser", "quickCommands", "mapAlias",
          "autoMessages", "addServer", "editServer", "reason", "serverPassword"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

void SmallScreenTest::everyWindowEndsOnScreenWithItsButtons()
{
    QFETCH(QString, window);
    m_services->start();
    m_services->settings.fadeIn = false;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    korvix::ProgramWindows& windows = *m_windows;
    korvix::MainWindow& main = windows.mainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The windows are centred on the main window: one far off the screen hands them its place.
    main.setGeometry(offScreen());

    const auto modal = [this, &windows](QDialog& dialog) {
        dialog.setGeometry(offScreen());
        return checkModal(dialog, [&windows, &dialog] { windows.showModal(dialog); });
    };
    const auto beside = [this, &windows](QWidget& shown) {
        shown.setGeometry(offScreen());
        windows.showWindow(shown);
        return unreachableOnceLaidOut(shown);
    };
    const auto over = [this, &main](QDialog& dialog) {
        dialog.setGeometry(offScreen());
        korvix::showDialogOver(dialog, &main);
        const QStringList problems = unreachableOnceLaidOut(dialog);
        dialog.reject();
        return problems;
    };

    QStringList problems;
    if (window == u"settings")
        problems = modal(windows.settingsWindow());
    else if (window == u"join")
        problems = modal(windows.joinDialog());
    else if (window == u"about")
        problems = modal(windows.aboutWindow());
    else if (window == u"guids")
        problems = beside(windows.guidDatabaseWindow());
    else if (window == u"colourCodes")
        problems = modal(windows.colourCodesWindow());
    else if (window == u"rotationEditor")
        problems = modal(windows.rotationEditor());
    else if (window == u"browser")
        problems = modal(windows.browserWindow());
    else if (window == u"quickCommands")
        problems = modal(windows.quickCommandWindow());
    else if (window == u"mapAlias") {
        korvix::MapAliasDialog& alias = windows.quickCommandWindow().aliasDialog();
        windows.quickCommandWindow().show();
        problems = checkModal(alias, [&alias] { alias.exec(); });
        windows.quickCommandWindow().hide();
    } else if (window == u"autoMessages")
        problems = beside(windows.autoMessageWindow());
    else if (window == u"addServer")
        problems = over(*main.serverList().addDialog());
    else if (window == u"editServer")
        problems = over(*main.serverList().editDialog());
    else if (window == u"reason") {
        korvix::ReasonDialog& reason = main.playerList().reasonDialog();
        reason.setGeometry(offScreen());
        problems = checkModal(reason, [&reason, &main] {
            reason.ask(&main, u"Kick"_s, u"Grund"_s, korvix::ReasonDialog::Picture::Kick);
        });
    } else if (window == u"serverPassword") {
        korvix::ServerPasswordDialog& password = main.serverPasswordDialog();
        password.setGeometry(offScreen());
        problems = checkModal(password, [&password, &main] { password.open(&main); });
    }
    NOTHING_UNREACHABLE(problems);
}

void SmallScreenTest::pagesKeepUsableSizesInASmallWindow()
{
    m_services->start();
    m_services->settings.fadeIn = false;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    korvix::MainWindow& main = m_windows->mainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.resize(200, 150);
    auto* pages = main.findChild<QTabWidget*>(u"serverPages"_s);
    QVERIFY(pages);
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        QWidget* page = pages->widget(index);
        QTRY_VERIFY(page->isVisible());
        QStringList collapsed;
        const auto check = [&collapsed](QWidget* control, const QSize& least) {
            if (!control->isVisible())
                return;
            if (control->width() < least.width() || control->height() < least.height())
                collapsed << u"%1 %2 %3x%4, needs %5x%6"_s
                                 .arg(QString::fromLatin1(control->metaObject()->className()),
                                      korvix::designName(control))
                                 .arg(control->width())
                                 .arg(control->height())
                                 .arg(least.width())
                                 .arg(least.height());
        };
        for (QWidget* control : page->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                qobject_cast<QLineEdit*>(control) || qobject_cast<QGroupBox*>(control))
                check(control, control->minimumSizeHint());
        }
        // Lists, grids and the console show a few lines at least, wherever they sit.
        for (QAbstractScrollArea* list : page->findChildren<QAbstractScrollArea*>()) {
            if ((qobject_cast<QAbstractItemView*>(list) && !qobject_cast<QHeaderView*>(list)) ||
                qobject_cast<QPlainTextEdit*>(list))
                check(list, QSize(60, 4 * list->fontMetrics().height()));
        }
        QVERIFY2(collapsed.isEmpty(), qPrintable(pages->tabText(index) + u": "_s + collapsed.join(u"; "_s)));
    }
}

void SmallScreenTest::lastColumnsTakeTheRoomLeft()
{
    m_services->start();
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    korvix::ProgramWindows& windows = *m_windows;
    QStringList fixed;
    int grids = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const auto check = [&](const QWidget* grid, const QHeaderView* header) {
            if (header->isHidden())
                return;
            ++grids;
            if (!header->stretchLastSection())
                fixed << korvix::designName(window) + u"/"_s + korvix::designName(grid);
        };
        for (const QTableView* grid : window->findChildren<QTableView*>())
            check(grid, grid->horizontalHeader());
        for (const QTreeView* tree : window->findChildren<QTreeView*>())
            check(tree, tree->header());
    }
    QVERIFY(grids >= 6);
    QVERIFY2(fixed.isEmpty(), qPrintable(fixed.join(u", "_s)));

    // And it does so as the window grows.
    korvix::GuidDatabaseWindow& guids = windows.guidDatabaseWindow();
    auto* grid = guids.findChild<QTableView*>();
    QVERIFY(grid && grid->model() && grid->model()->columnCount() > 1);
    guids.show();
    QVERIFY(QTest::qWaitForWindowExposed(&guids));
    const int last = grid->model()->columnCount() - 1;
    const int before = grid->columnWidth(last);
    guids.resize(guids.width() + 100, guids.height());
    QTRY_VERIFY(grid->columnWidth(last) > before);
    QCOMPARE(grid->horizontalHeader()->length(), grid->viewport()->width());
}

void SmallScreenTest::formsWithRoomDoNotScroll()
{
    m_services->start();
    m_services->settings.fadeIn = false;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    korvix::ProgramWindows& windows = *m_windows;
    windows.mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.mainWindow()));
    korvix::SettingsDialog& settings = windows.settingsWindow();
    auto* area = settings.findChild<QScrollArea*>(u"contentScrollArea"_s);
    QVERIFY(area);
    // Where the whole form fits the screen, it opens at its full size, without scroll bars.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QSize needed = settings.sizeHint() + QSize(8, 8);
    if (needed.width() > room.width() || needed.height() > room.height())
        QSKIP("The settings need more room than this screen has");
    bool scrolls = true;
    QTimer::singleShot(0, &settings, [&settings, area, &scrolls] {
        scrolls = !QTest::qWaitFor(
            [area] { return !area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible(); });
        settings.reject();
    });
    windows.showModal(settings);
    QVERIFY(!scrolls);
}

int main(int argc, char** argv)
{
    // The screen, and the scale, exist only from the start of the application on.
    QTemporaryDir screens;
    if (!screens.isValid())
        return 1;
    const QString config = screens.filePath(u"screens.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(u"{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
               "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}"_s.arg(kScreenPixels.width())
                   .arg(kScreenPixels.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", (u"offscreen:configfile="_s + config).toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scaleOfThisRun()));
    QApplication app(argc, argv);
    SmallScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SmallScreenTest.moc"
