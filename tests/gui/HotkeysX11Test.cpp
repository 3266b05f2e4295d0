// The quick commands on a real X server (the test runs under xvfb-run on the xcb platform): hotkeys
// grabbed on the desktop reach the program while another program's window has the keyboard, and the
// text typed after the map-change hotkey, read through libpalisk.so, changes the test server's map.
#include "FastPolling.h"
#include "ui/widgets/DesignNames.h"
#include "app/ProgramWindows.h"
#include "core/Server.h"
#include "testserver/ServerFarm.h"
#include "automation/MapAliases.h"
#include "ui/automation/GlobalHotkeys.h"
#include "ui/automation/QuickCommandHandler.h"
#include "ui/automation/QuickCommandWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/HookLibrary.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>

#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

namespace {

// A window of another X client that holds the input focus, as the game would.
class ForeignWindow
{
public:
    ForeignWindow() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~ForeignWindow()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool takeFocus()
    {
        if (!m_display)
            return false;
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == m_window;
    }

private:
    Display* m_display;
    Window m_window = 0;
};

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

} // namespace

class HotkeysX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hotkeysAndTypingReachTheServerFromAnotherWindow();
    void oneCombinationServesOneHotkey();
    void storedCodesGrabTheirKeys();
    void keyFieldsStoreTheKeyOfTheLayout();
    void notificationShowsTheTrayIconForItsTime();

private:
    bool received(const ts::GameServer& game, const std::string& command) const
    {
        for (const auto& entry : game.rconLog()) {
            if (entry.command == command)
                return true;
        }
        return false;
    }
};

void HotkeysX11Test::hotkeysAndTypingReachTheServerFromAnotherWindow()
{
    QVERIFY2(korvix::GlobalHotkeys::x11Available(), "runs on the xcb platform under xvfb-run");
    korvix::MessageBox::setTestMode(true);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "data";
    std::filesystem::create_directories(folder);

    ts::ServerFarm farm;
    ts::ServerConfig config;
    config.rconPassword = "hotkey-pw";
    ts::GameServer& game = farm.addServer(config);
    farm.start();
    korvix::AppServices services(korvix::DataFolder(folder, KORVIX2_SOURCE_DATA_DIR), korvix::test::fastPollTiming());
    services.settings.fadeIn = false;
    korvix::ProgramWindows windows(services);
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = game.port();
    settings.rconPassword = "hotkey-pw";
    services.data.servers.append(std::make_shared<korvix::Server>(settings));
    services.serversChanged();
    windows.mainWindow().selectServer(0);
    services.engine->start();
    windows.mainWindow().startScheduler(100);
    auto server = services.data.servers.get(0);
    QTRY_VERIFY_WITH_TIMEOUT(server->read([](const korvix::ServerState& s) { return s.status.online; }), 15000);

    korvix::HookLibrary hook;
    QVERIFY(hook.load(korvix::HookLibrary::defaultPath()));
    auto& quick = windows.quickCommandWindow();
    korvix::findDesigned<QCheckBox>(quick, u"CheckBox1"_s)->setChecked(true);
    QCOMPARE(quick.aliases().add("mp_carentan", "car"), korvix::MapAliases::AddResult::Added);
    windows.startQuickCommands(&hook);
    QCOMPARE(korvix::MessageBox::shown(), QStringList());

    ForeignWindow game2;
    QVERIFY(game2.takeFocus());

    QVERIFY(xdotool({u"key"_s, u"ctrl+r"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(received(game, "fast_restart"), 10000);

    // NumLock held counts as a modifier in X11; the hotkey works all the same.
    QVERIFY(xdotool({u"key"_s, u"Num_Lock"_s}));
    QVERIFY(xdotool({u"key"_s, u"ctrl+l"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(received(game, "map_restart"), 10000);
    QVERIFY(xdotool({u"key"_s, u"Num_Lock"_s}));

    auto& handler = quick.handler();
    QVERIFY(xdotool({u"key"_s, u"ctrl+m"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(handler.typing().isTyping(), 10000);
    QVERIFY(xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"car"_s}));
    QVERIFY(xdotool({u"key"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(received(game, "map mp_carentan"), 10000);
    QVERIFY(!handler.typing().isTyping());

    // The program's end: the hook is deleted once, and typing can no longer start.
    hook.end();
    QVERIFY(!hook.startTyping());
    windows.mainWindow().stopScheduler();
    services.engine->stop();
}

// X lets a program grab one combination twice; the later hotkey is refused as a taken one would be.
void HotkeysX11Test::oneCombinationServesOneHotkey()
{
    QVERIFY(korvix::GlobalHotkeys::x11Available());
    korvix::MapAliases aliases;
    korvix::QuickCommandHandler handler(aliases, {});
    korvix::QuickCommandSettings settings;
    settings.enabled = true;
    settings[korvix::QuickHotkey::FastRestart] = {korvix::HotkeyModifier::Ctrl, "R"};
    settings[korvix::QuickHotkey::Reload] = {korvix::HotkeyModifier::Ctrl, "R"};
    settings[korvix::QuickHotkey::MapChange] = {korvix::HotkeyModifier::Alt, "R"};
    settings[korvix::QuickHotkey::Gametype] = {korvix::HotkeyModifier::Ctrl, "G"};
    QCOMPARE(handler.registerHotkeys(settings), QStringList{u"Cant register map-reload Hotkey"_s});
    // Told apart again, both are taken.
    settings[korvix::QuickHotkey::Reload] = {korvix::HotkeyModifier::Ctrl, "L"};
    QCOMPARE(handler.registerHotkeys(settings), QStringList());
}

// The stored virtual-key codes find their keys on the X keyboard: F1, the US ';' key, the keypad's
// plus and a lower-case code that is no letter.
void HotkeysX11Test::storedCodesGrabTheirKeys()
{
    QVERIFY(korvix::GlobalHotkeys::x11Available());
    korvix::MapAliases aliases;
    std::vector<std::string> sent;
    korvix::QuickCommandHandler::Hooks hooks;
    hooks.send = [&sent](const std::string& line) {
        sent.push_back(line);
        return korvix::QuickCommandHandler::SendResult::Sent;
    };
    korvix::QuickCommandHandler handler(aliases, hooks);
    korvix::QuickCommandSettings settings;
    settings.enabled = true;
    settings[korvix::QuickHotkey::FastRestart] = {korvix::HotkeyModifier::Ctrl, "\x70"}; // F1
    settings[korvix::QuickHotkey::Reload] = {korvix::HotkeyModifier::Ctrl, "\xBA"};      // ';'
    settings[korvix::QuickHotkey::MapChange] = {korvix::HotkeyModifier::Alt, "\x6B"};    // keypad +
    settings[korvix::QuickHotkey::Gametype] = {korvix::HotkeyModifier::Ctrl, "\x74"};    // F5
    QCOMPARE(handler.registerHotkeys(settings), QStringList());

    ForeignWindow other;
    QVERIFY(other.takeFocus());
    // Each case: the keys pressed and the line they send ("" for typing started).
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl+F1", "fast_restart"},
        {"ctrl+semicolon", "map_restart"},
        {"alt+KP_Add", ""},
    };
    for (const auto& [keys, line] : cases) {
        sent.clear();
        QVERIFY(xdotool({u"key"_s, QString::fromLatin1(keys)}));
        if (*line) {
            QTRY_COMPARE_WITH_TIMEOUT(sent, std::vector<std::string>{line}, 10000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(handler.typing().isTyping(), 10000);
            QCOMPARE(handler.typing().mode(), korvix::TypingMode::Map);
        }
    }
    // The letter that upper-casing F1's code would make is not grabbed. A key not grabbed gives no event, which cannot be waited for; the next grabbed one shows that
    // nothing came in between.
    sent.clear();
    QVERIFY(xdotool({u"key"_s, u"ctrl+p"_s}));
    QVERIFY(xdotool({u"key"_s, u"ctrl+F1"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!sent.empty(), 10000);
    QCOMPARE(sent, std::vector<std::string>{"fast_restart"});

    // On a German keyboard the code of the US ';' is the key Ü, where Windows puts it too.
    QCOMPARE(QProcess::execute(u"setxkbmap"_s, {u"de"_s}), 0);
    QCOMPARE(handler.registerHotkeys(settings), QStringList());
    sent.clear();
    QVERIFY(xdotool({u"key"_s, u"ctrl+udiaeresis"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(sent, std::vector<std::string>{"map_restart"}, 10000);
    QCOMPARE(QProcess::execute(u"setxkbmap"_s, {u"us"_s}), 0);
    handler.registerHotkeys({});
}

// A key pressed in a key field is stored as the key it is on the keyboard's layout, not as the shifted
// character: Shift+7 gives '/' on a German keyboard and is the key 7 all the same.
void HotkeysX11Test::keyFieldsStoreTheKeyOfTheLayout()
{
    QTemporaryDir dir;
    korvix::QuickCommandWindow window(std::filesystem::path(dir.path().toStdString()), {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* field = korvix::findDesigned<QLineEdit>(window, u"Edit4"_s);
    field->setFocus();
    const auto stored = [&window] { return window.settingsShown()[korvix::QuickHotkey::FastRestart].key; };
    // Each case: the layout, the keys pressed, the code stored and the key's name in the field.
    struct Case
    {
        const char* layout;
        const char* keys;
        std::string code;
        QString name;
    };
    const Case cases[] = {
        {"us", "shift+1", "1", u"1"_s},       {"us", "shift+semicolon", "\xBA", u";"_s},
        {"de", "shift+7", "7", u"7"_s},       {"de", "numbersign", "\xBF", u"#"_s},
        {"de", "adiaeresis", "\xDE", u"Ä"_s}, {"de", "udiaeresis", "\xBA", u"Ü"_s},
        {"de", "plus", "\xBB", u"+"_s},       {"de", "F3", "\x72", u"F3"_s},
    };
    QString layout;
    for (const Case& c : cases) {
        if (layout != QLatin1String(c.layout)) {
            layout = QLatin1String(c.layout);
            QCOMPARE(QProcess::execute(u"setxkbmap"_s, {layout}), 0);
        }
        Display* display = qApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        XSetInputFocus(display, Window(window.winId()), RevertToParent, CurrentTime);
        XSync(display, False);
        QTRY_VERIFY(QApplication::focusWidget() == field);
        QVERIFY(xdotool({u"key"_s, u"F9"_s})); // a code of its own before each case
        QTRY_COMPARE(stored(), std::string("\x78"));
        QVERIFY(xdotool({u"key"_s, QString::fromLatin1(c.keys)}));
        QTRY_VERIFY2(
            stored() == c.code,
            qPrintable(QString::fromLatin1(c.keys) + u" gave 0x"_s +
                       QString::number(stored().empty() ? 0 : static_cast<unsigned char>(stored().front()), 16)));
        QCOMPARE(field->text(), c.name);
    }
    QCOMPARE(QProcess::execute(u"setxkbmap"_s, {u"us"_s}), 0);
}

// A notification needs the tray icon: shown for it while the window is on the screen, and hidden
// again after the message's time. The desktop's notification area is stood in for by a window that
// owns the tray selection.
void HotkeysX11Test::notificationShowsTheTrayIconForItsTime()
{
    Display* display = XOpenDisplay(nullptr);
    QVERIFY(display);
    const Window trayOwner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False), trayOwner, CurrentTime);
    XSync(display, False);
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "data";
    std::filesystem::create_directories(folder);
    korvix::AppServices services(korvix::DataFolder(folder, KORVIX2_SOURCE_DATA_DIR), korvix::test::fastPollTiming());
    services.settings.fadeIn = false;
    korvix::MainWindow main(services);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QSignalSpy notified(&main, &korvix::MainWindow::notified);
    main.notify(u"Server"_s, u"fast_restart"_s);
    QCOMPARE(notified.size(), qsizetype(1));
    auto* tray = main.findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    QVERIFY(tray->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!tray->isVisible(), 15000);
    XCloseDisplay(display);
}

QTEST_MAIN(HotkeysX11Test)
#include "HotkeysX11Test.moc"
