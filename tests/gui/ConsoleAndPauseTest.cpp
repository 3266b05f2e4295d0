// The console page against simulated servers, the pause while minimised, and the hook library message.
#include "core/Server.h"
#include "MarkedTexts.h"
#include "ui/widgets/DesignNames.h"
#include "testserver/ServerFarm.h"
#include "ui/main/AppServices.h"
#include "ui/main/HookLibrary.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui/main/ProgramEndSignals.h"
#include "ui/main/MainWindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

class ConsoleAndPauseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void consoleShowsTheRconReply();
    void consoleWithoutPasswordSendsABareDatagram();
    void withoutPasswordTheConsoleAndThePagesSayNoAtOnce_data();
    void withoutPasswordTheConsoleAndThePagesSayNoAtOnce();
    void abbruchEndsTheRetriesOfADeadServer();
    void closingTheWindowEndsTheRetriesOfADeadServer();
    void minimisingPausesPollingAndEmptiesPlayerTables();
    void missingHookLibraryIsReportedOnceAndTheProgramRunsOn();
    void selectingTheShownServerAgainKeepsItsPage();
    void rconActionsFollowTheSelection();
    void schedulerTickPollsVisibleServersAndStopsCleanly();
    void signalEndsTheProgramThroughTheCloseSequence_data();
    void signalEndsTheProgramThroughTheCloseSequence();
    void workersReportTransfersToWhicheverWindowIsThere();
    void failedAutosaveIsShownOnce();

private:
    std::shared_ptr<korvix::Server> addServer(const ts::GameServer& game, const std::string& password);
    void runConsole(const QString& text);

    // Declared so that destruction, which runs backwards, takes the window before the services,
    // the services before the simulated servers, and the folder last. cleanup() keeps the same
    // order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ts::ServerFarm> m_farm;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::MainWindow> m_form;
};

void ConsoleAndPauseTest::initTestCase()
{
    korvix::MessageBox::setTestMode(true);
}

void ConsoleAndPauseTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The key for stored passwords is kept below this folder. failedAutosaveIsShownOnce() later
    // points the variable at a place where no folder can be made.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path dir = m_dir->path().toStdString();
    m_farm = std::make_unique<ts::ServerFarm>();
    // Both paths are the empty temporary folder, so no data of the source tree plays a part in
    // these tests.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    m_form->show();
    // The slots click buttons, minimise the window and ask whether parts of it are visible, so it
    // has to be on screen before they begin.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void ConsoleAndPauseTest::cleanup()
{
    // The window refers to the services and goes first. The farm stays until the services are
    // gone, so that anything still talking to a simulated server finds it there.
    m_form.reset();
    m_services.reset();
    m_farm.reset();
    m_dir.reset();
    // Cleared at the end, so a slot sees any message that came up since its own init().
    korvix::MessageBox::clearShown();
}

// Enters the simulated server in the program's list and selects it. The farm must be started
// first, as its port is read here. The new server is always the last one, so after two calls index
// 1 is selected.
std::shared_ptr<korvix::Server> ConsoleAndPauseTest::addServer(const ts::GameServer& game, const std::string& password)
{
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = game.port();
    settings.rconPassword = password;
    auto server = std::make_shared<korvix::Server>(settings);
    // No poll has run yet, so the server is marked online by hand. The scheduler test takes this
    // back to see a poll set it.
    server->update([](korvix::ServerState& s) { s.status.online = true; });
    m_services->data.servers.append(server);
    // The window must learn of the longer list before the new index is selected in it.
    m_services->serversChanged();
    m_form->selectServer(static_cast<int>(m_services->data.servers.count()) - 1);
    return server;
}

// Returns when the exchange is over, since the click is handled within the call. What should
// happen during the exchange must be armed as a timer before this is called.
void ConsoleAndPauseTest::runConsole(const QString& text)
{
    auto* tabs = korvix::findDesigned<QTabWidget>(*m_form, u"PageControl1"_s);
    // The console page has to be in front, because a click on a button of a hidden page would not
    // arrive.
    tabs->setCurrentWidget(korvix::findDesigned<QWidget>(*m_form, u"TabSheet7"_s));
    korvix::findDesigned<QLineEdit>(*m_form, u"Edit1"_s)->setText(text);
    QTest::mouseClick(korvix::findDesigned<QPushButton>(*m_form, u"Button1"_s), Qt::LeftButton);
}

void ConsoleAndPauseTest::consoleShowsTheRconReply()
{
    ts::ServerConfig config;
    config.rconPassword = "console-pw";
    config.mapname = "mp_carentan";
    auto& game = m_farm->addServer(config);
    m_farm->start();
    addServer(game, "console-pw");
    runConsole(u"status"_s);
    const QString shown = korvix::findDesigned<QPlainTextEdit>(*m_form, u"RichEdit1"_s)->toPlainText();
    // What the server printed, without the datagram's header.
    QVERIFY2(shown.startsWith(u"map: mp_carentan"_s), qPrintable(shown));
    // The input line is emptied after sending, and the log below shows that the command went out
    // exactly once.
    QVERIFY(korvix::findDesigned<QLineEdit>(*m_form, u"Edit1"_s)->text().isEmpty());
    QCOMPARE(game.rconLog().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(game.rconLog()[0].command), u"status"_s);
}

// Without a password the text goes out as a plain query and not as an rcon command. The reply is
// shown with its first line "statusResponse", whereas an rcon reply loses its header.
void ConsoleAndPauseTest::consoleWithoutPasswordSendsABareDatagram()
{
    auto& game = m_farm->addServer(ts::ServerConfig{});
    m_farm->start();
    addServer(game, "");
    runConsole(u"getstatus"_s);
    const QString shown = korvix::findDesigned<QPlainTextEdit>(*m_form, u"RichEdit1"_s)->toPlainText();
    QVERIFY2(shown.startsWith(u"statusResponse\n"_s), qPrintable(shown));
}

void ConsoleAndPauseTest::withoutPasswordTheConsoleAndThePagesSayNoAtOnce_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("password");
    // What the console shows: the notice, or the start of the server's reply.
    QTest::addColumn<QString>("shown");

    const QString notice = u"<msg.rcon.nopassword>"_s;
    QTest::newRow("rcon command") << u"status"_s << QString() << notice;
    QTest::newRow("command with arguments") << u"map mp_toujane"_s << QString() << notice;
    QTest::newRow("a query's name inside another line") << u"say getstatus"_s << QString() << notice;
    QTest::newRow("open query in capitals") << u"  GETSTATUS"_s << QString() << u"statusResponse\n"_s;
    QTest::newRow("open query with argument") << u"getinfo xyz"_s << QString() << u"infoResponse\n"_s;
    QTest::newRow("rcon line with a typed password") << u"rcon pw status"_s << QString() << u"map: "_s;
    QTest::newRow("with password") << u"status"_s << u"pw"_s << u"map: "_s;
}

void ConsoleAndPauseTest::withoutPasswordTheConsoleAndThePagesSayNoAtOnce()
{
    QFETCH(QString, command);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    ts::ServerConfig config;
    config.rconPassword = "pw";
    auto& game = m_farm->addServer(config);
    m_farm->start();
    // A language that marks each text with its key.
    const MarkedOwnTexts marked;
    addServer(game, password.toStdString());
    auto* notice = m_form->findChild<QLabel*>(u"noRconPasswordNotice"_s);
    QVERIFY(notice);
    QCOMPARE(notice->isVisible(), password.isEmpty());
    if (password.isEmpty())
        QVERIFY2(notice->text().startsWith(u"<main.norconpassword>"_s), qPrintable(notice->text()));

    const bool refused = shown.startsWith(u"<msg.rcon.nopassword>"_s);
    // A refused line must not go out at all: the server would not answer it, and the window would
    // wait through every retry.
    game.setSilent(refused);
    const auto before = game.datagramCount();
    runConsole(command);
    const QString reply = korvix::findDesigned<QPlainTextEdit>(*m_form, u"RichEdit1"_s)->toPlainText();
    QVERIFY2(reply.startsWith(shown), qPrintable(reply));
    if (refused) {
        QCOMPARE(game.datagramCount(), before);
        // The line stays for when the password has been entered.
        QCOMPARE(korvix::findDesigned<QLineEdit>(*m_form, u"Edit1"_s)->text(), command);
    }

    // Entering the password takes the notice away with the next refresh.
    m_services->data.servers.at(0)->setRconPassword("pw");
    m_form->selectServer(0);
    QVERIFY(!notice->isVisible());
}

// The server receives the datagrams and never answers, so the console goes on trying. Two timers
// act during that time: at 2000 ms a second command is tried, at 2500 ms the abort button is
// clicked. Both are armed before runConsole(), which does not return until the exchange ends.
void ConsoleAndPauseTest::abbruchEndsTheRetriesOfADeadServer()
{
    auto& game = m_farm->addServer(ts::ServerConfig{});
    game.setSilent(true);
    m_farm->start();
    addServer(game, "pw");
    int repaintTicks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++repaintTicks; });
    ticker.start(50);
    // Pressed while the console waits: the window must still take this click.
    int countWhileRunning = -1;
    QTimer::singleShot(2000, this, [this, &game, &countWhileRunning] {
        // A second exchange while one runs is refused: it returns at once and sends nothing.
        const auto before = game.datagramCount();
        m_form->sendConsoleCommand();
        countWhileRunning = static_cast<int>(game.datagramCount() - before);
    });
    QTimer::singleShot(2500, this, [this] {
        auto* abort = korvix::findDesigned<QPushButton>(*m_form, u"Button15"_s);
        QVERIFY(abort->isVisible());
        QTest::mouseClick(abort, Qt::LeftButton);
    });
    runConsole(u"status"_s);
    // The button is shown just while an exchange runs.
    QVERIFY(!korvix::findDesigned<QPushButton>(*m_form, u"Button15"_s)->isVisible());
    QVERIFY2(game.datagramCount() < 5, "the retries ended at the next attempt");
    QCOMPARE(countWhileRunning, 0);
    // A tick each 50 ms over about 2.5 seconds would give some 50. Asking for more than 20 leaves
    // room for a slow machine and still fails if the wait blocks the window.
    QVERIFY2(repaintTicks > 20, "the event loop kept running while the console waited");
    QVERIFY(korvix::findDesigned<QPlainTextEdit>(*m_form, u"RichEdit1"_s)->toPlainText().isEmpty());
}

void ConsoleAndPauseTest::closingTheWindowEndsTheRetriesOfADeadServer()
{
    auto& game = m_farm->addServer(ts::ServerConfig{});
    game.setSilent(true);
    m_farm->start();
    addServer(game, "pw");
    bool closed = false;
    // Waits for the first attempt to reach the server, then closes the window as the user would.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [this, &game, &closed, &poll] {
        if (game.datagramCount() == 0)
            return;
        // Stopped before close(), so that no further timeout can close the window a second time
        // while the first call is at work.
        poll.stop();
        closed = m_form->close();
    });
    poll.start(20);
    runConsole(u"map mp_toujane"_s);
    QVERIFY(closed);
    QVERIFY(!m_form->isVisible());
    // The close came right after the first datagram. One more may already be on its way, but a
    // third would mean that the retries went on.
    QVERIFY2(game.datagramCount() < 3, "the retries went on after the window was closed");
    QVERIFY(!m_form->exchanges().isRunning());
}

void ConsoleAndPauseTest::minimisingPausesPollingAndEmptiesPlayerTables()
{
    auto& game = m_farm->addServer(ts::ServerConfig{});
    m_farm->start();
    auto server = addServer(game, "");
    // One blank player is enough: the table is then known to be filled, and finding it empty later
    // is the work of the minimising.
    server->update([](korvix::ServerState& s) { s.status.players.push_back({}); });
    m_form->showMinimized();
    // The change of the window state arrives as an event, so the pause is waited for. The player
    // table must be empty by the time the pause is seen.
    QTRY_VERIFY(m_services->engine->isPaused());
    QVERIFY(server->snapshot().status.players.empty());
    m_form->showNormal();
    QTRY_VERIFY(!m_services->engine->isPaused());
}

// Tells two failures apart: a file that cannot be found and a library that loads but lacks the
// needed entries. Both messages name libpalisk.so, whatever file was asked for.
void ConsoleAndPauseTest::missingHookLibraryIsReportedOnceAndTheProgramRunsOn()
{
    korvix::HookLibrary missing;
    QVERIFY(!missing.load(m_dir->path() + u"/no-such-libpalisk.so"_s));
    QCOMPARE(korvix::MessageBox::shown(), QStringList{u"libpalisk.so not found! Quick-Commando features disabled! "_s});
    QVERIFY(!missing.available());

    korvix::MessageBox::clearShown();
    korvix::HookLibrary wrong; // a real library without the two entries
    // The C math library is a real library that the loader finds by name, so loading succeeds and
    // the missing entries are what fails.
    QVERIFY(!wrong.load(u"libm.so.6"_s));
    QCOMPARE(korvix::MessageBox::shown(), QStringList{u"Wrong DLL: libpalisk.so Quick-Commando features disabled! "_s});
}

void ConsoleAndPauseTest::selectingTheShownServerAgainKeepsItsPage()
{
    ts::ServerConfig config;
    config.rconPassword = "console-pw";
    auto& game = m_farm->addServer(config);
    m_farm->start();
    // Both entries point to the same simulated server. The second call leaves index 1 selected, so
    // the reply below belongs to index 1.
    addServer(game, "console-pw");
    addServer(game, "console-pw");
    runConsole(u"status"_s);
    const auto* reply = korvix::findDesigned<QPlainTextEdit>(*m_form, u"RichEdit1"_s);
    const QString shown = reply->toPlainText();
    QVERIFY(!shown.isEmpty());
    // A click on the selected row selects the same server again.
    m_form->selectServer(1);
    QCOMPARE(reply->toPlainText(), shown);
    // Another server starts its page afresh.
    m_form->selectServer(0);
    QVERIFY(reply->toPlainText().isEmpty());
}

// The password action needs an rcon password on the selected server; the actions on all players
// also need a filled player table. The states are read after each selection, so the cases run in
// order on the same two servers.
void ConsoleAndPauseTest::rconActionsFollowTheSelection()
{
    auto& game = m_farm->addServer(ts::ServerConfig{});
    m_farm->start();
    addServer(game, ""); // index 0: no rcon password
    auto admin = addServer(game, "pw");
    const auto enabled = [this](const char* name) {
        return korvix::findDesigned<QAction>(*m_form, QString::fromLatin1(name))->isEnabled();
    };
    struct Case
    {
        int index;
        bool withTable;
        bool password;
        bool players;
    };
    // The table is filled on the server with the password alone, and it stays filled. The last
    // case goes back to index 0 and shows that another server's table does not switch the actions
    // on.
    const Case cases[] = {
        {0, false, false, false}, {1, false, true, false}, {1, true, true, true}, {0, true, false, false}};
    for (const auto& c : cases) {
        if (c.withTable)
            admin->update([](korvix::ServerState& s) { s.status.rconPlayers.push_back({}); });
        m_form->selectServer(c.index);
        QCOMPARE(enabled("Serverpasswortndern1"), c.password);
        for (const char* name : {"extanalleSpielersenden1", "AlleSpielerKicken1", "AlleSpielerkickenGrund1"})
            QCOMPARE(enabled(name), c.players);
    }
}

void ConsoleAndPauseTest::schedulerTickPollsVisibleServersAndStopsCleanly()
{
    ts::ServerConfig config;
    config.hostname = "Ticked Server";
    auto& game = m_farm->addServer(config);
    m_farm->start();
    auto server = addServer(game, "");
    // Undoes what addServer() set, so that being online later can come just from an answered poll.
    server->update([](korvix::ServerState& s) { s.status.online = false; });
    m_services->engine->start();
    // Empties the slots, so a visible server below proves that a tick of the scheduler filled
    // them.
    m_services->engine->fillPollSlots(korvix::PollPolicy::None); // the ticks fill them
    // Fast ticks make it likely that closing meets a tick on its way to this thread.
    m_form->startScheduler(20);
    QTRY_VERIFY_WITH_TIMEOUT(m_services->engine->visibleServers().size() == 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(game.getstatusCount() > 0, 10000);
    const auto online = [&] { return server->snapshot().status.online; };
    QTRY_VERIFY_WITH_TIMEOUT(online(), 10000);
    // Twenty quick stops and starts with a 1 ms interval. A tick announced before a stop may still
    // arrive after it, and that must do no harm, also when the window closes right after the last
    // start.
    for (int round = 0; round < 20; ++round) {
        m_form->stopScheduler();
        m_form->startScheduler(1);
    }
    m_form->close();
    m_services->engine->stop();
    // addServer() left the name unset. It was filled with the hostname that the server reported
    // when it was polled.
    QCOMPARE(QString::fromStdString(server->settings().name), u"Ticked Server"_s);
}

namespace {

// Counts the close events a window gets.
class CloseWatcher : public QObject
{
public:
    int closes = 0;

protected:
    // Counts and then passes the event on by returning the base result, so the close sequence
    // itself runs as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void ConsoleAndPauseTest::signalEndsTheProgramThroughTheCloseSequence_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("inTray");
    // Each row gives a signal and whether the window is hidden. The hidden rows matter because the
    // end of the program must not depend on a visible window being closed.
    QTest::newRow("SIGTERM, window shown") << SIGTERM << false;
    QTest::newRow("SIGTERM, window hidden in the tray") << SIGTERM << true;
    QTest::newRow("SIGINT, window hidden in the tray") << SIGINT << true;
}

void ConsoleAndPauseTest::signalEndsTheProgramThroughTheCloseSequence()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, inTray);
    if (inTray)
        m_form->hide();
    CloseWatcher watcher;
    m_form->installEventFilter(&watcher);
    korvix::endProgramOnSignals(m_form.get());
    bool gaveUp = false;
    // Raised from within the event loop. Before exec() runs, a request to quit would have no
    // effect and the loop would then go on forever.
    QTimer::singleShot(0, this, [signalNumber] { ::raise(signalNumber); });
    QTimer::singleShot(20000, this, [&gaveUp] {
        gaveUp = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QVERIFY2(!gaveUp, "the event loop did not end");
    // Exactly one close event: the signal goes through the window's close sequence and does not
    // run it twice.
    QCOMPARE(watcher.closes, 1);
    m_form->removeEventFilter(&watcher);
}

// The transfer signals belong to the services and not to a window. The workers can therefore
// report while no window exists, and a window made later hears of later transfers.
void ConsoleAndPauseTest::workersReportTransfersToWhicheverWindowIsThere()
{
    ts::ServerConfig config;
    config.rconPassword = "busy-pw";
    auto& game = m_farm->addServer(config);
    m_farm->start();
    addServer(game, "busy-pw");
    QSignalSpy started(&m_services->workerSignals, &korvix::WorkerSignals::transferStarted);
    QSignalSpy finished(&m_services->workerSignals, &korvix::WorkerSignals::transferFinished);
    m_services->engine->start();
    // Server 0 is the selected one, so this gives it a slot and the queue gets worked off.
    m_services->engine->fillPollSlots(korvix::PollPolicy::SelectedOnly);
    m_services->engine->queueCommand(0, "say one");
    // The pause between the two commands keeps the queue busy while the window is destroyed. It
    // counts as no transfer and reaches no server, which is why 2 starts and 2 ends are expected
    // for 3 entries.
    m_services->engine->queueCommand(0, "sleep300");
    m_services->engine->queueCommand(0, "say two");
    QTRY_VERIFY_WITH_TIMEOUT(game.rconLog().size() >= 1, 10000);
    // The window goes while the workers are still busy with the queue.
    m_form.reset();
    QTRY_VERIFY_WITH_TIMEOUT(game.rconLog().size() >= 2, 10000);
    QTRY_COMPARE(started.count(), 2);
    QTRY_COMPARE(finished.count(), 2);

    // A window made later gets the news of later transfers.
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    auto* label = korvix::findDesigned<QLabel>(*m_form, u"Label15"_s);
    QStringList seen;
    // Connected after the window made its own connections, and queued, since the signal comes from
    // a worker thread. Queued calls to one thread arrive in order, so the window has set the label
    // before its text is noted here.
    connect(
        &m_services->workerSignals, &korvix::WorkerSignals::transferStarted, label, [&] { seen << label->text(); },
        Qt::QueuedConnection);
    m_services->engine->queueCommand(0, "say three");
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
    QCOMPARE(seen.first(), u"Datenübertragung aktiv"_s);
    QTRY_VERIFY(label->text().isEmpty());
    m_services->engine->stop();
}

void ConsoleAndPauseTest::failedAutosaveIsShownOnce()
{
    auto& game = m_farm->addServer(ts::ServerConfig{});
    m_farm->start();
    auto server = addServer(game, "");
    // A password in the list is what makes saving need the key.
    server->setRconPassword("kept-secret");
    // The key's folder cannot be made: every save of the list is refused.
    QFile blocker(m_dir->path() + u"/blocked"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toLocal8Bit());
    korvix::MessageBox::clearShown();
    const auto t0 = std::chrono::steady_clock::now();
    // The time is passed in, so four failed saves three minutes apart take no real waiting. Only
    // the first may show a message.
    for (int minutes : {0, 3, 6, 9})
        m_form->autosaveAndReport(t0 + std::chrono::minutes(minutes));
    QTRY_COMPARE(korvix::MessageBox::shown().size(), 1);
    // The message comes up with a delay, so a second one could still be on its way. The short wait
    // gives it the chance to appear before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    const QString text = korvix::MessageBox::shown().first();
    // The message must name the path that failed, so that the user can act on it, and must not
    // give away the password that was to be saved.
    QVERIFY2(text.contains(blocker.fileName()) && text.contains(u"writable"_s), qPrintable(text));
    QVERIFY(!text.contains(u"kept-secret"_s));
}

QTEST_MAIN(ConsoleAndPauseTest)
#include "ConsoleAndPauseTest.moc"
