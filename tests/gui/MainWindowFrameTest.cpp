#include "storage/DataFolder.h"
#include "ui/widgets/DesignNames.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both picture helpers convert to the same format, so that comparing two images compares pixels
// and does not fail on a format difference. Sizes must agree too: an icon size smaller than the
// picture would scale it down and the comparison would fail.
QImage pictureOf(const QToolButton* button)
{
    return button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A path that cannot be loaded gives a null image, which stays null through the conversion.
// infoPanelToggle() checks for that before it compares anything.
QImage resourcePicture(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Reads the titles from the model, not from the header view, in model column order. A view without
// a model gives an empty list, so the comparison in gridHeaders() fails and returns before the
// model is used there.
QStringList headerTitles(const QTableView* view)
{
    QStringList titles;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

} // namespace

// QtTest calls init() and cleanup() around each test function and around each data row, so no test
// sees a window that another has changed. With 8 tab rows, 4 menu rows, 2 grid rows and 5 plain
// tests, a full run builds 19 windows.
class MainWindowFrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void windowFrame();
    void tabPages_data();
    void tabPages();
    void mainMenu_data();
    void mainMenu();
    void gridHeaders_data();
    void gridHeaders();
    void consoleAndPlayerPage();
    void busyIndicator();
    void infoPanelToggle();
    void beendenClosesWindow();

private:
    // Searches below m_form, so it can be used only between init() and cleanup(). T has to fit the
    // widget's class, as the result is used as a T without a further cast.
    template <typename T>
    T* widget(const QString& name) const
    {
        return korvix::findDesigned<T>(*m_form, name);
    }

    // Members are destroyed in reverse order of declaration. Keep each one below what it is built
    // from: the services use the folder's path and the window takes a reference to the services.
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::MainWindow> m_form;
};

void MainWindowFrameTest::init()
{
    m_dataDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataDir->isValid());
    // The same empty folder is passed as the user's data folder and as the shipped one, so the
    // window starts without stored data. gridHeaders() depends on this when it expects no rows.
    const std::filesystem::path dir = m_dataDir->path().toStdString();
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    m_form->show();
    // Sizes, positions and isVisible() mean something only for a window that is on screen. When
    // this or the check above fails, QtTest does not run the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void MainWindowFrameTest::cleanup()
{
    m_form.reset();
    m_dataDir.reset();
}

void MainWindowFrameTest::windowFrame()
{
    QCOMPARE(m_form->windowTitle(), u"rcon Korvix 2 - Call of Duty rcon client"_s);
    QVERIFY(m_form->centralWidget());
    // This is the size of the central widget alone; the menu bar and the window frame are not part
    // of it.
    QCOMPARE(m_form->centralWidget()->size(), QSize(800, 532));

    // The window manager's frame is not known before the window is shown; allow for its width.
    const QRect available = m_form->screen()->availableGeometry();
    // geometry() leaves out the window frame, so a window centred together with its frame has its
    // inner area slightly off the centre. The tolerance below absorbs that.
    const QPoint offset = m_form->geometry().center() - available.center();
    const QSize frame = m_form->frameGeometry().size() - m_form->geometry().size();
    // Subtracting the two sizes gives the whole decoration. With 8 pixels in width and 31 in
    // height the tolerance is 1 + 31 = 32; the extra pixel covers the rounding in QRect::center().
    const int tolerance = 1 + qMax(frame.width(), frame.height());
    QVERIFY2(qAbs(offset.x()) <= tolerance && qAbs(offset.y()) <= tolerance,
             qPrintable(u"the window is %1,%2 pixels off the centre of the screen"_s.arg(offset.x()).arg(offset.y())));

    const auto* edit9 = widget<QLineEdit>(u"Edit9"_s);
    QVERIFY(edit9);
    QCOMPARE(edit9->text(), u"Hier IP:PORT eingeben, um einen Server hinzuzufügen"_s);
    const auto* button8 = widget<QPushButton>(u"Button8"_s);
    QVERIFY(button8);
    QCOMPARE(button8->text(), u"+"_s);

    // The entry line, "+" and the panel toggle sit in one row above the server grid, in that order.
    const auto* image2 = widget<QToolButton>(u"Image2"_s);
    QVERIFY(image2);
    QVERIFY(image2->isVisible());
    // Positions are relative to the parent, so they compare only between siblings. Two siblings
    // share a row when their vertical ranges overlap: one from 5 to 25 and one from 4 to 26 do,
    // since 5 <= 26 and 4 <= 25.
    const auto sameRow = [](const QWidget* a, const QWidget* b) {
        return a->parentWidget() == b->parentWidget() && a->y() <= b->geometry().bottom() &&
               b->y() <= a->geometry().bottom();
    };
    QVERIFY(sameRow(edit9, button8));
    QVERIFY(sameRow(edit9, image2));
    // QRect::right() is x + width - 1, so widgets that touch still pass: one at 0 with width 100
    // ends at 99 and its neighbour may start at 100. An overlap of a single pixel fails.
    QVERIFY(edit9->geometry().right() < button8->x());
    QVERIFY(button8->geometry().right() < image2->x());
    QVERIFY(edit9->geometry().bottom() < m_form->servergrid()->y());

    const auto* splitter1 = widget<QSplitter>(u"Splitter1"_s);
    const auto* splitter2 = widget<QSplitter>(u"Splitter2"_s);
    QVERIFY(splitter1 && splitter2);
    QCOMPARE(splitter1->orientation(), Qt::Horizontal);
    QCOMPARE(splitter2->orientation(), Qt::Vertical);
    QVERIFY(splitter1->isAncestorOf(m_form->servergrid()));
    QVERIFY(splitter1->isAncestorOf(m_form->infogrid()));
    // x() counts from each grid's own parent. Mapping both top left corners to the window makes
    // them comparable.
    QVERIFY(m_form->servergrid()->mapTo(m_form.get(), QPoint()).x() <
            m_form->infogrid()->mapTo(m_form.get(), QPoint()).x());
    QCOMPARE(splitter2->widget(1), widget<QTabWidget>(u"PageControl1"_s));
    // isAncestorOf() is false for the widget itself, so the upper pane has to be a container
    // around the horizontal splitter and not the splitter itself.
    QVERIFY(splitter2->widget(0)->isAncestorOf(splitter1));
    // Holds for the window's initial size only; a different start height or splitter position
    // changes it.
    QCOMPARE(splitter2->widget(0)->height(), 209);
}

// The index is the position of the tab, the name is the design name of its page. A new tab needs a
// row here and a new count in tabPages().
void MainWindowFrameTest::tabPages_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    QTest::newRow("players") << 0 << u"TabSheet1"_s << u"Spielerliste"_s;
    QTest::newRow("maps") << 1 << u"TabSheet2"_s << u"Mapliste"_s;
    QTest::newRow("gametypes") << 2 << u"TabSheet3"_s << u"Spieletypen"_s;
    QTest::newRow("game options") << 3 << u"TabSheet4"_s << u"Call of Duty"_s;
    QTest::newRow("punkbuster") << 4 << u"TabSheet5"_s << u"Punkbuster"_s;
    QTest::newRow("pam") << 5 << u"TabSheet6"_s << u"PAM-MOD"_s;
    QTest::newRow("console") << 6 << u"TabSheet7"_s << u"rcon Konsole"_s;
    // Design names do not follow the tab positions: the page at index 7 is TabSheet17. That is why
    // each row carries both.
    QTest::newRow("mods") << 7 << u"TabSheet17"_s << u"MODs"_s;
}

void MainWindowFrameTest::tabPages()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, caption);

    const auto* pages = widget<QTabWidget>(u"PageControl1"_s);
    QVERIFY(pages);
    QCOMPARE(pages->count(), 8);
    // QTabWidget::widget() returns null for an index out of range, so this guards the lookup of
    // the design name.
    QVERIFY(pages->widget(index));
    QCOMPARE(korvix::designName(pages->widget(index)), name);
    QCOMPARE(pages->tabText(index), caption);
}

void MainWindowFrameTest::mainMenu_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // An empty name and caption stand for a separator; an empty name alone for an item beyond the
    // design, which has no design key.
    QTest::addColumn<QStringList>("itemNames");
    QTest::addColumn<QStringList>("itemCaptions");

    QTest::newRow("Datei") << 0 << u"Datei1"_s << u"  &Datei  "_s
                           << QStringList{u"Einstellungen1"_s,
                                          u"GUIDDatenbank1"_s,
                                          QString(),
                                          u"Masterserverliste2"_s,
                                          u"QuickCommandoEinstellungen1"_s,
                                          u"AutomatikServermessageaktivieren1"_s,
                                          u"AutomatikServermessage1"_s,
                                          QString(),
                                          u"Beenden1"_s}
                           << QStringList{u"&Einstellungen"_s,
                                          u"&GUID-Datenbank"_s,
                                          u"Spieler&historie"_s,
                                          u"&Masterserverliste"_s,
                                          u"&Quick-Commando Einstellungen"_s,
                                          u"Automatik-Servermessage &aktivieren"_s,
                                          u"Automatik-Servermessage Ein&stellungen"_s,
                                          QString(),
                                          u"&Beenden"_s};
    QTest::newRow("Serverliste") << 1 << u"Serverliste1"_s << u"  &Serverliste  "_s
                                 << QStringList{u"Serverbetreten1"_s,
                                                u"Serverhinzufgen1"_s,
                                                u"Serverpasswortndern1"_s,
                                                u"Servereditieren1"_s,
                                                u"Serverlschen1"_s,
                                                u"ServerausZwischenablagehinzufgen1"_s,
                                                u"ServernachZwischenablagekopieren1"_s,
                                                QString(),
                                                u"AlleServerlschen1"_s}
                                 << QStringList{u"Server &betreten"_s,
                                                u"Server &hinzufügen"_s,
                                                u"Server&passwort ändern"_s,
                                                u"Server ä&ndern"_s,
                                                u"Server &löschen"_s,
                                                u"Server aus &Zwischenablage hinzufügen"_s,
                                                u"Server nach Zwischenablage &kopieren"_s,
                                                u"Server&verlauf"_s,
                                                u"&Alle Server löschen"_s};
    QTest::newRow("Spielerliste") << 2 << u"Spielerliste1"_s << u"  S&pielerliste  "_s
                                  << QStringList{u"extanalleSpielersenden1"_s, u"AlleSpielerKicken1"_s,
                                                 u"AlleSpielerkickenGrund1"_s}
                                  << QStringList{u"&Text an alle Spieler senden"_s, u"Alle Spieler &kicken"_s,
                                                 u"Alle Spieler kicken (&Grund)"_s};
    QTest::newRow("?") << 3 << u"N1"_s << u"   &?   "_s
                       << QStringList{u"Hilfe1"_s, u"Supportforum1"_s, u"Information1"_s, u"Autoupdate1"_s}
                       << QStringList{u"&Hilfe"_s, u"&Supportforum"_s, u"&Information"_s, u"&Autoupdate"_s};
}

void MainWindowFrameTest::mainMenu()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QStringList, itemNames);
    QFETCH(QStringList, itemCaptions);
    QCOMPARE(itemNames.size(), itemCaptions.size());

    const QList<QAction*> menus = m_form->menuBar()->actions();
    QCOMPARE(menus.size(), 4);
    const QMenu* menu = menus.at(index)->menu();
    QVERIFY(menu);
    QCOMPARE(korvix::designName(menu), name);
    QCOMPARE(menu->title(), title);

    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), itemNames.size());
    for (int i = 0; i < items.size(); ++i) {
        const QAction* item = items.at(i);
        if (itemNames.at(i).isEmpty() && itemCaptions.at(i).isEmpty()) {
            QVERIFY2(item->isSeparator(), qPrintable(u"item %1 is not a separator"_s.arg(i)));
            continue;
        }
        QCOMPARE(korvix::designName(item), itemNames.at(i));
        QCOMPARE(item->text(), itemCaptions.at(i));
        // The player actions wait for a selected server with rcon rights and players.
        const bool playerAction = korvix::designName(menu) == u"Spielerliste1"_s;
        QCOMPARE(item->isEnabled(), !playerAction);
        // Only the switch for the automatic messages keeps a state.
        QCOMPARE(item->isCheckable(), korvix::designName(item) == u"AutomatikServermessageaktivieren1"_s);
    }
}

void MainWindowFrameTest::gridHeaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("servergrid") << u"servergrid"_s
                                << QStringList{u"Info"_s,    u"Servername"_s, u"Ping"_s,    u"Karte/Modus"_s,
                                               u"Spieler"_s, u"Host:Port"_s,  u"Hostinfo"_s};
    QTest::newRow("infogrid") << u"infogrid"_s << QStringList{u"Variable"_s, u"Inhalt"_s};
}

void MainWindowFrameTest::gridHeaders()
{
    QFETCH(QString, name);
    QFETCH(QStringList, titles);

    const auto* grid = widget<QTableView>(name);
    QVERIFY(grid);
    QCOMPARE(headerTitles(grid), titles);
    // The headers have to be there before any server is known, so the model exists with its
    // columns but without rows.
    QCOMPARE(grid->model()->rowCount(), 0);
}

void MainWindowFrameTest::consoleAndPlayerPage()
{
    QCOMPARE(widget<QTableView>(u"servergrid"_s), m_form->servergrid());
    QCOMPARE(widget<QTableView>(u"infogrid"_s), m_form->infogrid());
    QCOMPARE(widget<QTableView>(u"playergrid"_s), m_form->playergrid());

    QCOMPARE(m_form->infogrid()->columnWidth(0), 100);
    QCOMPARE(m_form->infogrid()->columnWidth(1), 500);

    QVERIFY(widget<QWidget>(u"TabSheet1"_s)->isAncestorOf(m_form->playergrid()));
    QVERIFY(m_form->playergrid()->isHidden());

    const auto* page = widget<QWidget>(u"TabSheet7"_s);
    const auto* console = widget<QPlainTextEdit>(u"RichEdit1"_s);
    const auto* command = widget<QLineEdit>(u"Edit1"_s);
    const auto* run = widget<QPushButton>(u"Button1"_s);
    QVERIFY(page && console && command && run);
    QVERIFY(page->isAncestorOf(console) && page->isAncestorOf(command) && page->isAncestorOf(run));
    QVERIFY(console->isReadOnly());
    QCOMPARE(run->text(), u"&Kommando ausführen"_s);
}

void MainWindowFrameTest::busyIndicator()
{
    auto* label = widget<QLabel>(u"Label15"_s);
    auto* abort = widget<QPushButton>(u"Button15"_s);
    QVERIFY(label && abort);
    QCOMPARE(abort->text(), u"&Abbruch"_s);
    QVERIFY(label->text().isEmpty());
    QVERIFY(!abort->isVisible());

    QSignalSpy aborted(m_form.get(), &korvix::MainWindow::abortRequested);
    QVERIFY(aborted.isValid());

    m_form->showTransferActive();
    QCOMPARE(label->text(), u"Datenübertragung aktiv"_s);
    QVERIFY(label->isVisible());
    QVERIFY(abort->isVisible());

    QTest::mouseClick(abort, Qt::LeftButton);
    QCOMPARE(aborted.count(), 1);

    m_form->hideTransferActive();
    QVERIFY(label->text().isEmpty());
    QVERIFY(!abort->isVisible());

    // A second round shows that hiding leaves the indicator ready for the next transfer.
    m_form->showTransferActive();
    QCOMPARE(label->text(), u"Datenübertragung aktiv"_s);
    QVERIFY(abort->isVisible());
    m_form->hideTransferActive();
    QVERIFY(!abort->isVisible());
    QCOMPARE(aborted.count(), 1);
}

// Follows one full cycle of the toggle button: panel shown, panel resized, hidden, shown again.
// Each stage checks the window's own state, the panel, the splitter handle and the button's
// picture together.
void MainWindowFrameTest::infoPanelToggle()
{
    auto* image2 = widget<QToolButton>(u"Image2"_s);
    auto* splitter = widget<QSplitter>(u"Splitter1"_s);
    auto* panel = m_form->infogrid()->parentWidget();
    QVERIFY(image2 && splitter && panel);
    // QSplitter::handle(i) is the handle in front of widget i, so handle(1) below belongs to this
    // panel only while the panel has index 1.
    QCOMPARE(splitter->indexOf(panel), 1);
    const QImage showPicture = resourcePicture(u":/images/infopanel-show.png"_s);
    const QImage hidePicture = resourcePicture(u":/images/infopanel-hide.png"_s);
    QVERIFY(!showPicture.isNull() && !hidePicture.isNull());
    // With equal pictures the checks of the button's icon further down could not tell the two
    // states apart.
    QVERIFY(showPicture != hidePicture);

    QVERIFY(m_form->isInfoPanelVisible());
    QVERIFY(panel->isVisible());
    QVERIFY(splitter->handle(1)->isVisible());
    // The picture shows what a click will do, not the current state: while the panel is visible
    // the button carries the hide picture.
    QCOMPARE(pictureOf(image2), hidePicture);
    QCOMPARE(panel->width(), 300);

    // A width the user chose by dragging is the one that comes back.
    splitter->setSizes({splitter->width() - 250, 250});
    QTRY_COMPARE(panel->width(), 250);
    // Taken after the wait above, when the new layout is in effect; the last line of the test
    // compares against it.
    const int serverListWidth = splitter->widget(0)->width();

    QTest::mouseClick(image2, Qt::LeftButton);
    QVERIFY(!m_form->isInfoPanelVisible());
    QVERIFY(!panel->isVisible());
    // The splitter lays its handles out on its next layout pass.
    QTRY_VERIFY(!splitter->handle(1)->isVisible());
    QCOMPARE(pictureOf(image2), showPicture);
    // With panel and handle gone, the server side has to fill the splitter's full width. This also
    // needs a layout pass, hence the retrying comparison.
    QTRY_COMPARE(splitter->widget(0)->width(), splitter->width());

    QTest::mouseClick(image2, Qt::LeftButton);
    QVERIFY(m_form->isInfoPanelVisible());
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(splitter->handle(1)->isVisible());
    QCOMPARE(pictureOf(image2), hidePicture);
    QTRY_COMPARE(panel->width(), 250);
    QCOMPARE(splitter->widget(0)->width(), serverListWidth);
}

void MainWindowFrameTest::beendenClosesWindow()
{
    auto* beenden = korvix::findDesigned<QAction>(*m_form, u"Beenden1"_s);
    QVERIFY(beenden);
    // Without this the last check would also pass for a window that had never been visible.
    QVERIFY(m_form->isVisible());
    beenden->trigger();
    QVERIFY(!m_form->isVisible());
}

// The generated main() creates a QApplication, which widgets need. The moc file is included
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(MainWindowFrameTest)
#include "MainWindowFrameTest.moc"
