// The quick commands and the automatic messages in the windows: the "Quick-Commando" window and its
// files, the alias dialog, the hotkeys' actions and typed commands against a test server, hotkeys
// refused without X11, and the "Automsg" window with the menu switch.
#include "FastPolling.h"
#include "ui/widgets/DesignNames.h"
#include "app/ProgramWindows.h"
#include "automation/MapAliases.h"
#include "core/Server.h"
#include "settings/IniFile.h"
#include "storage/AtomicFile.h"
#include "testserver/ServerFarm.h"
#include "ui/automation/AutoMessageWindow.h"
#include "ui/automation/QuickCommandHandler.h"
#include "ui/automation/QuickCommandWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/FeatureNotice.h"
#include "ui/widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;
using Words = std::vector<std::string>;

class AutomationWindowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartShowsTheDefaultsAndClosingWritesBothFiles();
    void keyFieldsCaptureTheKeyAndDelClearsIt();
    void aliasesAreAddedRefusedAsDoubleAndRemoved();
    void hotkeysAreRefusedWithoutX11_data();
    void hotkeysAreRefusedWithoutX11();
    void hotkeysAndTypedTextReachTheServer();
    void autoMessageWindowEditsTheSelectedServer();
    void autoMessageWindowKeepsEditsAndItsServer();
    void hotkeysDuringAnotherExchangeWaitTheirTurn();
    void hotkeysTheServerCannotDoAreToldAndNotSent();
    void autoMessageWindowNeedsServers();
    void autoMessageSwitchSaysTheLinesOnTheServer();

private:
    void start();
    std::shared_ptr<korvix::Server> addServer(const korvix::ServerSettings& settings);
    // A test server with an rcon password in the list, selected and seen online.
    ts::GameServer& onlineServer(ts::ServerFarm& farm, const std::string& name = "Polled",
                                 const std::string& hostname = ts::ServerConfig().hostname);
    Words rconCommands(const ts::GameServer& game) const;
    korvix::QuickCommandWindow& quick() const { return m_windows->quickCommandWindow(); }
    template <typename T>
    T* child(QWidget& window, const char* name) const
    {
        return korvix::findDesigned<T>(window, QString::fromLatin1(name));
    }

    // Members are destroyed in reverse order, windows, services, then folder, which is the order
    // cleanup() uses too. Keep it when adding fields, because the windows are built on a reference
    // to the services.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::filesystem::path m_folder;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void AutomationWindowsTest::initTestCase()
{
    // With nobody there to click, the tests read the boxes' texts from shown() and choose a reply
    // beforehand with setNextAnswer().
    korvix::MessageBox::setTestMode(true);
}

void AutomationWindowsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Points the XDG configuration folder into the temporary directory, so a test neither reads
    // nor changes the settings of the user who runs it.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    m_folder = std::filesystem::path(m_dir->path().toStdString()) / "data";
    std::filesystem::create_directories(m_folder);
    // The record of shown boxes is static and would otherwise carry over from the test before.
    korvix::MessageBox::clearShown();
}

// Kept out of init() because onlineServer() has to start the farm before the services exist, and
// one test needs no windows at all.
void AutomationWindowsTest::start()
{
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(m_folder, KORVIX2_SOURCE_DATA_DIR),
                                                       korvix::test::fastPollTiming());
    // Switched off before the windows are built, so they find the setting already in place.
    m_services->settings.fadeIn = false;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
}

void AutomationWindowsTest::cleanup()
{
    // Null when the test never called start(); the services are then null as well, since start()
    // sets both.
    if (m_windows) {
        // The scheduler and the engine are stopped while windows and services still exist; only
        // then are the objects released, the windows before the services they refer to.
        m_windows->mainWindow().stopScheduler();
        m_services->engine->stop();
    }
    m_windows.reset();
    m_services.reset();
    m_dir.reset();
}

std::shared_ptr<korvix::Server> AutomationWindowsTest::addServer(const korvix::ServerSettings& settings)
{
    // The list and the caller share ownership, so a test can still read a server's settings after
    // removing it from the list.
    auto server = std::make_shared<korvix::Server>(settings);
    m_services->data.servers.append(server);
    // The windows hear of the longer list before its new last row is selected.
    m_services->serversChanged();
    m_windows->mainWindow().selectServer(int(m_services->data.servers.count()) - 1);
    return server;
}

ts::GameServer& AutomationWindowsTest::onlineServer(ts::ServerFarm& farm, const std::string& name,
                                                    const std::string& hostname)
{
    ts::ServerConfig config;
    config.hostname = hostname;
    config.rconPassword = "quick-pw";
    ts::GameServer& game = farm.addServer(config);
    farm.start();
    start();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = game.port();
    settings.rconPassword = "quick-pw";
    settings.name = name;
    auto server = addServer(settings);
    m_services->engine->start();
    m_windows->mainWindow().startScheduler(100);
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(server->read([](const korvix::ServerState& s) { return s.status.online; }), 15000);
        }();
    return game;
}

Words AutomationWindowsTest::rconCommands(const ts::GameServer& game) const
{
    Words commands;
    // Keeps the log's order and takes each command at most once. The prefix "map " ends in a
    // space, so "map_restart" needs an entry of its own, and a new kind of acting command stays
    // invisible to the tests until its prefix is added here.
    for (const auto& entry : game.rconLog()) {
        // Only commands that change something: the polling's own reads are not the automation's.
        for (const char* acting : {"fast_restart", "map_restart", "map ", "set ", "say "}) {
            if (entry.command.starts_with(acting)) {
                commands.push_back(entry.command);
                break;
            }
        }
    }
    return commands;
}

void AutomationWindowsTest::firstStartShowsTheDefaultsAndClosingWritesBothFiles()
{
    start();
    auto& window = quick();
    QCOMPARE(korvix::designName(&window), u"TForm16"_s);
    QCOMPARE(window.windowTitle(), u"Quick-Commando"_s);
    // The design numbers are shifted: ComboBox1 belongs to Edit4, ComboBox2 to Edit1, and so on.
    // The Reload values stored below therefore come from ComboBox2 and Edit1.
    const std::array<std::pair<const char*, const char*>, 4> rows{
        {{"ComboBox1", "Edit4"}, {"ComboBox2", "Edit1"}, {"ComboBox3", "Edit2"}, {"ComboBox4", "Edit3"}}};
    const QStringList keys{u"R"_s, u"L"_s, u"M"_s, u"G"_s};
    for (std::size_t row = 0; row < rows.size(); ++row) {
        QCOMPARE(child<QComboBox>(window, rows[row].first)->currentText(), u"CTRL"_s);
        QCOMPARE(child<QLineEdit>(window, rows[row].second)->text(), keys[int(row)]);
        QVERIFY(child<QLineEdit>(window, rows[row].second)->isReadOnly());
    }
    QVERIFY(!child<QCheckBox>(window, "CheckBox1")->isChecked());
    QCOMPARE(child<QTableWidget>(window, "maplist")->horizontalHeaderItem(1)->text(), u"Alias-Commando"_s);
    // Building the windows writes nothing, so the file found further down can only come from
    // closing the window.
    QVERIFY(!std::filesystem::exists(m_folder / "shortcutctrl.cfg"));

    // Closed other than by "OK": the files are written all the same, the aliases' even when empty.
    child<QComboBox>(window, "ComboBox2")->setCurrentIndex(0);
    child<QCheckBox>(window, "CheckBox1")->setChecked(true);
    window.show();
    window.reject();
    // Read back from disk into fresh objects, so the check does not lean on what the window still
    // holds in memory.
    korvix::IniFile ini;
    QCOMPARE(ini.load(m_folder / "shortcutctrl.cfg").state, korvix::IniFile::LoadState::Loaded);
    korvix::QuickCommandSettings stored;
    stored.load(ini);
    QCOMPARE(stored[korvix::QuickHotkey::Reload].modifier, korvix::HotkeyModifier::Alt);
    QCOMPARE(stored[korvix::QuickHotkey::Reload].key, std::string("L"));
    QVERIFY(stored.enabled);
    // An empty alias list is stored as four zero bytes. The count constructor is needed because a
    // literal of zeros would end at its first one, and "<missing>" tells an absent file from a
    // wrong one.
    QCOMPARE(korvix::files::readAll(m_folder / "mapaliases.dat").value_or("<missing>"), std::string(4, '\0'));

    // The next start shows what was stored.
    m_windows.reset();
    // The reset comes first because a plain assignment would build the new windows while the old
    // ones still existed. The services stay the same throughout.
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    QCOMPARE(child<QComboBox>(quick(), "ComboBox2")->currentText(), u"ALT"_s);
    QVERIFY(child<QCheckBox>(quick(), "CheckBox1")->isChecked());
}

void AutomationWindowsTest::keyFieldsCaptureTheKeyAndDelClearsIt()
{
    start();
    auto& window = quick();
    window.show();
    auto* field = child<QLineEdit>(window, "Edit2");
    const auto stored = [&window] { return window.settingsShown()[korvix::QuickHotkey::MapChange].key; };
    // Each case: the key pressed in the field and the character of the code it stores.
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string code;
    };
    const Case cases[] = {
        {Qt::Key_K, Qt::NoModifier, "K"},
        {Qt::Key_7, Qt::ControlModifier, "7"},
        {Qt::Key_Exclam, Qt::ShiftModifier, "1"}, // Shift+1 is the key 1
        {Qt::Key_F1, Qt::NoModifier, "\x70"},
        {Qt::Key_F12, Qt::NoModifier, "\x7B"},
        {Qt::Key_3, Qt::KeypadModifier, "\x63"},   // numpad 3, NumLock on
        {Qt::Key_End, Qt::KeypadModifier, "\x23"}, // the same key, NumLock off: End
        {Qt::Key_Plus, Qt::KeypadModifier, "\x6B"},
        {Qt::Key_Semicolon, Qt::NoModifier, "\xBA"},
        {Qt::Key_Colon, Qt::ShiftModifier, "\xBA"},
        {Qt::Key_Equal, Qt::NoModifier, "\xBB"},
        {Qt::Key_Adiaeresis, Qt::NoModifier, "\xDE"},
        {Qt::Key_PageDown, Qt::NoModifier, "\x22"},
    };
    for (const Case& c : cases) {
        QTest::keyClick(field, 'x', Qt::NoModifier); // a code of its own before each case
        QCOMPARE(stored(), std::string("X"));
        QTest::keyClick(field, c.key, c.modifiers);
        QVERIFY2(stored() == c.code, qPrintable(QKeySequence(QKeyCombination(c.modifiers, c.key)).toString()));
        QVERIFY2(!field->text().isEmpty() && field->text() != u"X"_s, qPrintable(field->text()));
    }
    QCOMPARE(field->text(), QKeySequence(Qt::Key_PageDown).toString(QKeySequence::NativeText));
    // Keys without a code leave the field as it is.
    for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_CapsLock}) {
        QTest::keyClick(field, key);
        QCOMPARE(stored(), std::string("\x22"));
    }

    QTest::mouseClick(child<QPushButton>(window, "Button4"), Qt::LeftButton);
    QCOMPARE(field->text(), QString());
    QCOMPARE(child<QComboBox>(window, "ComboBox3")->currentText(), u"NONE"_s);
    QCOMPARE(window.settingsShown()[korvix::QuickHotkey::MapChange].modifier, korvix::HotkeyModifier::None);
    QCOMPARE(window.settingsShown()[korvix::QuickHotkey::FastRestart].key, std::string("R"));
    window.reject();
}

void AutomationWindowsTest::aliasesAreAddedRefusedAsDoubleAndRemoved()
{
    start();
    auto& window = quick();
    auto& dialog = window.aliasDialog();
    auto* grid = child<QTableWidget>(window, "maplist");
    // Each entry: map, alias text, whether the dialog closes.
    const std::vector<std::tuple<QString, QString, bool>> entries{
        {u"mp_carentan"_s, u"car"_s, true},
        {u"mp_toujane"_s, u" Tou "_s, true},
        {u"mp_other"_s, u"  CAR"_s, false},
    };
    for (const auto& [map, alias, closes] : entries) {
        bool acted = false;
        // The click on Button5 below returns only once the dialog has closed, so the work inside
        // the dialog is queued beforehand and runs from the dialog's own event loop.
        QTimer::singleShot(0, this, [&, map = map, alias = alias, closes = closes] {
            acted = true;
            QCOMPARE(korvix::designName(&dialog), u"TForm17"_s);
            child<QLineEdit>(dialog, "Edit1")->setText(map);
            child<QLineEdit>(dialog, "Edit2")->setText(alias);
            korvix::MessageBox::clearShown();
            QTest::mouseClick(child<QPushButton>(dialog, "Button1"), Qt::LeftButton);
            // A refused entry leaves the dialog open. It then has to be cancelled with Button2, or
            // the click that opened it would never return.
            QCOMPARE(dialog.isVisible(), !closes);
            QCOMPARE(korvix::MessageBox::shown(), closes ? QStringList() : QStringList{u"Double Alias not allowed"_s});
            if (dialog.isVisible())
                QTest::mouseClick(child<QPushButton>(dialog, "Button2"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(window, "Button5"), Qt::LeftButton);
        // Guards against a dialog that never ran: the checks inside the lambda would then be
        // skipped without a failure.
        QVERIFY(acted);
    }
    // Three entries were tried, but the refused one added no row.
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(1, 0)->text(), u"mp_toujane"_s);
    QCOMPARE(grid->item(1, 1)->text(), u"tou"_s);

    // Button6 removes the current row, so the selection has to be set first; "tou" then moves up
    // from row 1 to row 0.
    grid->setCurrentCell(0, 0);
    QTest::mouseClick(child<QPushButton>(window, "Button6"), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 1)->text(), u"tou"_s);

    window.show();
    QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    korvix::MapAliases reread;
    QVERIFY(reread.load(m_folder / "mapaliases.dat").ok());
    // The middle field is the alias with each letter doubled, "tou" becoming "ttoouu". Typed text
    // can arrive doubled in the same way, as the "bbuu" case for the alias "bu" shows.
    QCOMPARE(reread.items(), (std::vector<korvix::MapAlias>{{"tou", "ttoouu", "mp_toujane"}}));
}

void AutomationWindowsTest::hotkeysAreRefusedWithoutX11_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("quick commands off: no hotkey is wanted") << false << QStringList{};
    QTest::newRow("quick commands on: told once")
        << true << QStringList{korvix::QuickCommandHandler::kNoDisplayMessage};
}

void AutomationWindowsTest::hotkeysAreRefusedWithoutX11()
{
    QFETCH(bool, enabled);
    QFETCH(QStringList, messages);
    start();
    // Set before startQuickCommands(), so the first registration already meets the wanted state.
    child<QCheckBox>(quick(), "CheckBox1")->setChecked(enabled);
    // The offscreen platform has no X11 connection, as on Wayland without XWayland.
    m_windows->startQuickCommands(nullptr);
    QCOMPARE(korvix::MessageBox::shown(), messages);
    // Clicking the switch registers again: off wants no hotkey, on says once that none can work.
    korvix::MessageBox::clearShown();
    // The click flips the switch, so the expectation is reversed: a row that began enabled is now
    // off and shows nothing, one that began disabled is now on and shows one box.
    QTest::mouseClick(child<QCheckBox>(quick(), "CheckBox1"), Qt::LeftButton);
    QCOMPARE(korvix::MessageBox::shown().size(), enabled ? 0 : 1);
}

void AutomationWindowsTest::hotkeysAndTypedTextReachTheServer()
{
    ts::ServerFarm farm;
    ts::GameServer& game = onlineServer(farm, "Polled", "^1Red^7Base");
    auto server = m_services->data.servers.get(0);
    server->update([](korvix::ServerState& s) {
        s.status.mapList = {"mp_carentan", "mp_dawnville", "mp_railyard", "mp_toujane"};
    });
    QCOMPARE(quick().aliases().add("mp_burgundy", "bu"), korvix::MapAliases::AddResult::Added);
    auto& handler = quick().handler();
    const auto typed = [&handler](korvix::QuickHotkey hotkey, const std::string& keys) {
        handler.hotkey(hotkey);
        QVERIFY(handler.typing().isTyping());
        for (const char key : keys)
            handler.key(static_cast<unsigned char>(key));
        QVERIFY(!handler.typing().isTyping());
    };
    // Each case: what is pressed and typed, and the commands the server gets.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        Words commands;
    };
    const std::vector<Case> cases{
        {"fast restart", [&] { handler.hotkey(korvix::QuickHotkey::FastRestart); }, {"fast_restart"}},
        {"reload", [&] { handler.hotkey(korvix::QuickHotkey::Reload); }, {"map_restart"}},
        {"alias doubled", [&] { typed(korvix::QuickHotkey::MapChange, "bbuu\r"); }, {"map mp_burgundy"}},
        {"maps of the list containing the text",
         [&] { typed(korvix::QuickHotkey::MapChange, "AN\r"); },
         {"map mp_carentan", "map mp_toujane"}},
        {"backspace cancels", [&] { typed(korvix::QuickHotkey::MapChange, "bu\b"); }, {}},
        {"gametype doubled",
         [&] { typed(korvix::QuickHotkey::Gametype, "ttddmm\r"); },
         {"set g_gametype tdm", "map_restart"}},
        {"unknown gametype", [&] { typed(korvix::QuickHotkey::Gametype, "xyz\r"); }, {}},
    };
    // Every command sent is told in a notification naming the server and the command.
    QSignalSpy notified(&m_windows->mainWindow(), &korvix::MainWindow::notified);
    // The polls name the server after its host name; the notification names it as the grid shows it.
    QTRY_COMPARE_WITH_TIMEOUT(server->read([](const korvix::ServerState& s) { return s.settings.name; }),
                              std::string("^1Red^7Base"), 15000);
    const QString serverName = u"RedBase"_s;
    for (const Case& c : cases) {
        game.clearRconLog();
        notified.clear();
        c.act();
        const Words got = rconCommands(game);
        std::string shown;
        for (const auto& line : got)
            shown += "[" + line + "]";
        QVERIFY2(got == c.commands, (std::string(c.what) + ": " + shown).c_str());
        // One notification for the hotkey, with all of its commands.
        QVERIFY2(notified.size() == (c.commands.empty() ? 0 : 1), c.what);
        if (!c.commands.empty()) {
            QCOMPARE(notified.at(0).at(0).toString(), serverName);
            QStringList commands;
            for (const auto& line : c.commands)
                commands << QString::fromStdString(line);
            const QString text = notified.at(0).at(1).toString();
            QVERIFY2(text.endsWith(commands.join(u"; "_s)), qPrintable(text));
        }
    }
    // A command that does not go out (no rcon password) is not told.
    server->update([](korvix::ServerState& s) { s.settings.rconPassword.clear(); });
    notified.clear();
    handler.hotkey(korvix::QuickHotkey::FastRestart);
    QCOMPARE(notified.size(), qsizetype(0));

    // Keys outside typing do nothing.
    game.clearRconLog();
    handler.key('b');
    handler.key(13);
    QVERIFY(rconCommands(game).empty());
}

void AutomationWindowsTest::autoMessageWindowEditsTheSelectedServer()
{
    start();
    korvix::ServerSettings first;
    first.ip = "10.0.0.1";
    first.port = 28960;
    first.name = "First";
    first.autoMessage = "one\r\ntwo";
    first.autoMessageInterval = 300;
    korvix::ServerSettings second = first;
    second.name = "Second";
    second.port = 28961;
    second.autoMessageEnabled = true;
    second.autoMessage = "hello";
    second.autoMessageLineInterval = 7;
    addServer(first);
    auto secondServer = addServer(second);

    korvix::findDesigned<QAction>(m_windows->mainWindow(), u"AutomatikServermessage1"_s)->trigger();
    auto& window = m_windows->autoMessageWindow();
    QVERIFY(window.isVisible());
    QCOMPARE(korvix::designName(&window), u"TForm18"_s);
    QVERIFY(!window.isModal());
    auto* grid = child<QTableWidget>(window, "DrawGrid1");
    QCOMPARE(grid->rowCount(), 2);
    // The only column fills the grid's width.
    QCOMPARE(grid->columnWidth(0), qMax(700, grid->viewport()->width()));
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), u"Servername"_s);
    QCOMPARE(grid->currentRow(), 0);
    QCOMPARE(child<QLabel>(window, "Label4")->text(), u"10.0.0.1:28960 Name: First"_s);
    QCOMPARE(child<QPlainTextEdit>(window, "Memo1")->toPlainText(), u"one\ntwo"_s);
    QCOMPARE(child<QSpinBox>(window, "Edit1")->value(), 300);
    QCOMPARE(child<QSpinBox>(window, "Edit1")->maximum(), 9999);
    QCOMPARE(child<QSpinBox>(window, "Edit2")->maximum(), 60);

    grid->setCurrentCell(1, 0);
    QCOMPARE(child<QLabel>(window, "Label4")->text(), u"10.0.0.1:28961 Name: Second"_s);
    QVERIFY(child<QCheckBox>(window, "CheckBox1")->isChecked());
    QCOMPARE(child<QSpinBox>(window, "Edit2")->value(), 7);

    // An interval field without a number stops storing there: box and text go in, the numbers not.
    child<QCheckBox>(window, "CheckBox1")->setChecked(false);
    child<QPlainTextEdit>(window, "Memo1")->setPlainText(u"a\nb\n"_s);
    child<QSpinBox>(window, "Edit2")->setValue(3);
    child<QSpinBox>(window, "Edit1")->findChild<QLineEdit*>()->clear();
    QTest::mouseClick(child<QPushButton>(window, "Button2"), Qt::LeftButton);
    auto stored = secondServer->settings();
    QVERIFY(!stored.autoMessageEnabled);
    QCOMPARE(stored.autoMessage, std::string("a\r\nb\r\n"));
    QCOMPARE(stored.autoMessageInterval, 300);
    QCOMPARE(stored.autoMessageLineInterval, 7);

    child<QSpinBox>(window, "Edit1")->setValue(45);
    QTest::mouseClick(child<QPushButton>(window, "Button2"), Qt::LeftButton);
    stored = secondServer->settings();
    QCOMPARE(stored.autoMessageInterval, 45);
    QCOMPARE(stored.autoMessageLineInterval, 3);
    QCOMPARE(m_services->data.servers.get(0)->settings().autoMessage, std::string("one\r\ntwo"));

    QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

// Edits are never lost without asking, and never stored into another server than the one shown.
void AutomationWindowsTest::autoMessageWindowKeepsEditsAndItsServer()
{
    start();
    korvix::ServerSettings first;
    first.ip = "10.0.0.1";
    first.port = 28960;
    first.name = "First";
    first.autoMessage = "one";
    korvix::ServerSettings second = first;
    second.name = "Second";
    second.port = 28961;
    second.autoMessage = "two";
    auto firstServer = addServer(first);
    auto secondServer = addServer(second);
    auto* open = korvix::findDesigned<QAction>(m_windows->mainWindow(), u"AutomatikServermessage1"_s);
    open->trigger();
    auto& window = m_windows->autoMessageWindow();
    auto* grid = child<QTableWidget>(window, "DrawGrid1");
    auto* text = child<QPlainTextEdit>(window, "Memo1");
    QVERIFY(!window.hasUnsavedEdits());

    // Another row: asked, "Yes" stores the edit into the server it was made for.
    text->setPlainText(u"one edited"_s);
    QVERIFY(window.hasUnsavedEdits());
    korvix::MessageBox::clearShown();
    // The answer has to be set before the row changes, since the question comes up during
    // setCurrentCell().
    korvix::MessageBox::setNextAnswer(QMessageBox::Yes);
    grid->setCurrentCell(1, 0);
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QCOMPARE(firstServer->settings().autoMessage, std::string("one edited"));
    // The new row's text is loaded after the old edit has been stored, so the edit does not leak
    // into the second server.
    QCOMPARE(text->toPlainText(), u"two"_s);

    // Escape closes; "No" drops the edit.
    text->setPlainText(u"two edited"_s);
    korvix::MessageBox::setNextAnswer(QMessageBox::No);
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(secondServer->settings().autoMessage, std::string("two"));

    // The list changes while the window is open: "Speichern" still goes to the server shown.
    open->trigger();
    grid->setCurrentCell(1, 0);
    // Removing the first server moves the second from row 1 to row 0. A store that went by the
    // remembered row number would miss it, so the window has to hold on to the server itself.
    m_services->data.servers.remove(0);
    m_services->serversChanged();
    text->setPlainText(u"two again"_s);
    QTest::mouseClick(child<QPushButton>(window, "Button2"), Qt::LeftButton);
    QCOMPARE(secondServer->settings().autoMessage, std::string("two again"));
    // The removed server is still readable through the test's own pointer and must not have
    // received the edit.
    QCOMPARE(firstServer->settings().autoMessage, std::string("one edited"));
    // Nothing left unsaved: "OK" asks nothing.
    korvix::MessageBox::clearShown();
    QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QVERIFY(korvix::MessageBox::shown().isEmpty());
}

// A hotkey pressed while another exchange runs waits for it, in order, and is never dropped.
void AutomationWindowsTest::hotkeysDuringAnotherExchangeWaitTheirTurn()
{
    using Result = korvix::QuickCommandHandler::SendResult;
    korvix::MapAliases aliases;
    QStringList sent;
    std::vector<Words> told;
    int busyAnswers = 3;
    korvix::QuickCommandHandler::Hooks hooks;
    hooks.send = [&](const std::string& line) {
        if (busyAnswers > 0) {
            --busyAnswers;
            return Result::Busy;
        }
        if (line == "map_restart" && sent.contains(u"set g_gametype sd"_s))
            return Result::NotSent; // say the server went offline in between
        sent << QString::fromStdString(line);
        return Result::Sent;
    };
    hooks.sent = [&](const Words& lines) { told.push_back(lines); };
    korvix::QuickCommandHandler handler(aliases, hooks);
    handler.hotkey(korvix::QuickHotkey::FastRestart);
    handler.hotkey(korvix::QuickHotkey::Reload);
    QCOMPARE(handler.waitingLines(), std::size_t(2));
    QVERIFY(sent.isEmpty());
    QVERIFY(told.empty());
    QTRY_COMPARE(sent, (QStringList{u"fast_restart"_s, u"map_restart"_s}));
    QCOMPARE(handler.waitingLines(), std::size_t(0));
    // Told once per hotkey, after its lines went out.
    QCOMPARE(told, (std::vector<Words>{{"fast_restart"}, {"map_restart"}}));

    // A typed gametype is one action of two lines; only those that went out are told.
    told.clear();
    handler.hotkey(korvix::QuickHotkey::Gametype);
    for (const char key : std::string("sd\r"))
        handler.key(key);
    QCOMPARE(told, (std::vector<Words>{{"set g_gametype sd"}}));
    told.clear();
    handler.hotkey(korvix::QuickHotkey::Gametype);
    for (const char key : std::string("xyz\r"))
        handler.key(key);
    QVERIFY2(told.empty(), "nothing sent, nothing told");
}

// An ioquake3 server has no fast_restart and none of the Call of Duty gametypes: those hotkeys say so
// and send nothing; what it has goes out as for any server.
void AutomationWindowsTest::hotkeysTheServerCannotDoAreToldAndNotSent()
{
    using Result = korvix::QuickCommandHandler::SendResult;
    struct Case
    {
        const char* edition;
        korvix::QuickHotkey hotkey;
        std::string typed;
        Words sent;
        QString refusal;
    };
    const Case cases[] = {
        {"ioq3",
         korvix::QuickHotkey::FastRestart,
         "",
         {},
         u"Dieser Server (ioquake3) kennt keinen Befehl fast_restart."_s},
        {"ioq3",
         korvix::QuickHotkey::Gametype,
         "tdm\r",
         {},
         u"Dieser Server (ioquake3) kennt die Spieltypen von Call of Duty (scr_*) nicht."_s},
        {"ioq3", korvix::QuickHotkey::Reload, "", {"map_restart"}, QString()},
        {"ioq3", korvix::QuickHotkey::MapChange, "dm2\r", {"map oa_dm2"}, QString()},
        {"COD2", korvix::QuickHotkey::FastRestart, "", {"fast_restart"}, QString()},
        {"COD2", korvix::QuickHotkey::Gametype, "tdm\r", {"set g_gametype tdm", "map_restart"}, QString()},
        // Before the first reply the edition is not known: the hotkeys work as they always did.
        {"", korvix::QuickHotkey::FastRestart, "", {"fast_restart"}, QString()},
    };
    for (const Case& c : cases) {
        korvix::Server server;
        server.update([&c](korvix::ServerState& s) { s.status.codVersion = c.edition; });
        korvix::MapAliases aliases;
        Words sent;
        QStringList refusals;
        korvix::QuickCommandHandler::Hooks hooks;
        hooks.send = [&sent](const std::string& line) {
            sent.push_back(line);
            return Result::Sent;
        };
        hooks.mapList = [] { return Words{"oa_dm1", "oa_dm2"}; };
        hooks.lacking = [&server](korvix::ServerFeature feature) {
            return korvix::lackingReason(&server, feature,
                                         feature == korvix::ServerFeature::GametypeVariables
                                             ? "msg.quick.lacks.gametype"
                                             : "server.lacks.command");
        };
        hooks.refused = [&refusals](const QString& reason) { refusals << reason; };
        korvix::QuickCommandHandler handler(aliases, hooks);
        handler.hotkey(c.hotkey);
        for (const char key : c.typed)
            handler.key(static_cast<unsigned char>(key));
        QVERIFY2(!handler.typing().isTyping(), c.edition);
        QCOMPARE(sent, c.sent);
        QCOMPARE(refusals, c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
    }
}

void AutomationWindowsTest::autoMessageWindowNeedsServers()
{
    start();
    korvix::findDesigned<QAction>(m_windows->mainWindow(), u"AutomatikServermessage1"_s)->trigger();
    // With an empty server list the menu action leaves the window closed, as there is no row to
    // show or edit.
    QVERIFY(!m_windows->autoMessageWindow().isVisible());
}

void AutomationWindowsTest::autoMessageSwitchSaysTheLinesOnTheServer()
{
    ts::ServerFarm farm;
    ts::GameServer& game = onlineServer(farm);
    auto server = m_services->data.servers.get(0);
    server->update([](korvix::ServerState& s) {
        s.settings.autoMessageEnabled = true;
        s.settings.autoMessage = "Welcome\r\nRules: no camping";
        // No pause between the lines keeps the test short, and the long interval keeps a second
        // round out of the exact comparison below.
        s.settings.autoMessageLineInterval = 0;
        s.settings.autoMessageInterval = 3600;
    });
    // Cleared just before the switch is used, so that the log starts with the messages.
    game.clearRconLog();
    auto* sending = korvix::findDesigned<QAction>(m_windows->mainWindow(), u"AutomatikServermessageaktivieren1"_s);
    QVERIFY(sending->isCheckable());
    QVERIFY(!sending->isChecked());
    sending->trigger();
    const Words expected{"say Welcome", "say Rules: no camping"};
    // Unlike the hotkey commands, the messages arrive some time after the click, so the test waits
    // for two and then compares the whole list, which also catches a surplus line.
    QTRY_VERIFY_WITH_TIMEOUT(rconCommands(game).size() >= 2, 15000);
    QCOMPARE(rconCommands(game), expected);

    sending->trigger();
    QVERIFY(!sending->isChecked());
    // Switching off sets the line position back to 0 at once; the check does not wait for it.
    QCOMPARE(server->read([](const korvix::ServerState& s) { return s.status.autoMessageLine; }), 0);
}

// The .moc include below is needed because a class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(AutomationWindowsTest)
#include "AutomationWindowsTest.moc"
