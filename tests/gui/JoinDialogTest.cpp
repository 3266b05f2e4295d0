// The game launcher "Server betreten": opening from the server list and the browser, the join itself
// through a runner that records what it was given, the histories and the log, the after-join actions,
// and, against a simulated full server, the kick of the high pinger and the wait for the free slot.
#include "FastPolling.h"
#include "MarkedTexts.h"
#include "ui/widgets/DesignNames.h"
#include "app/ProgramWindows.h"
#include "browser/FoundServers.h"
#include "core/Server.h"
#include "storage/AtomicFile.h"
#include "testserver/ServerFarm.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/launcher/ColourNameBox.h"
#include "ui/launcher/JoinDialog.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;
using Words = std::vector<std::string>;

class JoinDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensForTheSelectedServer_data();
    void opensForTheSelectedServer();
    void historiesAreLoadedAtStart();
    void anEmptyNameIsRefused();
    void enterInThePasswordBoxStartsTheGame();
    void aMissingProgramIsToldWhereToNameItAndNothingRecorded();
    void anotherEnginesServerIsToldHowToJoinItAndNothingRecorded();
    void launcherProblemsAreWarningsInTheInterfaceLanguage_data();
    void launcherProblemsAreWarningsInTheInterfaceLanguage();
    void afterJoinAction_data();
    void afterJoinAction();
    void browserRecordsJoinByTheirProtocol();
    void fullServerWithRconKicksTheHighPingerAndJoinsAtTheFreeSlot();
    void closingWhileWaitingStartsNothing();

private:
    void start();
    void addServer(const korvix::ServerSettings& settings, const std::function<void(korvix::ServerState&)>& status);
    // Runs `act` on the dialog once it is shown modally by `open`; a dialog left open is then closed.
    void whenShown(const std::function<void(korvix::JoinDialog&)>& act, const std::function<void()>& open);
    Words recorded() const;
    // Existence alone is enough: the script writes to a temporary name and renames it when done,
    // so once this is true recorded() sees every argument.
    bool gameStarted() const { return std::filesystem::exists(m_record); }
    // Reaches through m_windows, so start() must have run before this or child() is used.
    korvix::JoinDialog& dialog() const { return m_windows->joinDialog(); }
    template <typename T>
    T* child(const char* name) const
    {
        return korvix::findDesigned<T>(dialog(), QString::fromLatin1(name));
    }
    // A file that does not exist reads as "<missing>", which keeps it apart from an empty file and
    // shows up plainly in a failed comparison.
    std::string file(const char* name) const { return korvix::files::readAll(m_folder / name).value_or("<missing>"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::filesystem::path m_folder;
    std::filesystem::path m_game;
    std::filesystem::path m_record;
    // The windows are built on a reference to these services, so the services must outlive them;
    // declaring them first gives that order on destruction too.
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void JoinDialogTest::initTestCase()
{
    // Set once for the whole run. Messages are then read back through shown(), right after the
    // call that raised them.
    korvix::MessageBox::setTestMode(true);
}

void JoinDialogTest::init()
{
    // Qt Test calls init() before each test function and again for each data row, so no history,
    // log or record carries over from one to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    const std::filesystem::path root = m_dir->path().toStdString();
    // Has to be set before start() builds the services, so that configuration looked up through
    // this variable lands in the temporary folder.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    m_folder = root / "data";
    m_game = root / "games" / "cod2" / "CoD2MP_s.exe";
    m_record = root / "record.txt";
    std::filesystem::create_directories(m_folder);
    std::filesystem::create_directories(m_game.parent_path());
    // The game file only has to exist: it is handed to the script as an argument and is never run
    // itself.
    QVERIFY(korvix::files::writeAtomically(m_game, "MZ"));
    // Stands in for wine: the folder it runs in, then one argument per line, the file appearing whole.
    QVERIFY(korvix::files::writeAtomically(root / "runner.sh",
                                           "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                                               m_record.string() + ".tmp'\nmv '" + m_record.string() + ".tmp' '" +
                                               m_record.string() + "'\n",
                                           0755));
    // The list of shown messages is static and outlives a test, so it is emptied here; otherwise a
    // test that expects exactly one message would also count those of earlier ones.
    korvix::MessageBox::clearShown();
}

void JoinDialogTest::start()
{
    // Kept apart from init() because the histories are read while the program is built: a test
    // that needs names.txt or passes.txt writes them first and then calls start().
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(m_folder, KORVIX2_SOURCE_DATA_DIR),
                                                       korvix::test::fastPollTiming());
    m_services->settings.fadeIn = false;
    // The neutral choice, so that a join leaves the main window alone unless a test picks another
    // action.
    m_services->settings.joinAction = korvix::JoinAction::keepOpen;
    // Three steps up from the game file: root/games/cod2, root/games, root, which is where init()
    // put the script.
    m_services->settings.runner = (m_game.parent_path().parent_path().parent_path() / "runner.sh").string();
    // Only protocol 118 gets a program. The test for a missing program relies on protocol 21
    // having none.
    m_services->settings.setExePathFor(118, m_game.string());
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
}

void JoinDialogTest::cleanup()
{
    // cleanup() also runs after a failed test, perhaps before start() was reached, hence the
    // check. Scheduler and engine are stopped while the objects they work on still exist.
    if (m_windows) {
        m_windows->mainWindow().stopScheduler();
        m_services->engine->stop();
    }
    // Windows go before the services they refer to, and the folder goes last because its removal
    // deletes the files both were using.
    m_windows.reset();
    m_services.reset();
    m_dir.reset();
}

void JoinDialogTest::addServer(const korvix::ServerSettings& settings,
                               const std::function<void(korvix::ServerState&)>& status)
{
    // The status is filled in before the server joins the list, so whatever reacts to
    // serversChanged() or to the selection already finds it complete. The new server is the last
    // row: with one server the count is 1 and row 0 is selected, which is why tests prepare the
    // dialog for index 0.
    auto server = std::make_shared<korvix::Server>(settings);
    server->update(status);
    m_services->data.servers.append(server);
    m_services->serversChanged();
    m_windows->mainWindow().selectServer(int(m_services->data.servers.count()) - 1);
}

void JoinDialogTest::whenShown(const std::function<void(korvix::JoinDialog&)>& act, const std::function<void()>& open)
{
    bool acted = false;
    // open() blocks in the dialog's modal loop, so the work is queued beforehand and runs from
    // inside that loop. The references to act and acted stay valid because open() returns only
    // after the dialog is closed.
    QTimer::singleShot(0, this, [this, &act, &acted] {
        acted = true;
        QCOMPARE(QApplication::activeModalWidget(), &dialog());
        act(dialog());
        if (dialog().isVisible())
            dialog().reject();
    });
    open();
    // Fails if open() came back without running an event loop, for example because no dialog was
    // opened; otherwise the checks inside act would be skipped unnoticed.
    QVERIFY(acted);
}

Words JoinDialogTest::recorded() const
{
    // Splits at each newline and drops what follows the last one. "a\nb\n" gives "a" from 0 to 1
    // and "b" from 2 to 3, then the search from 4 finds nothing. No record file gives an empty
    // list.
    const std::string text = korvix::files::readAll(m_record).value_or("");
    Words lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

void JoinDialogTest::opensForTheSelectedServer_data()
{
    QTest::addColumn<bool>("passwordSet");
    QTest::addColumn<QString>("joinPassword");
    QTest::addColumn<bool>("queryShown");

    // The middle row separates the two conditions: a server known to want a password, whose
    // password is not known, must not show Button3.
    QTest::newRow("no join password") << false << QString() << false;
    QTest::newRow("join password set, not read") << true << QString() << false;
    QTest::newRow("join password read by the worker") << true << u"clan"_s << true;
}

void JoinDialogTest::opensForTheSelectedServer()
{
    QFETCH(bool, passwordSet);
    QFETCH(QString, joinPassword);
    QFETCH(bool, queryShown);
    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28960;
    settings.name = "^1Red ^7Server";
    addServer(settings, [&](korvix::ServerState& s) {
        s.status.passwordProtected = passwordSet;
        s.status.joinPassword = joinPassword.toStdString();
    });

    whenShown(
        [&](korvix::JoinDialog& form) {
        QCOMPARE(korvix::designName(&form), u"TForm6"_s);
        QCOMPARE(form.windowTitle(), u"Server betreten"_s);
        QVERIFY(!form.joinsFromBrowser());
        QCOMPARE(child<korvix::ColourNameBox>("PaintBox2")->name(), u"^1Red ^7Server"_s);
        // No names.txt exists here, so the player's name is the built-in default.
        QCOMPARE(child<korvix::ColourNameBox>("PaintBox1")->name(), u"^9Kor^1vix^42 ^3User"_s);
        QCOMPARE(child<QPushButton>("Button3")->isVisible(), queryShown);
        QVERIFY(child<QComboBox>("ComboBox1")->isVisible());
        if (queryShown)
            QCOMPARE(child<QComboBox>("ComboBox1")->currentText(), joinPassword);
        QCOMPARE(child<QPushButton>("Button1")->text(), u"Server betreten"_s);
        QVERIFY(child<QTimer>("Timer2")->isActive());
        // Editing the name must redraw the coloured preview at once, without the dialog being
        // confirmed.
        child<QComboBox>("ComboBox2")->setEditText(u"^2Green"_s);
        QCOMPARE(child<korvix::ColourNameBox>("PaintBox1")->name(), u"^2Green"_s);
        QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QVERIFY(!child<QTimer>("Timer2")->isActive());
        },
        [this] { korvix::findDesigned<QAction>(m_windows->mainWindow(), u"Serverbetreten1"_s)->trigger(); });
    QVERIFY(!gameStarted());

    // A double click on the server list opens it the same way.
    QTableView* grid = m_windows->mainWindow().servergrid();
    // The signal is emitted directly, so no mouse position has to be worked out; any valid cell of
    // row 0 stands for the server.
    const QModelIndex cell = grid->model()->index(0, 1);
    whenShown([](korvix::JoinDialog& form) { QVERIFY(!form.joinsFromBrowser()); },
              [&] { Q_EMIT grid->doubleClicked(cell); });
}

void JoinDialogTest::historiesAreLoadedAtStart()
{
    // Both files run from oldest to newest, one entry per CRLF line, and the last line becomes the
    // current text.
    QVERIFY(korvix::files::writeAtomically(m_folder / "names.txt", "Old\r\n^1Last\r\n"));
    QVERIFY(korvix::files::writeAtomically(m_folder / "passes.txt", "plain-old\r\nnewest\r\n"));
    start();
    auto* names = child<QComboBox>("ComboBox2");
    auto* passwords = child<QComboBox>("ComboBox1");
    QCOMPARE(names->count(), 2);
    QCOMPARE(names->currentText(), u"^1Last"_s);
    QCOMPARE(passwords->count(), 2);
    QCOMPARE(passwords->currentText(), u"newest"_s);
}

void JoinDialogTest::anEmptyNameIsRefused()
{
    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28960;
    addServer(settings, [](korvix::ServerState& s) { s.status.protocol = 118; });
    QVERIFY(dialog().prepareForServer(0));
    dialog().show();
    child<QComboBox>("ComboBox2")->setEditText(QString());
    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    // The refusal must leave the dialog open for a correction and must come before anything is
    // logged.
    QCOMPARE(korvix::MessageBox::shown(), QStringList{u"Bitte einen Spielernamen angeben!"_s});
    QVERIFY(dialog().isVisible());
    QVERIFY(!std::filesystem::exists(m_folder / "JoinLOG.txt"));
}

void JoinDialogTest::enterInThePasswordBoxStartsTheGame()
{
    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28961;
    addServer(settings, [](korvix::ServerState& s) { s.status.protocol = 118; });
    QVERIFY(dialog().prepareForServer(0));
    dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog()));
    // The leading blanks are deliberate: the game and the log get the name as typed, while the
    // history keeps it trimmed.
    child<QComboBox>("ComboBox2")->setEditText(u"  ^1Fox"_s);
    auto* password = child<QComboBox>("ComboBox1");
    password->setFocus();
    password->setEditText(u"s3cret pass"_s);
    QTest::keyClick(password->lineEdit(), Qt::Key_Return);

    QVERIFY(!dialog().isVisible());
    // The dialog closes at once, but the script is a process of its own, so its record is waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(gameStarted(), 5000);
    // The first entry is the working folder, which must be the game's own. The password with a
    // blank in it must arrive as one argument, which shows that no shell splits the command line.
    const Words expected{m_game.parent_path().string(),
                         m_game.string(),
                         "+connect",
                         "127.0.0.1:28961",
                         "+password",
                         "s3cret pass",
                         "+name",
                         "  ^1Fox",
                         "+exec",
                         "config.cfg"};
    QCOMPARE(recorded(), expected);
    QCOMPARE(child<QComboBox>("ComboBox2")->currentText(), u"^1Fox"_s);
    QCOMPARE(file("names.txt"), std::string("^1Fox\r\n"));
    // The password history is written, if at all, without the typed password in readable form.
    QVERIFY(file("passes.txt").find("s3cret") == std::string::npos);
    const std::string log = file("JoinLOG.txt");
    // Only the end of the line is compared, since what precedes it is not fixed. Of the three
    // blanks after "Name:" one is the separator and two belong to the name.
    QVERIFY2(log.ends_with(" Protocol: 118 Server: 127.0.0.1:28961 Name:   ^1Fox Params: +exec config.cfg\r\n"),
             log.c_str());
    QCOMPARE(std::count(log.begin(), log.end(), '\n'), 1L);
}

void JoinDialogTest::aMissingProgramIsToldWhereToNameItAndNothingRecorded()
{
    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28962;
    // start() named a program for protocol 118 only, so this join finds none.
    addServer(settings, [](korvix::ServerState& s) { s.status.protocol = 21; });
    QVERIFY(dialog().prepareForServer(0));
    dialog().show();
    dialog().join();
    // The design's words, then where the program is named.
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY(korvix::MessageBox::shown()[0].startsWith(u"Konnte Call of Duty 1.41 EXE nicht finden\n\n"_s));
    QVERIFY(korvix::MessageBox::shown()[0].contains(u"Pfad zur COD-EXE"_s));
    QVERIFY(!gameStarted());
    // A join that did not start is not recorded as one.
    QVERIFY(!std::filesystem::exists(m_folder / "JoinLOG.txt"));
    QVERIFY(!std::filesystem::exists(m_folder / "names.txt"));
}

void JoinDialogTest::anotherEnginesServerIsToldHowToJoinItAndNothingRecorded()
{
    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 27960;
    settings.rconPassword = "arena-pw";
    // A full OpenArena server: its protocol is no row of the game paths, and nobody is kicked to make
    // room for a game that is not started.
    addServer(settings, [](korvix::ServerState& s) {
        s.status.protocol = 71;
        s.status.codVersion = "ioq3";
        s.status.maxClients = 2;
        for (const char* name : {"Angelyss", "Gargoyle"}) {
            korvix::MergedPlayer player;
            player.name = name;
            player.hasSlot = true;
            player.num = static_cast<int>(s.status.players.size());
            s.status.players.push_back(player);
        }
    });
    QVERIFY(dialog().prepareForServer(0));
    dialog().show();
    auto* join = child<QPushButton>("Button1");
    QCOMPARE(join->text(), u"Server betreten"_s);
    QTest::mouseClick(join, Qt::LeftButton);
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    const QString told = korvix::MessageBox::shown()[0];
    QVERIFY2(told.contains(u"Dieser Server ist ein ioquake3-Server"_s) && told.endsWith(u"/connect 127.0.0.1:27960"_s),
             qPrintable(told));
    QVERIFY(!gameStarted());
    QVERIFY(!std::filesystem::exists(m_folder / "JoinLOG.txt"));
    QVERIFY(!std::filesystem::exists(m_folder / "names.txt"));
}

void JoinDialogTest::launcherProblemsAreWarningsInTheInterfaceLanguage_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("runnerMissing");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("detail");

    const QString player = u"Player"_s;
    QTest::newRow("no program for the version")
        << 21 << u"127.0.0.1"_s << player << QString() << false
        << QStringList{u"msg.join.noexe"_s, u"msg.join.noexe.where"_s} << u"Call of Duty 1.41"_s;
    QTest::newRow("quote in the name") << 118 << u"127.0.0.1"_s << u"a\"b"_s << QString() << false
                                       << QStringList{u"msg.join.unsafename"_s, u"msg.join.notstarted"_s} << QString();
    QTest::newRow("quote in the password")
        << 118 << u"127.0.0.1"_s << player << u"p\"w"_s << false
        << QStringList{u"msg.join.unsafepassword"_s, u"msg.join.notstarted"_s} << QString();
    QTest::newRow("no host name") << 118 << u"bad_host"_s << player << QString() << false
                                  << QStringList{u"msg.join.badaddress"_s, u"msg.join.notstarted"_s} << QString();
    QTest::newRow("starter missing") << 118 << u"127.0.0.1"_s << player << QString() << true
                                     << QStringList{u"msg.join.startfailed"_s, u"msg.join.startfailed.where"_s}
                                     << QString();
}

void JoinDialogTest::launcherProblemsAreWarningsInTheInterfaceLanguage()
{
    QFETCH(int, protocol);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, runnerMissing);
    QFETCH(QStringList, keys);
    QFETCH(QString, detail);
    start();
    if (runnerMissing)
        m_services->settings.runner = (m_folder / "no-such-runner").string();
    // A language that marks each text it gives with its key: the message must be made of its texts.
    const MarkedOwnTexts marked;
    korvix::ServerSettings settings;
    settings.ip = address.toStdString();
    settings.port = 28963;
    addServer(settings, [protocol](korvix::ServerState& s) { s.status.protocol = protocol; });
    QVERIFY(dialog().prepareForServer(0));
    dialog().show();
    child<QComboBox>("ComboBox2")->setEditText(name);
    child<QComboBox>("ComboBox1")->setEditText(password);
    dialog().join();

    QCOMPARE(korvix::MessageBox::shownIcons(), QList<QMessageBox::Icon>{QMessageBox::Warning});
    const QString shown = korvix::MessageBox::shown().value(0);
    for (const QString& key : keys)
        QVERIFY2(shown.contains(u'<' + key + u'>'), qPrintable(shown));
    QVERIFY2(shown.contains(detail), qPrintable(shown));
    QVERIFY(!gameStarted());
    QVERIFY(!std::filesystem::exists(m_folder / "JoinLOG.txt"));
}

void JoinDialogTest::afterJoinAction_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("closed");

    QTest::newRow("keep open") << int(korvix::JoinAction::keepOpen) << false << false;
    QTest::newRow("none chosen") << int(korvix::JoinAction::none) << false << false;
    // A minimised window still counts as visible in Qt, so this row expects closed to be false.
    QTest::newRow("minimise") << int(korvix::JoinAction::minimise) << true << false;
    QTest::newRow("quit") << int(korvix::JoinAction::quit) << false << true;
}

void JoinDialogTest::afterJoinAction()
{
    QFETCH(int, action);
    QFETCH(bool, minimised);
    QFETCH(bool, closed);
    start();
    // Replaces the keepOpen set by start(); the enum travels through the data table as an int.
    m_services->settings.joinAction = static_cast<korvix::JoinAction>(action);
    korvix::MainWindow& main = m_windows->mainWindow();
    main.show();
    // The window has to be really on screen first, or its being hidden afterwards would prove
    // nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28963;
    addServer(settings, [](korvix::ServerState& s) { s.status.protocol = 118; });

    whenShown([](korvix::JoinDialog& form) { form.join(); },
              [&] { korvix::findDesigned<QAction>(main, u"Serverbetreten1"_s)->trigger(); });
    QTRY_VERIFY_WITH_TIMEOUT(gameStarted(), 5000);
    // The action was posted to run once the dialog's modal loop had ended.
    QCoreApplication::processEvents();
    QCOMPARE(main.isMinimized(), minimised);
    // Minimising pauses the polling, as the window's own minimise does.
    QCOMPARE(m_services->engine->isPaused(), minimised);
    QCOMPARE(!main.isVisible(), closed);
}

void JoinDialogTest::browserRecordsJoinByTheirProtocol()
{
    start();
    korvix::FoundServer record;
    record.ip = "192.0.2.7";
    record.port = "28970";
    record.hostname = "^5Found";
    // One read from mservers.dat has no protocol: nothing is started, logged or kept.
    dialog().prepareForFoundServer(record);
    dialog().show();
    QVERIFY(dialog().joinsFromBrowser());
    QVERIFY(!child<QPushButton>("Button3")->isVisible());
    QCOMPARE(child<korvix::ColourNameBox>("PaintBox2")->name(), u"^5Found"_s);
    dialog().join();
    QVERIFY(!dialog().isVisible());
    QVERIFY(!std::filesystem::exists(m_folder / "JoinLOG.txt"));
    QVERIFY(!std::filesystem::exists(m_folder / "names.txt"));

    record.protocol = "118";
    whenShown([](korvix::JoinDialog& form) { form.join(); },
              [&] { Q_EMIT m_windows->browserWindow().joinServerRequested(record); });
    QTRY_VERIFY_WITH_TIMEOUT(gameStarted(), 5000);
    // Index 3 is the address: the working folder, the program and "+connect" come before it.
    QCOMPARE(recorded().at(3), std::string("192.0.2.7:28970"));
}

void JoinDialogTest::fullServerWithRconKicksTheHighPingerAndJoinsAtTheFreeSlot()
{
    ts::ServerFarm farm;
    ts::ServerConfig config;
    config.rconPassword = "join-kick-pw";
    config.maxClients = 3;
    config.players = {{.slot = 0, .name = "Low", .score = 1, .ping = 40, .guid = 111111},
                      {.slot = 1, .name = "High", .score = 2, .ping = 250, .guid = 222222},
                      {.slot = 2, .name = "Mid", .score = 3, .ping = 90, .guid = 333333}};
    ts::GameServer& game = farm.addServer(config);
    farm.start();

    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = game.port();
    settings.rconPassword = "join-kick-pw";
    addServer(settings, [](korvix::ServerState&) {});
    m_services->engine->start();
    m_windows->mainWindow().startScheduler(100);
    auto server = m_services->data.servers.get(0);
    // The slots to kick come from the rcon table, once it is merged into the players (the table is
    // there a moment before the players have their slots).
    QTRY_VERIFY_WITH_TIMEOUT(server->read([](const korvix::ServerState& s) {
        return s.status.maxClients == 3 && s.status.players.size() == 3 && s.status.rconPlayers.size() == 3 &&
               std::all_of(s.status.players.begin(), s.status.players.end(),
                           [](const korvix::MergedPlayer& p) { return p.hasSlot; });
    }),
                             15000);

    QVERIFY(dialog().prepareForServer(0));
    dialog().show();
    auto* join = child<QPushButton>("Button1");
    QCOMPARE(join->text(), u"Highpinger kicken\nServer betreten"_s);
    QTest::mouseClick(join, Qt::LeftButton);
    QCOMPARE(join->text(), u"Bitte warten"_s);
    QVERIFY(!join->isEnabled());
    QVERIFY(dialog().isVisible());
    QVERIFY(!gameStarted());

    QTRY_VERIFY_WITH_TIMEOUT(gameStarted(), 20000);
    QVERIFY(!dialog().isVisible());
    QVERIFY(dialog().waitCount() >= 1);
    QVERIFY(dialog().waitCount() <= korvix::JoinDialog::kWaitChecks);
    Words kicks;
    for (const auto& entry : game.rconLog()) {
        if (entry.command.starts_with("clientkick"))
            kicks.push_back(entry.command);
    }
    QVERIFY2(kicks == Words{"clientkick 1"}, kicks.empty() ? "no kick" : kicks.front().c_str());
    QCOMPARE(recorded().at(3), "127.0.0.1:" + std::to_string(game.port()));
}

void JoinDialogTest::closingWhileWaitingStartsNothing()
{
    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28964;
    settings.rconPassword = "pw";
    // One player on one slot is full, and the rcon password selects the kick and wait path. The
    // engine is not started, so this state never changes and the wait cannot end by itself.
    addServer(settings, [](korvix::ServerState& s) {
        s.status.protocol = 118;
        s.status.maxClients = 1;
        s.status.players.push_back(korvix::MergedPlayer{});
    });
    QVERIFY(dialog().prepareForServer(0));
    dialog().show();
    dialog().join();
    QCOMPARE(child<QPushButton>("Button1")->text(), u"Bitte warten"_s);
    QVERIFY2(m_services->data.servers.get(0)->takeCommands().empty(),
             "without the rcon table no slot is known to kick");
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    QVERIFY(!dialog().isVisible());
    // A timer left running could still act on the closed dialog. The button must be usable again
    // because the same dialog object serves the next opening.
    QVERIFY(!child<QTimer>("Timer3")->isActive());
    QVERIFY(!child<QTimer>("Timer2")->isActive());
    QVERIFY(child<QPushButton>("Button1")->isEnabled());
    QVERIFY(!gameStarted());
}

QTEST_MAIN(JoinDialogTest)
#include "JoinDialogTest.moc"
