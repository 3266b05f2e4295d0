// The pages "Call of Duty", "Punkbuster", "PAM-MOD" and "MODs" and the dialog "Serverpasswort
// ändern": the exact lines of every command, queued or sent at once, and the reads against a
// simulated server.
#include "core/Server.h"
#include "ui/widgets/DesignNames.h"
#include "testserver/ServerFarm.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ServerPasswordDialog.h"
#include "ui/pages/AddOnPages.h"
#include "ui/pages/GameOptionsPage.h"
#include "ui/pages/VariableGrid.h"
#include "ui/widgets/MessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

namespace {

// Latin-1 maps each byte to one character, so non-ASCII bytes in a command remain distinguishable
// in the comparison.
QStringList toList(const std::deque<std::string>& lines)
{
    QStringList list;
    for (const auto& line : lines)
        list << QString::fromLatin1(line.c_str());
    return list;
}

// Counts how often a widget was shown: the busy indicator's "Abbruch" button tells whether an
// exchange ran with the indicator.
class ShowCounter : public QObject
{
public:
    // Counting starts with the installation of the filter; earlier shows of the widget are not
    // included.
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // False passes the event on, so the watched widget behaves as it would without the
        // counter.
        return false;
    }
};

// Used for the simulated server and for the client's settings alike; both must agree for the
// server to accept the commands.
constexpr char kRconPassword[] = "options-secret";

} // namespace

// Runs the main window against a simulated server on the local machine. A command can take two
// ways, and the tests tell them apart: queued lines wait in m_server and are fetched with
// takeCommands(), while lines sent at once reach the simulated server and appear in serverLog().
// The engine runs in newPasswordReachesTheServerAndTheStatus() and in no other test, so elsewhere
// nothing empties the queue behind a test's back.
class OptionPagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void configListAndExec();
    void passwordBoxReadsAndSets_data();
    void passwordBoxReadsAndSets();
    void weaponQueryChecksOnlyExactOnesAndTogglesSend();
    void weaponQueryStopsOnAbort();
    void readAllFillsEveryValueTheServerHas();
    void readOneRowAndEditInPlace();
    void editBoxOnlyOverValueCellsAndLeavingSendsNothing();
    void gridFollowsEditionAndRconAndRefreshEmpties();
    void passwordDialogButtons_data();
    void passwordDialogButtons();
    void passwordDialogReadsWithoutBusyIndicator();
    void newPasswordReachesTheServerAndTheStatus();
    void punkbusterButtonsSendAndShowTheReply();
    void pamPage();
    void modsPageListsAndCommands();
    void secondClickWhileAnExchangeRunsDoesNothing();

private:
    void showTab(const QString& name);
    korvix::GameOptionsPage& page() const { return m_form->gameOptionsPage(); }
    template <typename T>
    T* child(const QString& name) const
    {
        // Found by design name anywhere in the window. The result belongs to the window, and a
        // missing one gives a warning with its name and a null pointer.
        T* found = korvix::findDesigned<T>(*m_form, name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    // The rcon commands the server received, without the reads of the worker (none run here).
    QStringList serverLog() const;
    // Takes the row first, then the column, in the order of the model's index().
    void clickCell(korvix::VariableGrid* grid, int row, int column);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ts::ServerFarm> m_farm;
    // Refers to the server inside m_farm, so it is valid from init() until cleanup() resets the
    // farm.
    ts::GameServer* m_game = nullptr;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::MainWindow> m_form;
    // Shared with the server list in m_services. cleanup() leaves it alone and the next init()
    // replaces it.
    std::shared_ptr<korvix::Server> m_server;
};

void OptionPagesTest::initTestCase()
{
    korvix::MessageBox::setTestMode(true);
}

// Runs before each test function and each data row. The order matters: the simulated server must
// be up before its port is read, and the option lists must be loaded before the window and the
// selected server show them.
void OptionPagesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before the services and the window are built, so that the configuration directory lies
    // in the temporary folder.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    m_farm = std::make_unique<ts::ServerFarm>();
    ts::ServerConfig config;
    config.edition = ts::Edition::Cod2;
    config.rconPassword = kRconPassword;
    // Differs on purpose from the "before" written into the status below: a test that sees "join1"
    // knows the value came from the server and not from the stored status.
    config.joinPassword = "join1";
    m_game = &m_farm->addServer(config);
    m_farm->start();

    // The shipped lists, with a mod folder of the test's own.
    const std::filesystem::path folder = m_dir->path().toStdString();
    std::filesystem::create_directories(folder / "codcfg");
    // Each line is a name or command, a semicolon and its description. Two lines per file give the
    // two rows that modsPageListsAndCommands() expects.
    std::ofstream(folder / "codcfg" / "Test de.mdv") << "sv_pam;PAM an\nsv_punkbuster;PunkBuster\n";
    std::ofstream(folder / "codcfg" / "Test de.mdx") << "map_restart;Neustart\nsay \"hallo\";Gruss\n";
    korvix::PollTiming timing;
    // No pacing and no jitter, so a test with many reads stays quick. A silent server still costs
    // three timeouts of 300 ms, about a second with the pauses, before an exchange gives up.
    timing.exchange.pacingMs = 0;
    timing.exchange.jitterMs = 0;
    timing.exchange.replyTimeoutMs = 300;
    timing.exchange.maxAttempts = 3;
    timing.exchange.retryPauseMs = 20;
    timing.cycleSleepMs = 200;
    timing.rotationSleepMs = 200;
    timing.idleSleepMs = 50;
    // The temporary folder comes first and the shipped data second; the mods page test finds files
    // of both in one list.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(folder, KORVIX2_SOURCE_DATA_DIR), timing);
    m_services->settings.fadeIn = false;
    m_services->options.load(m_services->data.folder());
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    // Sized before it is shown, because a later resize refreshes the pages and empties their
    // fetched lists.
    m_form->resize(900, 650);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = m_game->port();
    settings.rconPassword = kRconPassword;
    m_server = std::make_shared<korvix::Server>(settings);
    // No engine polls here, so the state is written by hand. Being online with the edition COD2 is
    // what makes the options page show the cod2 list.
    m_server->update([](korvix::ServerState& s) {
        s.status.online = true;
        s.status.codVersion = "COD2";
        s.status.joinPassword = "before";
    });
    m_services->data.servers.append(m_server);
    m_services->serversChanged();
    m_form->selectServer(0);
}

void OptionPagesTest::cleanup()
{
    // The window and the services go before the simulated server, so that nothing on the client's
    // side is left talking to it; the folder goes last.
    m_form.reset();
    m_services.reset();
    m_farm.reset();
    m_dir.reset();
}

void OptionPagesTest::showTab(const QString& name)
{
    // Selects the page by its widget, so the tests do not depend on the order of the tabs.
    child<QTabWidget>(u"PageControl1"_s)->setCurrentWidget(child<QWidget>(name));
}

// The log grows over the whole test and is not cleared between steps. Tests therefore compare the
// full sequence from init() on, or count its entries.
QStringList OptionPagesTest::serverLog() const
{
    QStringList lines;
    for (const auto& entry : m_game->rconLog())
        lines << QString::fromLatin1(entry.command.c_str());
    return lines;
}

void OptionPagesTest::clickCell(korvix::VariableGrid* grid, int row, int column)
{
    const QModelIndex cell = grid->model()->index(row, column);
    // Scrolling comes first because visualRect() is relative to the viewport and a click outside
    // it would miss the cell.
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
}

void OptionPagesTest::configListAndExec()
{
    showTab(u"TabSheet4"_s);
    auto* configs = child<QComboBox>(u"ComboBox1"_s);
    // Nothing chosen: nothing queued.
    QTest::mouseClick(child<QPushButton>(u"Button10"_s), Qt::LeftButton);
    QVERIFY(m_server->takeCommands().empty());

    // The exchange runs to its end within the click, which is why the list and the log can be
    // checked right afterwards without waiting.
    QTest::mouseClick(child<QToolButton>(u"SpeedButton1"_s), Qt::LeftButton);
    QVERIFY(configs->count() >= 3);
    // After a fetch the first file is preselected, so the test has to choose dm.cfg itself.
    QCOMPARE(configs->currentIndex(), 0);
    QVERIFY(configs->findText(u"dm.cfg"_s) >= 0);
    QVERIFY(serverLog().contains(u"dir / .cfg"_s));
    configs->setCurrentIndex(configs->findText(u"dm.cfg"_s));
    QTest::mouseClick(child<QPushButton>(u"Button10"_s), Qt::LeftButton);
    // The exec line is queued, unlike the directory query above, which went out at once.
    QCOMPARE(toList(m_server->takeCommands()), QStringList{u"exec dm.cfg"_s});

    // The page refresh empties the fetched list.
    m_form->refreshCurrentPage();
    QCOMPARE(configs->count(), 0);
}

// The typed text stands between the quotes unchanged, trailing blank included. An empty box still
// gives a complete command, which clears the password.
void OptionPagesTest::passwordBoxReadsAndSets_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a password") << u"geheim"_s << u"set g_password \"geheim\""_s;
    QTest::newRow("empty box: two quotes") << QString() << u"set g_password \"\""_s;
    QTest::newRow("blanks kept") << u"a b "_s << u"set g_password \"a b \""_s;
}

void OptionPagesTest::passwordBoxReadsAndSets()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    showTab(u"TabSheet4"_s);
    auto* box = child<QLineEdit>(u"Edit8"_s);
    QTest::mouseClick(child<QToolButton>(u"SpeedButton14"_s), Qt::LeftButton);
    // The server's own value, not the "before" from the status: the button really asks.
    QCOMPARE(box->text(), u"join1"_s);
    box->setText(typed);
    QTest::mouseClick(child<QPushButton>(u"Button14"_s), Qt::LeftButton);
    // The read before it went past the queue, so the set line is the one entry there.
    QCOMPARE(toList(m_server->takeCommands()), QStringList{expected});
}

void OptionPagesTest::weaponQueryChecksOnlyExactOnesAndTogglesSend()
{
    // The empty name in the second place has no variable to ask for and must be left out, so five
    // entries give four rows.
    m_services->options.weapons = {"scr_allow_kar98k", "", "scr_allow_mp44", "scr_allow_thompson", "scr_allow_bar"};
    // Only a value of exactly "1" counts as allowed. "01" and "1 " look similar but leave their
    // boxes unchecked.
    m_game->setVariable("scr_allow_kar98k", "1");
    m_game->setVariable("scr_allow_mp44", "0");
    m_game->setVariable("scr_allow_thompson", "01");
    m_game->setVariable("scr_allow_bar", "1 ");
    showTab(u"TabSheet4"_s);
    QTest::mouseClick(child<QToolButton>(u"SpeedButton4"_s), Qt::LeftButton);
    auto* list = child<QListWidget>(u"CheckListBox1"_s);
    // The busy line coming and going must not count as a resize of the pages, whose refresh would
    // empty the list again.
    QCoreApplication::processEvents();
    QCOMPARE(list->count(), 4);
    const QStringList names{u"scr_allow_kar98k"_s, u"scr_allow_mp44"_s, u"scr_allow_thompson"_s, u"scr_allow_bar"_s};
    const QList<Qt::CheckState> states{Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked};
    for (int i = 0; i < list->count(); ++i) {
        QCOMPARE(list->item(i)->text(), names[i]);
        QCOMPARE(list->item(i)->checkState(), states[i]);
    }
    // Filling the list queued nothing; each toggle queues the item's new state.
    QVERIFY(m_server->takeCommands().empty());
    // The second item is toggled before the first, so the expected lines also prove that the queue
    // keeps the order of the toggles and not that of the list.
    list->item(1)->setCheckState(Qt::Checked);
    list->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(toList(m_server->takeCommands()),
             (QStringList{u"set scr_allow_mp44 \"1\""_s, u"set scr_allow_kar98k \"0\""_s}));
    // The row toggled last becomes the current one.
    QCOMPARE(list->currentRow(), 0);
}

void OptionPagesTest::weaponQueryStopsOnAbort()
{
    m_services->options.weapons = {"scr_allow_kar98k", "scr_allow_mp44", "scr_allow_thompson",
                                   "scr_allow_bar",    "scr_allow_sten", "scr_allow_greasegun"};
    showTab(u"TabSheet4"_s);
    auto* list = child<QListWidget>(u"CheckListBox1"_s);
    auto* abort = child<QPushButton>(u"Button15"_s);
    // The user presses "Abbruch" as the third weapon appears.
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, [list, abort] {
        if (list->count() == 3) {
            QVERIFY(abort->isVisible() && abort->isEnabled());
            QTest::mouseClick(abort, Qt::LeftButton);
        }
    });
    QTest::mouseClick(child<QToolButton>(u"SpeedButton4"_s), Qt::LeftButton);
    QCOMPARE(list->count(), 3);
    // Three names and no fourth: the abort takes effect before the next weapon is asked for.
    QCOMPARE(serverLog(), (QStringList{u"scr_allow_kar98k"_s, u"scr_allow_mp44"_s, u"scr_allow_thompson"_s}));
    QVERIFY(!abort->isVisible());
    // The next query runs in full.
    QTest::mouseClick(child<QToolButton>(u"SpeedButton4"_s), Qt::LeftButton);
    QCOMPARE(list->count(), 3); // pressed again at the third
    // Until here the handler stops each query at the third row. With it gone the same click
    // fetches all six, which shows that an abort does not carry over to later queries.
    disconnect(list->model(), nullptr, this, nullptr);
    QTest::mouseClick(child<QToolButton>(u"SpeedButton4"_s), Qt::LeftButton);
    QCOMPARE(list->count(), 6);
}

void OptionPagesTest::readAllFillsEveryValueTheServerHas()
{
    showTab(u"TabSheet4"_s);
    korvix::VariableGrid* grid = page().variableGrid();
    const auto& list = m_services->options.cod2;
    // Guards the loop below, which would pass without checking anything on an empty list.
    QVERIFY(list.size() > 10);
    QCOMPARE(grid->model()->rowCount(), static_cast<int>(list.size()));
    // The grid works on the very list in the options and not on a copy, so values read from the
    // server can be checked there.
    QCOMPARE(grid->listModel()->list(), &m_services->options.cod2);

    // Release over the icon heading reads every row.
    QHeaderView* header = grid->horizontalHeader();
    // Eight pixels into the first section, the middle of the 16 pixel wide icon column.
    const QPoint iconHeading(header->sectionViewportPosition(0) + 8, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, iconHeading);
    int known = 0;
    for (const auto& entry : list) {
        // Empty for a variable the simulated server does not have; such entries are passed over.
        const auto value = m_game->variable(entry.name);
        if (!value)
            continue;
        ++known;
        QVERIFY2(entry.value == *value, entry.name.c_str());
    }
    // More than half must be known, or the loop would have compared too little: for 11 entries at
    // least 6, since 6 * 2 = 12 is greater than 11.
    QVERIFY2(known * 2 > static_cast<int>(list.size()), "most shipped variables are the game's own");
    // The grid shows the values.
    const int row = 0;
    QCOMPARE(grid->model()->index(row, 2).data().toString(), QString::fromStdString(list[0].value));
}

void OptionPagesTest::readOneRowAndEditInPlace()
{
    showTab(u"TabSheet4"_s);
    korvix::VariableGrid* grid = page().variableGrid();
    auto& list = m_services->options.cod2;
    int row = 0;
    // Looks the row up by name, since its place in the shipped list may change. The loop has no
    // other end, so the list must contain sv_hostname.
    while (list[static_cast<std::size_t>(row)].name != "sv_hostname")
        ++row;
    m_game->setVariable("sv_hostname", "Alter Name");
    // Column 0 is the icon column, where a click reads that one variable at once.
    clickCell(grid, row, 0);
    QCOMPARE(QString::fromStdString(list[static_cast<std::size_t>(row)].value), u"Alter Name"_s);
    QCOMPARE(serverLog(), QStringList{u"sv_hostname"_s});

    // Double click on the value, type, Enter: set without a blank before the quote, then read back.
    clickCell(grid, row, 2);
    const QRect cell = grid->visualRect(grid->model()->index(row, 2));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QLineEdit* edit = grid->editBox();
    QCOMPARE(korvix::designName(edit), u"Edit11"_s);
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), u"Alter Name"_s);
    // The box covers the cell with a shift of 2 pixels to the right, is 2 pixels wider than the
    // column and has a fixed height of 20.
    QCOMPARE(edit->geometry(), QRect(cell.left() + 2, cell.top(), grid->columnWidth(2) + 2, 20));
    edit->setText(u"Neuer Name"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!edit->isVisible());
    // The window blocked during the exchange does not move the grid's cell.
    QCOMPARE(grid->currentIndex(), grid->model()->index(row, 2));
    // The whole exchange in order: the first read, the set, and the read back that fills the row
    // with what the server really stored.
    QCOMPARE(serverLog(), (QStringList{u"sv_hostname"_s, u"set sv_hostname\"Neuer Name\""_s, u"sv_hostname"_s}));
    QCOMPARE(m_game->variable("sv_hostname").value_or(""), std::string("Neuer Name"));
    QCOMPARE(QString::fromStdString(list[static_cast<std::size_t>(row)].value), u"Neuer Name"_s);
    QVERIFY(m_server->takeCommands().empty()); // sent at once, not queued

    // An empty box sets an empty value.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(edit->isVisible());
    edit->clear();
    // Key_Enter is the key on the number pad; it has to work like Key_Return above.
    QTest::keyClick(edit, Qt::Key_Enter);
    // Three lines from before plus a set and its read back make five, so the set has index 3.
    QCOMPARE(serverLog().size(), 5);
    QCOMPARE(serverLog().at(3), u"set sv_hostname\"\""_s);
}

void OptionPagesTest::editBoxOnlyOverValueCellsAndLeavingSendsNothing()
{
    showTab(u"TabSheet4"_s);
    korvix::VariableGrid* grid = page().variableGrid();
    // Columns beside the value: a double click there must not open the edit box.
    for (const int column : {1, 3}) {
        const QRect cell = grid->visualRect(grid->model()->index(1, column));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY2(!grid->editBox()->isVisible(), qPrintable(QString::number(column)));
    }
    const QRect value = grid->visualRect(grid->model()->index(1, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, value.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, value.center());
    QVERIFY(grid->editBox()->isVisible());
    grid->editBox()->setText(u"nicht senden"_s);
    // Its own context menu (to paste) and a switch to another window leave it as it is.
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        // Sent by hand, because a popup or another window cannot be relied on to take the focus
        // during a test. The reason in the event is what the box has to go by.
        QFocusEvent away(QEvent::FocusOut, reason);
        QApplication::sendEvent(grid->editBox(), &away);
        QVERIFY2(grid->editBox()->isVisible(), qPrintable(QString::number(reason)));
        QCOMPARE(grid->editBox()->text(), u"nicht senden"_s);
    }
    // Leaving the box without Enter hides it.
    child<QLineEdit>(u"Edit8"_s)->setFocus();
    QTRY_VERIFY(!grid->editBox()->isVisible());
    QVERIFY(serverLog().isEmpty());
    // The keyboard onto an icon cell reads that row, as the mouse does.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    QVERIFY(serverLog().isEmpty());
    QTest::keyClick(grid, Qt::Key_Left);
    // One line, for the row reached, so moving the current cell by key triggers one read.
    QCOMPARE(serverLog(), QStringList{QString::fromStdString(m_services->options.cod2[1].name)});
    QCOMPARE(grid->columnWidth(0), 16);
    // The icon column keeps its width whatever a stored layout says.
    grid->setColumnWidth(0, 100);
    QCOMPARE(grid->columnWidth(0), 16);
}

void OptionPagesTest::gridFollowsEditionAndRconAndRefreshEmpties()
{
    showTab(u"TabSheet4"_s);
    korvix::VariableGrid* grid = page().variableGrid();
    const auto rows = [grid] { return grid->model()->rowCount(); };
    QCOMPARE(rows(), static_cast<int>(m_services->options.cod2.size()));

    // A value read on one server of the edition shows on another of the same edition.
    m_services->options.cod2[0].value = "read before";
    korvix::ServerSettings second;
    second.ip = "127.0.0.1";
    second.port = 1;
    second.rconPassword = "x";
    auto other = std::make_shared<korvix::Server>(second);
    other->update([](korvix::ServerState& s) {
        s.status.online = true;
        // Another edition, so selecting this server must exchange the whole list and not just the
        // values.
        s.status.codVersion = "COD1UO";
    });
    m_services->data.servers.append(other);
    m_services->serversChanged();
    m_form->selectServer(1);
    QCOMPARE(grid->listModel()->list(), &m_services->options.unitedOffensive);
    QCOMPARE(rows(), static_cast<int>(m_services->options.unitedOffensive.size()));

    // Without rcon password: header only. Offline: the tick leaves the grid alone.
    other->update([](korvix::ServerState& s) { s.settings.rconPassword.clear(); });
    m_form->refreshViews();
    QCOMPARE(rows(), 0);
    // The password is back but the server is offline: the grid stays at 0 rows. If the tick had
    // filled it regardless, the rows of the list would be here again.
    other->update([](korvix::ServerState& s) {
        s.settings.rconPassword = "x";
        s.status.online = false;
    });
    m_form->refreshViews();
    QCOMPARE(rows(), 0);
    // Online with a password, so the missing edition is the one reason left for an empty grid.
    other->update([](korvix::ServerState& s) {
        s.status.codVersion.clear();
        s.status.online = true;
    });
    m_form->refreshViews();
    QCOMPARE(rows(), 0); // no list for an unknown edition

    m_form->selectServer(0);
    QCOMPARE(rows(), static_cast<int>(m_services->options.cod2.size()));
    QCOMPARE(grid->model()->index(0, 2).data().toString(), u"read before"_s);

    // The page refresh (here by a resize of the lower panel) empties the box and the lists.
    child<QLineEdit>(u"Edit8"_s)->setText(u"x"_s);
    child<QComboBox>(u"ComboBox1"_s)->addItem(u"a.cfg"_s);
    child<QListWidget>(u"CheckListBox1"_s)->addItem(u"scr_allow_bar"_s);
    m_form->resize(m_form->width() + 40, m_form->height() + 20);
    // The refresh follows the resize through the event loop, so the first check waits. The two
    // lists are emptied by the same refresh and can be checked at once.
    QTRY_VERIFY(child<QLineEdit>(u"Edit8"_s)->text().isEmpty());
    QCOMPARE(child<QComboBox>(u"ComboBox1"_s)->count(), 0);
    QCOMPARE(child<QListWidget>(u"CheckListBox1"_s)->count(), 0);
}

// "Return" names no button but tells the test to press the key in the text box. Button3 ignores
// what was typed and sends an empty password; Button4 leaves without sending.
void OptionPagesTest::passwordDialogButtons_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("OK") << u"neu"_s << u"Button2"_s << QStringList{u"set g_password \"neu\""_s};
    QTest::newRow("Enter in the box") << u"per Enter"_s << u"Return"_s
                                      << QStringList{u"set g_password \"per Enter\""_s};
    QTest::newRow("keines") << u"neu"_s << u"Button3"_s << QStringList{u"set g_password \"\""_s};
    QTest::newRow("Abbrechen") << u"neu"_s << u"Button4"_s << QStringList{};
}

void OptionPagesTest::passwordDialogButtons()
{
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    auto* action = child<QAction>(u"Serverpasswortndern1"_s);
    QVERIFY(action->isEnabled());
    // Taken before the dialog opens, as the lower reference for the time check at the end.
    const auto before = korvix::Clock::now();
    korvix::ServerPasswordDialog& dialog = m_form->serverPasswordDialog();
    QString shownCurrent;
    bool wasModal = false;
    // trigger() does not return until the modal dialog is closed, so the steps inside the dialog
    // are scheduled beforehand and run in its event loop. The captured locals stay alive because
    // this function is blocked meanwhile.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(dialog.isVisible());
        wasModal = dialog.isModal();
        QCOMPARE(korvix::designName(&dialog), u"TForm9"_s);
        shownCurrent = dialog.currentPassword()->text();
        dialog.newPassword()->setText(typed);
        if (button == u"Return"_s)
            QTest::keyClick(dialog.newPassword(), Qt::Key_Return);
        else
            QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, button), Qt::LeftButton);
    });
    action->trigger();
    QVERIFY(!dialog.isVisible());
    QVERIFY(wasModal);
    // The dialog opens with the password from the stored status and does not ask the server for
    // it.
    QCOMPARE(shownCurrent, u"before"_s);
    QCOMPARE(toList(m_server->takeCommands()), expected);
    const auto lastSlowQuery = m_server->read([](const korvix::ServerState& s) { return s.status.lastSlowQuery; });
    if (expected.isEmpty()) {
        QVERIFY(lastSlowQuery < before - std::chrono::seconds(50) || lastSlowQuery > before - std::chrono::seconds(1));
    } else {
        // One minute back, so the worker reads the password on its next pass.
        QVERIFY(lastSlowQuery <= korvix::Clock::now() - std::chrono::minutes(1));
        QVERIFY(lastSlowQuery >= before - std::chrono::minutes(1) - std::chrono::seconds(1));
    }
    // The button that removes the password also clears the typed text from the box.
    if (button == u"Button3"_s)
        QVERIFY(dialog.newPassword()->text().isEmpty());
}

void OptionPagesTest::passwordDialogReadsWithoutBusyIndicator()
{
    korvix::ServerPasswordDialog& dialog = m_form->serverPasswordDialog();
    // Installed before the dialog opens, so a show of the abort button at any point of the read is
    // counted.
    ShowCounter busy(child<QPushButton>(u"Button15"_s));
    // Scheduled before the call below, which blocks until Button4 closes the dialog.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(dialog.isVisible());
        QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button1"_s), Qt::LeftButton);
        // "join1" is the server's value; the field held "before" from the status until the button
        // asked.
        QCOMPARE(dialog.currentPassword()->text(), u"join1"_s);
        QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button4"_s), Qt::LeftButton);
    });
    m_form->changeServerPassword();
    QCOMPARE(busy.shows, 0);
    QCOMPARE(serverLog(), QStringList{u"g_password"_s});
    QVERIFY(m_server->takeCommands().empty());

    // A query on the page shows the indicator.
    showTab(u"TabSheet4"_s);
    QTest::mouseClick(child<QToolButton>(u"SpeedButton14"_s), Qt::LeftButton);
    // One show for one query. This is also the counterpart that proves the counter works and the 0
    // above means something.
    QCOMPARE(busy.shows, 1);
}

// The one test here with the engine and the scheduler running. It follows a password all the way:
// from the dialog into the queue, through the worker to the server, and back into the status.
void OptionPagesTest::newPasswordReachesTheServerAndTheStatus()
{
    // Both sides start without a password, so the later values can come from the dialog alone.
    m_game->setVariable("g_password", "");
    m_server->update([](korvix::ServerState& s) { s.status.joinPassword.clear(); });
    m_services->engine->start();
    m_form->startScheduler(100);
    // Reads both fields in a single read(), so the pair belongs to one state and not to two
    // moments.
    const auto status = [this] {
        return m_server->read(
            [](const korvix::ServerState& s) { return std::pair(s.status.passwordProtected, s.status.joinPassword); });
    };
    // init() sets no map name, so a filled one proves that the worker has completed a status
    // query. The 15 seconds are an upper limit; the check ends as soon as the condition holds.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->read([](const korvix::ServerState& s) { return s.status.online && !s.status.mapName.empty(); }),
        15000);
    QVERIFY(!status().first);

    korvix::ServerPasswordDialog& dialog = m_form->serverPasswordDialog();
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(dialog.isVisible());
        dialog.newPassword()->setText(u"neu-pw"_s);
        QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button2"_s), Qt::LeftButton);
    });
    m_form->changeServerPassword();
    // First the server itself must have the password, then the status below must show it; a
    // failure thus tells which half of the way is broken.
    QTRY_VERIFY_WITH_TIMEOUT(m_game->variable("g_password") == std::optional<std::string>("neu-pw"), 15000);
    // The next status shows the server protected, and the worker reads the new password.
    QTRY_VERIFY_WITH_TIMEOUT(status() == std::pair(true, std::string("neu-pw")), 15000);

    // Changed again on a protected server: the value read back is the new one, not the one a read
    // before the "set" saw (that one would stand until the minute's re-read).
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(dialog.isVisible());
        dialog.newPassword()->setText(u"zweites"_s);
        QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button2"_s), Qt::LeftButton);
    });
    m_form->changeServerPassword();
    QTRY_VERIFY_WITH_TIMEOUT(status() == std::pair(true, std::string("zweites")), 15000);
    // The scheduler and the engine are stopped here, before cleanup() takes the window, the
    // services and the simulated server apart.
    m_form->stopScheduler();
    m_services->engine->stop();
}

void OptionPagesTest::punkbusterButtonsSendAndShowTheReply()
{
    m_game->setVariable("sv_punkbuster", "1", true);
    showTab(u"TabSheet5"_s);
    const QList<QPair<QString, QString>> buttons{{u"Button5"_s, u"pb_sv_plist"_s},
                                                 {u"Button6"_s, u"pb_sv_ver"_s},
                                                 {u"Button7"_s, u"pb_sv_getss"_s},
                                                 {u"Button11"_s, u"pb_sv_update"_s},
                                                 {u"Button12"_s, u"pb_sv_restart"_s}};
    auto* reply = child<QPlainTextEdit>(u"RichEdit2"_s);
    QVERIFY(reply->isReadOnly());
    QStringList sent;
    for (const auto& [name, command] : buttons) {
        auto* button = child<QPushButton>(name);
        // The caption is the command itself apart from letter case, so caption and line sent are
        // checked against the same text.
        QCOMPARE(button->text().toLower(), command);
        QTest::mouseClick(button, Qt::LeftButton);
        sent << command;
        // Compared after each press with everything sent so far: one line per click, at once and
        // without repeats.
        QCOMPARE(serverLog(), sent);
    }
    QVERIFY(m_server->takeCommands().empty());
    // Pressed again because the box now holds the reply to the last button of the loop.
    QTest::mouseClick(child<QPushButton>(u"Button5"_s), Qt::LeftButton);
    QVERIFY2(reply->toPlainText().contains(u"PunkBuster Server: Player List"_s), qPrintable(reply->toPlainText()));

    // A server that does not answer empties the box after the retries.
    m_game->setSilent(true);
    QTest::mouseClick(child<QPushButton>(u"Button6"_s), Qt::LeftButton);
    QCOMPARE(reply->toPlainText(), QString());
}

void OptionPagesTest::pamPage()
{
    showTab(u"TabSheet6"_s);
    auto* modes = child<QListWidget>(u"ListBox1"_s);
    QCOMPARE(modes->count(), static_cast<int>(m_services->options.pamModes.size()));
    // Rows 0 and 2 are used below, so the shipped list must be long enough.
    QVERIFY(modes->count() > 5);
    const QString first = modes->item(0)->text();
    const QString third = modes->item(2)->text();

    // The query selects the line the server runs, letter case ignored, or none.
    m_game->setVariable("pam_mode", third.toUpper().toStdString());
    QTest::mouseClick(child<QToolButton>(u"SpeedButton2"_s), Qt::LeftButton);
    QCOMPARE(modes->currentRow(), 2);
    // An unknown mode clears the selection left by the query before. The next step needs exactly
    // this state.
    m_game->setVariable("pam_mode", "no_such_mode");
    QTest::mouseClick(child<QToolButton>(u"SpeedButton2"_s), Qt::LeftButton);
    QVERIFY(modes->selectedItems().isEmpty());

    // Without a selected line only PAM is switched on; with one the mode follows.
    QTest::mouseClick(child<QPushButton>(u"Button13"_s), Qt::LeftButton);
    QCOMPARE(toList(m_server->takeCommands()), QStringList{u"set sv_pam 1"_s});
    const QPoint firstLine = modes->visualItemRect(modes->item(0)).center();
    // The first click selects the line, and the double click after it sends. The queue then holds
    // one pair of commands, so the single click queued nothing.
    QTest::mouseClick(modes->viewport(), Qt::LeftButton, {}, firstLine);
    QTest::mouseDClick(modes->viewport(), Qt::LeftButton, {}, modes->visualItemRect(modes->item(0)).center());
    QCOMPARE(toList(m_server->takeCommands()), (QStringList{u"set sv_pam 1"_s, u"set pam_mode "_s + first}));

    // The check box sends on a click only.
    auto* enabled = child<QCheckBox>(u"CheckBox1"_s);
    // Two clicks switch on and off again, giving 1 and then 0, and leave the box unchecked for the
    // query that follows.
    QTest::mouseClick(enabled, Qt::LeftButton);
    QTest::mouseClick(enabled, Qt::LeftButton);
    QCOMPARE(toList(m_server->takeCommands()), (QStringList{u"set sv_pam 1"_s, u"set sv_pam 0"_s}));
    m_game->setVariable("sv_pam", "1");
    QTest::mouseClick(child<QToolButton>(u"SpeedButton3"_s), Qt::LeftButton);
    QVERIFY(enabled->isChecked());
    // Selecting the shown server again keeps the box; selecting another clears it; neither sends.
    m_form->selectServer(0);
    QVERIFY(enabled->isChecked());
    // Same settings with the next port number, which makes it a different server of the list.
    korvix::ServerSettings other = m_server->settings();
    other.port += 1;
    m_services->data.servers.append(std::make_shared<korvix::Server>(other));
    m_services->serversChanged();
    m_form->selectServer(1);
    QVERIFY(!enabled->isChecked());
    // Covers the steps since the last take: neither the query, nor the box it set, nor the two
    // selections queued a line.
    QVERIFY(m_server->takeCommands().empty());
}

void OptionPagesTest::modsPageListsAndCommands()
{
    showTab(u"TabSheet17"_s);
    auto* variableFiles = child<QComboBox>(u"ComboBox2"_s);
    auto* commandFiles = child<QComboBox>(u"ComboBox3"_s);
    korvix::VariableGrid* variables = m_form->modsPage().variableGrid();
    korvix::VariableGrid* commands = m_form->modsPage().commandGrid();
    QCOMPARE(korvix::designName(variables), u"modvars"_s);
    QCOMPARE(korvix::designName(commands), u"modexec"_s);
    // The user's file and the shipped example, none chosen, both grids empty.
    QVERIFY(variableFiles->findText(u"Test de.mdv"_s) >= 0);
    QVERIFY(variableFiles->findText(u"Beispiel-Mod de.mdv"_s) >= 0);
    QCOMPARE(variableFiles->currentIndex(), -1);
    QCOMPARE(variables->model()->rowCount(), 0);
    QCOMPARE(commands->model()->rowCount(), 0);

    variableFiles->setCurrentIndex(variableFiles->findText(u"Test de.mdv"_s));
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the test
    // emits it itself.
    Q_EMIT variableFiles->activated(variableFiles->currentIndex());
    QCOMPARE(variables->model()->rowCount(), 2);
    // The two lists are independent: choosing a variable file leaves the command grid empty.
    QCOMPARE(commands->model()->rowCount(), 0);
    commandFiles->setCurrentIndex(commandFiles->findText(u"Test de.mdx"_s));
    Q_EMIT commandFiles->activated(commandFiles->currentIndex());
    QCOMPARE(commands->model()->rowCount(), 2);
    // One column fewer than the variable grid, since a command has no value to show.
    QCOMPARE(commands->model()->columnCount(), 3);
    QCOMPARE(commands->model()->headerData(1, Qt::Horizontal).toString(), u"Befehl"_s);
    // The text up to the semicolon, with its quotes kept as they are in the file.
    QCOMPARE(commands->model()->index(1, 1).data().toString(), u"say \"hallo\""_s);

    // A variable row read and set in place through Edit12, even after another grid's row was chosen.
    m_game->setVariable("sv_pam", "0");
    showTab(u"TabSheet4"_s);
    // A value cell of another grid becomes current here; the click reads nothing, and the log
    // below confirms it by starting with sv_pam.
    clickCell(page().variableGrid(), 3, 2);
    showTab(u"TabSheet17"_s);
    clickCell(variables, 0, 0);
    QCOMPARE(variables->model()->index(0, 2).data().toString(), u"0"_s);
    clickCell(variables, 0, 2);
    QTest::mouseDClick(variables->viewport(), Qt::LeftButton, {},
                       variables->visualRect(variables->model()->index(0, 2)).center());
    // This grid has an edit box of its own, separate from the Edit11 of the options page.
    QCOMPARE(korvix::designName(variables->editBox()), u"Edit12"_s);
    variables->editBox()->setText(u"1"_s);
    QTest::keyClick(variables->editBox(), Qt::Key_Return);
    QCOMPARE(m_game->variable("sv_pam").value_or(""), std::string("1"));
    // The same sequence as on the options page: read, set without a blank before the quote, read
    // back.
    QCOMPARE(serverLog(), (QStringList{u"sv_pam"_s, u"set sv_pam\"1\""_s, u"sv_pam"_s}));

    // Column 0 of a command row sends its line as it stands, without the busy indicator; the other
    // columns send nothing.
    ShowCounter busy(child<QPushButton>(u"Button15"_s));
    clickCell(commands, 1, 1);
    clickCell(commands, 1, 2);
    // Still the three lines of the variable row, so columns 1 and 2 stayed silent.
    QCOMPARE(serverLog().size(), 3);
    clickCell(commands, 1, 0);
    QCOMPARE(serverLog().last(), u"say \"hallo\""_s);
    QCOMPARE(busy.shows, 0);
    // A second click on the same icon cell sends again.
    clickCell(commands, 1, 0);
    // Three lines from before and one per click on the icon make five. The current cell does not
    // change on the second click, so sending must follow the click and not the change of cell.
    QCOMPARE(serverLog().size(), 5);
    QVERIFY(m_server->takeCommands().empty());

    // A chosen file that is gone keeps its list.
    std::filesystem::remove(std::filesystem::path(m_dir->path().toStdString()) / "codcfg" / "Test de.mdv");
    Q_EMIT variableFiles->activated(variableFiles->currentIndex());
    QCOMPARE(variables->model()->rowCount(), 2);
}

void OptionPagesTest::secondClickWhileAnExchangeRunsDoesNothing()
{
    // A silent server keeps the first read waiting; a second query pressed meanwhile is ignored.
    m_game->setSilent(true);
    showTab(u"TabSheet4"_s);
    auto* query = child<QToolButton>(u"SpeedButton14"_s);
    bool tried = false;
    // 50 ms is well within the first timeout of 300 ms, so this runs inside the event loop of the
    // waiting exchange while the click further down has not yet returned.
    QTimer::singleShot(50, this, [&] {
        QVERIFY(m_form->exchanges().isRunning());
        // Called directly and not through clicks, so it is the running exchange that has to turn
        // them away and not a blocked window. They cover a password read, a row read and a command
        // of another page.
        m_form->gameOptionsPage().readPassword();
        m_form->gameOptionsPage().readRow(0);
        m_form->punkbusterPage().sendCommand("pb_sv_ver");
        tried = true;
    });
    QTest::mouseClick(query, Qt::LeftButton);
    // Proves that the attempts were really made during the click; otherwise the check of the log
    // would say nothing.
    QVERIFY(tried);
    m_game->setSilent(false);
    // Only the first read's attempts reached the server.
    for (const QString& line : serverLog())
        QCOMPARE(line, u"g_password"_s);
}

// Supplies main() with a QApplication for the widgets; the moc file follows because the class with
// Q_OBJECT stands in this source file.
QTEST_MAIN(OptionPagesTest)
#include "OptionPagesTest.moc"
