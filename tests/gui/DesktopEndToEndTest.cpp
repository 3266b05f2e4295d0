// Korvix2 on a real X server, driven as a user would: xdotool moves the pointer, clicks and types, and
// the program runs its own start, event loop and end. A driver thread waits for what the windows show
// and acts; the main thread only runs the program. Against simulated servers it adds a server by
// typing its address and rcon password, kicks a player with a reason while hostile datagrams flood
// the program's sockets, loads a map from the maps page, refreshes the browser from a master server,
// joins through a recording runner and quits from the menu. Then the servers' logs and the files saved
// at the end are checked. run-desktop-e2e.sh runs this under Xvfb and afterwards searches everything
// written (files, trace, output) for the passwords typed here.
#include "FastPolling.h"
#include "ui/widgets/DesignNames.h"
#include "app/ProgramRun.h"
#include "app/ProgramWindows.h"
#include "core/ProgramData.h"
#include "core/Server.h"
#include "storage/AtomicFile.h"
#include "storage/Trace.h"
#include "testserver/ServerFarm.h"
#include "ui/browser/BrowserGrid.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/launcher/JoinDialog.h"
#include "ui/main/AddServerDialog.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/main/ReasonDialog.h"
#include "ui/main/ServerListCommands.h"
#include "ui/pages/MapGridModel.h"
#include "ui/pages/MapsPage.h"
#include "ui/widgets/MessageBox.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <thread>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An unset variable and one set to an empty string are treated alike: both give the fallback. The
// test of *value comes after the null check, because getenv returns null for an unset name.
std::string environment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Runs f on the GUI thread and returns its result; works while a modal dialog's own loop runs.
template <typename F>
auto onGui(F f) -> decltype(f())
{
    using R = decltype(f());
    // A void call has no result to carry back, so it needs its own branch; R result{} would not
    // compile for void.
    if constexpr (std::is_void_v<R>) {
        // The blocking call waits until the main thread's event loop has run f. It must therefore
        // come from another thread, here the driver; called on the GUI thread itself it would wait
        // for itself forever.
        QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
    } else {
        // The lambda writes into this local by reference, which holds only because invokeMethod
        // does not return before the lambda has run. R has to be default constructible and
        // assignable.
        R result{};
        QMetaObject::invokeMethod(
            qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// The program's UDP sockets, found as a user with ss would: the sockets this process holds, less the
// simulated servers' and the flood's own.
std::set<std::uint16_t> ownUdpPorts(const std::set<std::uint16_t>& excluded)
{
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        // A descriptor can close between the listing and the reading of its link. The error then
        // lands here and the entry is skipped, where the overload without an error code would
        // throw.
        std::error_code linkError;
        const std::string target = fs::read_symlink(entry.path(), linkError).string();
        // A socket's link reads like "socket:[12345]". The prefix is 8 characters long, and size
        // 14 less 9 leaves 5, so substr cuts out "12345" without the closing bracket.
        if (!linkError && target.starts_with("socket:["))
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<std::uint16_t> ports;
    std::ifstream table("/proc/self/net/udp");
    std::string line;
    // The first line of the table holds the column titles and is dropped.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        // The columns are separated by blanks and the inode is the tenth, so the nine before it
        // are read merely to get there.
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // The table lists the sockets of the whole network namespace, other processes included.
        // Matching the inode against this process's own descriptors keeps foreign programs out of
        // the flood.
        const auto colon = local.find(':');
        if (colon == std::string::npos || !inodes.contains(inode))
            continue;
        // The local address is written in hexadecimal as address:port. "0100007F:7120" gives
        // "7120" after the colon, which read in base 16 is port 28960.
        const auto port = static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
        if (!excluded.contains(port))
            ports.insert(port);
    }
    return ports;
}

// Hostile datagrams at full speed to every socket of the program: oversized, truncated, random, and
// well-formed replies from the wrong sender that would rename the server and its players if believed.
class Flood
{
public:
    explicit Flood(std::set<std::uint16_t> excluded) : m_excluded(std::move(excluded)) { }
    // A std::thread that is still joinable when destroyed terminates the process, so the
    // destructor stops the flood even when a test returns early.
    ~Flood() { stop(); }

    // Call this once per object: m_stop is never set back, so a second run would end at once. The
    // socket and the exclusion list must be complete before the thread starts, because run() reads
    // both without a lock.
    void start()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in own is still zero at this point, so bind lets the kernel choose a free one
        // and getsockname reads back which it was.
        socklen_t length = sizeof own;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&own), &length);
        // The flood's socket belongs to this process too and would turn up in ownUdpPorts; without
        // this line the flood would send to itself.
        m_excluded.insert(ntohs(own.sin_port));
        m_started = std::chrono::steady_clock::now();
        m_thread = std::thread([this] { run(); });
    }
    // Ends the thread, then fixes the elapsed time and closes the socket. The join has to come
    // before the close, since run() uses m_fd until it returns.
    void stop()
    {
        // This makes a second call harmless: the driver stops the flood after its steps and the
        // destructor calls stop() again. It also covers an object that was never started.
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
        m_elapsed = std::chrono::steady_clock::now() - m_started;
        ::close(m_fd);
    }
    // The driver asks this to decide whether a GUI answer counts towards the slowest one. It reads
    // m_thread without a lock, so it belongs on the thread that calls start() and stop().
    bool running() const { return m_thread.joinable() && !m_stop; }
    std::uint64_t sent() const { return m_sent; }

    // The highest number of sockets found in any one scan, not the number open now. It therefore
    // never falls back to zero once the flood has found the program.
    std::size_t targets() const { return m_targetCount; }
    // Zero until stop() has run, because the elapsed time is taken there.
    double seconds() const { return std::chrono::duration<double>(m_elapsed).count(); }

    // Neither name occurs in the simulated servers' configuration, so finding one in the program's
    // data proves that a forged reply was accepted. drive() searches for both.
    static constexpr std::string_view fakeHost = "FLOODED";
    static constexpr std::string_view fakePlayer = "FLOODER";

private:
    void run()
    {
        // Four 0xff bytes open a connectionless packet in the Quake 3 family of protocols.
        // Payloads with this start get past a check of the header alone and reach the parsing of
        // replies.
        const std::string header = "\xff\xff\xff\xff";
        // The first entry is 4 + 15 + 65000 = 65019 bytes, still under the 65507 that a UDP
        // datagram can carry over IPv4, so the kernel does not refuse it for its size.
        std::vector<std::string> payloads = {
            header + "statusResponse\n" + std::string(65000, 'A'),
            header + "print\n" + std::string(30000, '\n'),
            "\xff\xff",
            header,
            header + "statusResp",
            header + "statusResponse\n\\sv_hostname",
            header + "statusResponse\n\\sv_hostname\\" + std::string(fakeHost) +
                "\\mapname\\mp_flood\\sv_maxclients\\64\\protocol\\118\n0 5 \"" + std::string(fakePlayer) + "\"\n",
            header +
                "print\nmap: mp_flood\nnum score ping guid   name            lastmsg address               qport rate\n"
                "--- ----- ---- ------ --------------- ------- --------------------- ----- -----\n"
                "  0     0    5 1 " +
                std::string(fakePlayer) + "^7 0 127.0.0.1:28960 1 25000\n",
            header + "infoResponse\n\\hostname\\" + std::string(fakeHost) + "\\clients\\64",
            header + "getserversResponse\n\\" + std::string(60, '\x7f') + "\\EOT",
        };
        // The fixed seed gives the same junk in each run, so a failure caused by its content can
        // be met again.
        std::mt19937 random(7);
        for (int i = 0; i < 8; ++i) {
            // The length runs from 1 to 1400 bytes: a remainder of 0 gives 1, and 1399 gives 1400.
            std::string junk(1 + random() % 1400, '\0');
            for (auto& c : junk)
                c = static_cast<char>(random());
            payloads.push_back(std::move(junk));
        }
        std::set<std::uint16_t> targets;
        // The clock's zero time lies far more than 100 ms back, so the first pass through the loop
        // scans at once.
        auto rescanned = std::chrono::steady_clock::time_point{};
        std::size_t next = 0;
        while (!m_stop) {
            if (std::chrono::steady_clock::now() - rescanned > 100ms) {
                // The scan is repeated because the program may open and close sockets while it
                // works; a list taken once would miss those that come later. Scanning for each
                // datagram would slow the flood.
                targets = ownUdpPorts(m_excluded);
                m_targetCount = std::max(m_targetCount.load(), targets.size());
                rescanned = std::chrono::steady_clock::now();
            }
            for (const std::uint16_t port : targets) {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(port);
                // The counter runs on across ports and passes, so the payloads take turns. There
                // are 10 written ones and 8 of junk; with a single socket the 19th datagram is the
                // first payload again, as 18 % 18 is 0.
                const std::string& payload = payloads[next++ % payloads.size()];
                // Counts the datagrams the kernel accepted for sending, which does not mean that
                // the program read them.
                if (::sendto(m_fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0)
                    ++m_sent;
            }
            // Without a target nothing is sent, so the thread gives up its turn while it waits for
            // the next scan.
            if (targets.empty())
                std::this_thread::yield();
        }
    }

    std::set<std::uint16_t> m_excluded;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // The flood's thread writes this and the target count while the driver and, later, the main
    // thread read them, hence the atomics.
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<std::size_t> m_targetCount{0};
    std::chrono::steady_clock::time_point m_started;
    // A plain value is enough: it is written after the flood's thread was joined, and the main
    // thread reads it after joining the driver.
    std::chrono::steady_clock::duration m_elapsed{};
};

// The passwords typed during the session. Taking them from the environment lets the script that
// starts the test choose them and so know what to search for afterwards; the fallbacks serve a run
// by hand.
struct Secrets
{
    std::string rcon = environment("KORVIX2_E2E_RCON_PASSWORD", "e2e-Rcon-7Qx2");
    std::string join = environment("KORVIX2_E2E_JOIN_PASSWORD", "e2e-Join-4Vm9");
};

} // namespace

// Two threads share this object. The main thread prepares everything, runs the event loop and
// checks the results; the driver thread runs drive() and the helpers below it. The driver reaches
// widgets through onGui, and what it leaves in plain members is read by the main thread after the
// join.
class DesktopEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aSessionAsAUserWorksIt();

private:
    // --- the driver thread ---
    void drive();
    bool step(const char* what, const std::function<bool()>& body);
    bool waitFor(const char* what, const std::function<bool()>& onGuiCondition,
                 std::chrono::milliseconds timeout = 30s);
    bool conditionWithin(const std::function<bool()>& onGuiCondition, std::chrono::milliseconds timeout);
    bool xdotool(const QStringList& arguments);
    bool clickAt(QPoint global, int button = 1);
    bool clickWidget(const std::function<QWidget*()>& find);
    bool clickMenuItem(const QString& menu, const QString& action);
    bool typeInto(const std::function<QWidget*()>& find, const QString& text);
    void screenshot(const QString& name);
    void fail(const std::string& message);

    bool addServerByTyping();
    bool kickWithReasonUnderFlood();
    bool loadMapFromMapsPage();
    bool refreshBrowser();
    bool joinThroughRunner();
    bool quitFromMenu();

    korvix::MainWindow& form() { return m_run->mainWindow(); }
    bool executed(const ts::GameServer& game, const std::string& command) const;
    void reportServerSide() const;

    Secrets m_secrets;
    fs::path m_work;
    fs::path m_data;
    fs::path m_game;
    fs::path m_record;
    // Owns the simulated servers; m_target and m_master below point at what it handed out and must
    // not be used once it is gone.
    std::unique_ptr<ts::ServerFarm> m_farm;
    ts::GameServer* m_target = nullptr;
    ts::MasterServer* m_master = nullptr;
    std::unique_ptr<korvix::ProgramRun> m_run;
    // Members are destroyed in reverse order, so on an early return the flood stops first, then
    // the program goes, and the servers it talks to go last.
    std::unique_ptr<Flood> m_flood;
    std::mutex m_failureMutex;
    std::vector<std::string> m_failures;
    int m_shots = 0;
    bool m_floodSeen = false;
    // Set by the main thread as soon as exec() returns and polled by the driver in quitFromMenu(),
    // so it has to be atomic.
    std::atomic<bool> m_loopEnded{false};
    std::chrono::milliseconds m_slowestGuiAnswer{0}; // the window's slowest answer to the driver during the flood
};

// When a check fails here, Qt Test skips the session itself. xdotool speaks to an X server, so
// with another platform plugin its clicks would never reach the windows.
void DesktopEndToEndTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == u"xcb"_s, "runs on the xcb platform under xvfb-run");
    QVERIFY2(QProcess::execute(u"xdotool"_s, {u"version"_s}) == 0, "xdotool is installed");
}

// The command must match in full and must have been carried out: the same text logged with a wrong
// password or any other outcome does not count.
bool DesktopEndToEndTest::executed(const ts::GameServer& game, const std::string& command) const
{
    for (const auto& entry : game.rconLog()) {
        if (entry.command == command && entry.outcome == ts::RconLogEntry::Outcome::Executed)
            return true;
    }
    return false;
}

void DesktopEndToEndTest::fail(const std::string& message)
{
    std::lock_guard guard(m_failureMutex);
    m_failures.push_back(message);
}

// Runs one part of the session. On failure it records the name, then takes the picture and prints
// the server's log while the state is still there. Returning false breaks the && chain in drive(),
// so later steps do not run on a broken basis.
bool DesktopEndToEndTest::step(const char* what, const std::function<bool()>& body)
{
    qInfo("step: %s", what);
    if (body())
        return true;
    fail(std::string("step failed: ") + what);
    screenshot(u"failed"_s);
    reportServerSide();
    return false;
}

// What the target server was sent and what the program logged, for a failure seen only on another machine.
void DesktopEndToEndTest::reportServerSide() const
{
    if (!m_target)
        return;
    // Indexed by the numeric value of RconLogEntry::Outcome, so the order and number of these
    // texts must follow that enum.
    static constexpr const char* outcomes[] = {"executed", "bad password", "no password", "gated", "silent"};
    const auto log = m_target->rconLog();
    // Times are counted from the oldest entry of the whole log, even when only the last 80 are
    // printed. The test for an empty log is needed because front() has nothing to return then.
    const auto first = log.empty() ? ts::Clock::time_point{} : log.front().received;
    // The last minute or so is what matters; the polls' own reads come every few seconds.
    for (const auto& entry : std::span(log).last(std::min<std::size_t>(log.size(), 80)))
        qInfo("server: +%lld ms from %s: %s (%s)",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(entry.received - first).count()),
              entry.from.c_str(), entry.command.c_str(), outcomes[static_cast<int>(entry.outcome)]);
    // If the file cannot be read, the result is empty and this part of the report is left out.
    if (const auto actions = korvix::files::readAll(m_data / "actions.log"))
        qInfo("actions.log:\n%s", actions->c_str());
}

// Like conditionWithin, but running out of time is recorded as a failure. Use conditionWithin
// where a miss is expected and will be tried again.
bool DesktopEndToEndTest::waitFor(const char* what, const std::function<bool()>& onGuiCondition,
                                  std::chrono::milliseconds timeout)
{
    if (conditionWithin(onGuiCondition, timeout))
        return true;
    fail(std::string("timed out waiting for: ") + what);
    return false;
}

// Asks the condition on the GUI thread every 50 ms or so until it holds or the time is up. The
// limit is looked at between two questions only, so a window that is slow to answer can stretch
// the wait beyond it.
bool DesktopEndToEndTest::conditionWithin(const std::function<bool()>& onGuiCondition,
                                          std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        const auto asked = std::chrono::steady_clock::now();
        const bool met = onGui(onGuiCondition);
        // The time measured covers the wait in the GUI thread's queue and the condition itself, so
        // it shows how long the flood keeps the window from reacting. Waits outside the flood are
        // not counted.
        if (m_flood && m_flood->running()) {
            const auto answered =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
            m_slowestGuiAnswer = std::max(m_slowestGuiAnswer, answered);
        }
        if (met)
            return true;
        std::this_thread::sleep_for(50ms); // polling a condition, not a guess at a duration
    }
    return false;
}

bool DesktopEndToEndTest::xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    // Covers a program that cannot be started, one that takes longer than 30 seconds and one that
    // reports an error.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        // Only the subcommand: the arguments of "type" may be a password.
        fail("xdotool " + arguments.first().toStdString() + " failed");
        return false;
    }
    return true;
}

// Takes screen coordinates and X button numbers, 1 for left and 3 for right. With --sync the move
// is finished before the press, so the click cannot land at the old position.
bool DesktopEndToEndTest::clickAt(QPoint global, int button)
{
    qInfo("click %d at %d,%d", button, global.x(), global.y());
    return xdotool({u"mousemove"_s, u"--sync"_s, QString::number(global.x()), QString::number(global.y())}) &&
           xdotool({u"click"_s, QString::number(button)});
}

bool DesktopEndToEndTest::clickWidget(const std::function<QWidget*()>& find)
{
    // The position is worked out on the GUI thread, but the click is sent from the driver, so the
    // GUI thread is free to handle it. The point (-1, -1) stands for a widget that is missing or
    // hidden.
    const QPoint at = onGui([&find] {
        QWidget* widget = find();
        return widget && widget->isVisible() ? widget->mapToGlobal(widget->rect().center()) : QPoint(-1, -1);
    });
    return at.x() >= 0 && clickAt(at);
}

bool DesktopEndToEndTest::clickMenuItem(const QString& menu, const QString& action)
{
    const QPoint title = onGui([this, &menu] {
        QMenuBar* bar = form().menuBar();
        auto* popup = korvix::findDesigned<QMenu>(form(), menu);
        return popup ? bar->mapToGlobal(bar->actionGeometry(popup->menuAction()).center()) : QPoint(-1, -1);
    });
    // Right after another window closed, a press can land while the program still sorts out which of
    // its windows is active, and the menu closes again at once; a user clicks once more.
    const auto opened = [this, &menu] { return korvix::findDesigned<QMenu>(form(), menu)->isVisible(); };
    bool open = false;
    // Each attempt waits up to 3 seconds for the menu, and another click is sent only if it was
    // not seen open, since a click on an open menu's title would close it. A missing menu leaves
    // title.x() at -1, so nothing is clicked and the failure below is recorded.
    for (int attempt = 0; attempt < 3 && !open && title.x() >= 0; ++attempt) {
        if (!clickAt(title))
            return false;
        open = conditionWithin(opened, 3s);
    }
    if (!open) {
        fail("the menu " + menu.toStdString() + " does not open");
        return false;
    }
    // Asked only now, with the menu open, because the item's place on the screen depends on where
    // the popup was put. Items are matched by design name, not by the text shown.
    const QPoint item = onGui([this, &menu, &action] {
        auto* popup = korvix::findDesigned<QMenu>(form(), menu);
        for (QAction* entry : popup->actions()) {
            if (korvix::designName(entry) == action)
                return popup->mapToGlobal(popup->actionGeometry(entry).center());
        }
        return QPoint(-1, -1);
    });
    return item.x() >= 0 && clickAt(item);
}

// Clicks the field, gives its window the keyboard, waits for the focus and only then clears the
// old content and types. Without the wait the first keys could go to another field. find is called
// anew for each question, each time on the GUI thread.
bool DesktopEndToEndTest::typeInto(const std::function<QWidget*()>& find, const QString& text)
{
    if (!clickWidget(find))
        return false;
    // Without a window manager the window under the pointer does not get the keyboard by itself.
    const WId window = onGui([&find] { return find()->window()->winId(); });
    return xdotool({u"windowfocus"_s, u"--sync"_s, QString::number(window)}) &&
           waitFor("the field has the keyboard", [&find] { return find()->hasFocus(); }) &&
           xdotool({u"key"_s, u"ctrl+a"_s, u"BackSpace"_s}) && xdotool({u"type"_s, u"--delay"_s, u"15"_s, text});
}

void DesktopEndToEndTest::screenshot(const QString& name)
{
    // The counter puts the pictures in the order they were taken: the first one, named
    // "add-server", becomes "01-add-server.png".
    const QString path = QString::fromStdString((m_work / "screens").string()) +
                         u"/%1-%2.png"_s.arg(++m_shots, 2, 10, QChar(u'0')).arg(name);
    onGui([&path] {
        QDir().mkpath(QFileInfo(path).path());
        // Window 0 means the whole screen, so dialogs and menus lying over the main window are in
        // the picture too.
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    });
}

bool DesktopEndToEndTest::addServerByTyping()
{
    const auto dialog = [this]() -> QWidget* { return form().serverList().addDialog(); };
    const auto address = [this]() -> QWidget* { return form().serverList().addDialog()->addressField(); };
    const auto password = [this]() -> QWidget* { return form().serverList().addDialog()->passwordField(); };
    const QString typed = u"127.0.0.1:%1"_s.arg(m_target->port());
    // One chain in which each part runs only if the one before succeeded. screenshot() returns
    // nothing, so "(screenshot(...), true)" turns it into a link that always lets the chain go on.
    // The typed address is read back before the button is pressed, so a lost key shows up here.
    return clickMenuItem(u"Serverliste1"_s, u"Serverhinzufgen1"_s) &&
           waitFor("the add dialog", [&dialog] { return dialog() && dialog()->isVisible(); }) &&
           typeInto(address, typed) && typeInto(password, QString::fromStdString(m_secrets.rcon)) &&
           onGui([&address, &typed] { return static_cast<QLineEdit*>(address())->text() == typed; }) &&
           (screenshot(u"add-server"_s), true) &&
           clickWidget([&dialog] { return korvix::findDesigned<QPushButton>(*dialog(), u"Button1"_s); }) &&
           waitFor("the server in the list", [this] { return m_run->services().data.servers.count() == 1; }) &&
           waitFor("the server online with its players", [this] {
               // The target is set up with three players, so three rows mean that its answer has
               // arrived. The kick action must be enabled as well, because the next step chooses
               // it from the player menu.
               return form().playerList().model()->rowCount() == 3 &&
                      korvix::findDesigned<QAction>(form(), u"KickenGrund1"_s)->isEnabled();
           });
}

bool DesktopEndToEndTest::kickWithReasonUnderFlood()
{
    // The simulated servers and the master run in this same process, so the socket scan would find
    // them as well. They are left out so that the flood hits the program and not its counterparts.
    std::set<std::uint16_t> excluded = {m_master->port()};
    for (std::size_t i = 0; i < m_farm->size(); ++i)
        excluded.insert(m_farm->server(i).port());
    m_flood = std::make_unique<Flood>(excluded);
    m_flood->start();
    if (!waitFor("the flood finds the program's sockets", [this] { return m_flood->targets() > 0; }))
        return false;

    // The slot numbers come with the rcon table, which may be merged a poll after the names.
    if (!waitFor("the players' slot numbers", [this] {
            const auto& players = form().playerList().model()->players();
            return std::any_of(players.begin(), players.end(), [](const auto& p) { return p.num == 3; });
        }))
        return false;
    // Slot and row are different things: the players hold slots 0, 3 and 5, but the grid has just
    // three rows. The row is therefore looked up by slot number. The rectangle of a cell is
    // relative to the viewport, which is why the viewport maps it to the screen.
    const QPoint row = onGui([this] {
        const korvix::PlayerGridModel& model = *form().playerList().model();
        for (std::size_t i = 0; i < model.players().size(); ++i) {
            if (model.players()[i].num == 3) {
                QTableView* grid = form().playergrid();
                const QModelIndex cell = model.index(static_cast<int>(i), korvix::PlayerGridModel::Score);
                return grid->viewport()->mapToGlobal(grid->visualRect(cell).center());
            }
        }
        return QPoint(-1, -1);
    });
    if (row.x() < 0) {
        fail("player in slot 3 not in the grid");
        return false;
    }
    const auto reason = [this]() -> QWidget* {
        return korvix::findDesigned<QLineEdit>(form().playerList().reasonDialog(), u"Edit1"_s);
    };
    if (!clickAt(row, 3) || !waitFor("the player menu", [this] {
            return korvix::findDesigned<QMenu>(form(), u"PopupMenu2"_s)->isVisible();
        }))
        return false;
    const QPoint item = onGui([this] {
        auto* menu = korvix::findDesigned<QMenu>(form(), u"PopupMenu2"_s);
        return menu->mapToGlobal(
            menu->actionGeometry(korvix::findDesigned<QAction>(*menu, u"KickenGrund1"_s)).center());
    });
    return clickAt(item) &&
           waitFor("the reason dialog", [this] { return form().playerList().reasonDialog().isVisible(); }) &&
           typeInto(reason, u"no camping"_s) && (screenshot(u"kick-reason"_s), true) && clickWidget([this] {
               return korvix::findDesigned<QPushButton>(form().playerList().reasonDialog(), u"Button1"_s);
           }) &&
           // The reading pause, then the slot check and the kick, while the flood competes for both cores
           // with whatever else runs: a generous bound, met in seconds when the machine is quiet.
           waitFor(
               "the kick at the server", [this] { return executed(*m_target, "clientkick 3"); }, 90s) &&
           waitFor("the grid without the kicked player",
                   [this] { return form().playerList().model()->rowCount() == 2; });
}

bool DesktopEndToEndTest::loadMapFromMapsPage()
{
    const auto tabs = [this] { return korvix::findDesigned<QTabWidget>(form(), u"PageControl1"_s); };
    // The page is reached by a click on its tab, the second one, as tabs count from 0.
    const QPoint tab = onGui([&tabs] {
        QTabBar* bar = tabs()->tabBar();
        return bar->mapToGlobal(bar->tabRect(1).center());
    });
    if (!clickAt(tab) || !waitFor("the maps page", [&tabs] { return tabs()->currentIndex() == 1; }) ||
        !waitFor("the server's maps", [this] { return form().mapsPage().model()->rowCount() > 0; }))
        return false;
    // The map now running is passed over below; loading it again would leave the server's map name
    // as it is and the last wait could prove nothing.
    const std::string running = m_target->mapname();
    std::string chosen;
    const QPoint tile = onGui([this, &running, &chosen] {
        const korvix::MapGridModel& model = *form().mapsPage().model();
        const int columns = model.columnCount();
        for (std::size_t i = 0; i < model.maps().size(); ++i) {
            if (model.maps()[i] == running)
                continue;
            chosen = model.maps()[i];
            QTableView* grid = form().mapsPage().grid();
            // The maps fill the grid row by row. With 4 columns, map 6 sits in row 6 / 4 = 1 and
            // column 6 % 4 = 2.
            const QModelIndex cell = model.index(static_cast<int>(i) / columns, static_cast<int>(i) % columns);
            // Scroll first and measure afterwards: the rectangle depends on the scroll position,
            // and a tile out of view could not be clicked.
            grid->scrollTo(cell);
            return grid->viewport()->mapToGlobal(grid->visualRect(cell).center());
        }
        return QPoint(-1, -1);
    });
    // The selection is checked before the button is pressed, so that a click on the wrong tile is
    // reported as such and not as a map that failed to load.
    return tile.x() >= 0 && clickAt(tile) &&
           waitFor(
               "the chosen tile selected",
               [this, &chosen] {
        const QPoint cell = form().mapsPage().selectedCell();
        return form().mapsPage().model()->mapAt(cell.x(), cell.y()) == chosen;
               }) &&
        (screenshot(u"maps-page"_s), true) &&
        clickWidget([this] { return korvix::findDesigned<QPushButton>(form(), u"Button4"_s); }) &&
        waitFor("the new map at the server", [this, &chosen] { return m_target->mapname() == chosen; });
}

bool DesktopEndToEndTest::refreshBrowser()
{
    auto& browser = m_run->windows().browserWindow();
    const bool ok =
        clickMenuItem(u"Datei1"_s, u"Masterserverliste2"_s) &&
        waitFor("the browser window", [&browser] { return browser.isVisible(); }) &&
        clickWidget([&browser] { return korvix::findDesigned<QPushButton>(browser, u"Button1"_s); }) &&
        waitFor("the master's servers probed", [&browser, this] {
            // The refresh is over only when there is a row for each farm server, the progress
            // timer has stopped and each row is marked as answered. The row count alone could be
            // right while probes are still open.
            if (browser.model()->rowCount() != static_cast<int>(m_farm->size()) || browser.progressTimer().isActive())
                return false;
            for (int row = 0; row < browser.model()->rowCount(); ++row) {
                if (!browser.model()->index(row, 0).data(korvix::BrowserGridModel::AnsweredRole).toBool())
                    return false;
            }
            return true;
        });
    // Logged whether or not the wait succeeded, since the count and the message texts help to tell
    // why a list stayed empty.
    qInfo("master asked %zu times; messages: %s", m_master->queryCount(),
          qPrintable(onGui([] { return korvix::MessageBox::shown().join(u" | "_s); })));
    // A full list does not by itself show where it came from, so the master's own count is checked
    // as well.
    if (ok && m_master->queryCount() == 0) {
        fail("the master was never asked");
        return false;
    }
    screenshot(u"browser"_s);
    return ok && clickWidget([&browser] { return korvix::findDesigned<QPushButton>(browser, u"Button2"_s); }) &&
           waitFor("the browser closed", [&browser] { return !browser.isVisible(); });
}

bool DesktopEndToEndTest::joinThroughRunner()
{
    auto& join = m_run->windows().joinDialog();
    const auto name = [&join]() -> QWidget* { return korvix::findDesigned<QComboBox>(join, u"ComboBox2"_s); };
    const auto password = [&join]() -> QWidget* { return korvix::findDesigned<QComboBox>(join, u"ComboBox1"_s); };
    // The record file's appearance is the sign that the program launched the runner. The runner
    // moves the finished file into place, so once it exists it can be read in full.
    return clickMenuItem(u"Serverliste1"_s, u"Serverbetreten1"_s) &&
           waitFor("the join dialog", [&join] { return join.isVisible(); }) && typeInto(name, u"^1E2E^7Admin"_s) &&
           typeInto(password, QString::fromStdString(m_secrets.join)) && (screenshot(u"join"_s), true) &&
           clickWidget([&join] { return korvix::findDesigned<QPushButton>(join, u"Button1"_s); }) &&
           waitFor(
               "the runner started", [this] { return fs::exists(m_record); }, 30s);
}

bool DesktopEndToEndTest::quitFromMenu()
{
    // The test sets the join action to keepOpen, so the dialog may still be there and could get in
    // the way of the main window's menu.
    onGui([this] {
        auto& join = m_run->windows().joinDialog();
        if (join.isVisible())
            join.close();
    });
    screenshot(u"before-quit"_s);
    if (!clickMenuItem(u"Datei1"_s, u"Beenden1"_s))
        return false;
    // waitFor cannot be used here: it asks on the GUI thread, and once the loop has ended nothing
    // would run the question, so the driver would hang. The flag is read directly instead.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!m_loopEnded && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms); // polling the flag the main thread sets
    if (!m_loopEnded)
        fail("the program did not end when its main window was closed");
    return m_loopEnded;
}

void DesktopEndToEndTest::drive()
{
    const bool done = step(
                          "main window shown",
                          [this] {
        return waitFor("the main window exposed",
                       [this] { return form().isVisible() && form().windowHandle()->isExposed(); });
                          }) &&
        step("add a server by typing its address", [this] { return addServerByTyping(); }) &&
        step("kick a player with a reason during a flood", [this] { return kickWithReasonUnderFlood(); }) &&
        step("load a map from the maps page during the flood", [this] { return loadMapFromMapsPage(); });
    // Stopped on success and on failure alike, before the browser is refreshed. It may be null
    // when an earlier step failed and the flood was never made.
    if (m_flood)
        m_flood->stop();
    const bool rest = done && step("refresh the browser from the master", [this] { return refreshBrowser(); }) &&
                      step("join through the runner", [this] { return joinThroughRunner(); });
    // Checked after the flood has stopped but before the program is asked to quit, since onGui
    // needs the event loop. Looks for traces of the forged replies in the server's name, its map
    // and the players' names.
    m_floodSeen = onGui([this] {
        // The server is null when the first step added none; then only the player list is
        // searched.
        const auto server = m_run->services().data.servers.get(0);
        bool seen =
            server && (server->settings().name.find(Flood::fakeHost) != std::string::npos ||
                       server->read([](const korvix::ServerState& s) { return s.status.mapName == "mp_flood"; }));
        const korvix::PlayerGridModel& model = *form().playerList().model();
        for (const auto& player : model.players())
            seen = seen || player.name.find(Flood::fakePlayer) != std::string::npos;
        return seen;
    });
    // Whatever happened, the program ends so that its files are saved.
    if (!(rest && quitFromMenu()) && !m_loopEnded) {
        // Queued without waiting: the loop may be ending just now, and a blocking call could then
        // never return.
        QMetaObject::invokeMethod(
            qApp,
            [this] {
            form().close();
            QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    }
}

void DesktopEndToEndTest::aSessionAsAUserWorksIt()
{
    korvix::MessageBox::setTestMode(true);
    // A folder given through the environment stays after the test, so it can be searched. Without
    // one a temporary folder is used, which is deleted when this function returns.
    m_work = environment("KORVIX2_E2E_WORK", "");
    QTemporaryDir fallback;
    if (m_work.empty())
        m_work = fallback.path().toStdString();
    m_data = m_work / "data";
    m_game = m_work / "games" / "cod2" / "CoD2MP_s.exe";
    // For a work folder /tmp/e2e the record is /tmp/e2e-runner-record.txt, beside the folder and
    // not in it.
    m_record = m_work.parent_path() / (m_work.filename().string() + "-runner-record.txt");
    // A record left by an earlier run would make joinThroughRunner() believe at once that the
    // runner had started.
    fs::remove(m_record);
    fs::create_directories(m_game.parent_path());
    // Two bytes are enough, as the game is never executed: the runner only writes down the path it
    // is given.
    QVERIFY(korvix::files::writeAtomically(m_game, "MZ"));
    // Stands in for wine. Its record holds the game's arguments, join password included, as the game
    // takes it; it is kept outside the folder searched for secrets.
    const fs::path runner = m_work / "runner.sh";
    // The script writes its working folder and then one argument per line. It writes to a .tmp
    // file and renames that at the end, so the driver cannot see a half-written record. Mode 0755
    // makes it executable.
    QVERIFY(korvix::files::writeAtomically(runner,
                                           "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                                               m_record.string() + ".tmp'\nmv '" + m_record.string() + ".tmp' '" +
                                               m_record.string() + "'\n",
                                           0755));
    QVERIFY(korvix::trace::open((m_work / "trace.log").string()));

    m_farm = std::make_unique<ts::ServerFarm>();
    ts::ServerConfig config;
    config.hostname = "^3End ^7to ^3End";
    config.rconPassword = m_secrets.rcon;
    config.joinPassword = m_secrets.join;
    // The slots have gaps on purpose of the check: Camper, who will be kicked, has slot 3 among
    // three players, so a row number taken for a slot number would not yield "clientkick 3".
    config.players = {{.slot = 0, .name = "^1Red^7Fox", .score = 4, .ping = 40, .guid = 123456},
                      {.slot = 3, .name = "Camper", .score = 1, .ping = 70, .guid = 234567},
                      {.slot = 5, .name = "^4Blue", .score = 9, .ping = 30, .guid = 345678}};
    m_target = &m_farm->addServer(config);
    // These servers are never typed in. They give the browser something to list besides the
    // target.
    for (int i = 0; i < 3; ++i) {
        ts::ServerConfig other;
        other.hostname = "^2Listed " + std::to_string(i + 1);
        m_farm->addServer(other);
    }
    m_master = &m_farm->addMaster();
    m_farm->start();

    const korvix::DataFolder folder(m_data, KORVIX2_SOURCE_DATA_DIR);
    std::string error;
    QVERIFY2(folder.ensureExists(&error), error.c_str());
    folder.seedLanguageFiles();
    // Written before the program object is made, so that the file is in place when the program
    // reads its data. The leading 118 is the number under which the game's path is stored below.
    QVERIFY(korvix::files::writeAtomically(m_data / "masterservers.txt",
                                           "118:127.0.0.1:" + std::to_string(m_master->port()) + "\r\n"));

    m_run = std::make_unique<korvix::ProgramRun>(folder, korvix::test::fastPollTiming());
    m_run->start();
    // The installed game and Wine, as the settings window would have set them.
    m_run->services().settings.runner = runner.string();
    m_run->services().settings.setExePathFor(118, m_game.string());
    m_run->services().settings.joinAction = korvix::JoinAction::keepOpen;

    // The driver may begin before exec() does; its first question then waits in the main thread's
    // queue. No QVERIFY may stand between here and the join, because it returns on failure and
    // would destroy a running thread.
    std::thread driver([this] { drive(); });
    const int exitCode = QApplication::exec();
    // Must be set before the join: the driver waits for this flag in quitFromMenu(), for up to 30
    // seconds.
    m_loopEnded = true;
    driver.join();
    m_run->finish();
    korvix::trace::close();
    // Null when the session failed before the flood. The lower bound of 0.001 seconds keeps the
    // rate from being divided by zero.
    if (m_flood)
        qInfo("flood: %llu datagrams to %zu sockets in %.1f s (%.0f per second)",
              static_cast<unsigned long long>(m_flood->sent()), m_flood->targets(), m_flood->seconds(),
              m_flood->sent() / std::max(m_flood->seconds(), 0.001));
    qInfo("the window answered the driver within %lld ms at worst during the flood",
          static_cast<long long>(m_slowestGuiAnswer.count()));
    // The program goes before the servers stop, so it does not lose them while it is still alive.
    m_run.reset();
    m_farm->stop();

    // Printed before the check that follows, because a failed QVERIFY2 leaves the function.
    for (const auto& failure : m_failures)
        qWarning("%s", failure.c_str());
    // This check also guards the ones below: without failures the kick step has run, so m_flood is
    // not null when its count is read.
    QVERIFY2(m_failures.empty(), "the session did not run through; see the lines above and the screenshots");
    QCOMPARE(exitCode, 0);
    QVERIFY2(!m_floodSeen, "a datagram from the wrong sender was believed");
    // A flood that sent next to nothing would make the checks for forged data and the measured
    // answer time meaningless.
    QVERIFY2(m_flood->sent() > 10000, "the flood hardly sent anything");
    QCOMPARE(korvix::MessageBox::shown(), QStringList());

    // What the servers saw: the reason told to the player, then the kick; the map load.
    QVERIFY(executed(*m_target, "tell 3 ^9Kor^4vix: ^1no camping"));
    QVERIFY(executed(*m_target, "clientkick 3"));
    QVERIFY(m_target->mapname() != "mp_toujane");
    QVERIFY(m_master->queryCount() >= 1);

    // What the game was given.
    const auto record = korvix::files::readAll(m_record);
    QVERIFY(record);
    // The game's folder as working folder comes first, then the program's path, then each argument
    // on its own line. The comparison takes this as the beginning of the record, so further
    // arguments may follow.
    const std::string expected = m_game.parent_path().string() + "\n" + m_game.string() +
                                 "\n+connect\n127.0.0.1:" + std::to_string(m_target->port()) + "\n+password\n" +
                                 m_secrets.join + "\n+name\n^1E2E^7Admin\n";
    // Shown without the password, as this output is searched for it.
    QVERIFY2(record->starts_with(expected), QString::fromStdString(*record)
                                                .replace(QString::fromStdString(m_secrets.join), u"********"_s)
                                                .toUtf8()
                                                .constData());
    // The record holds the join password in plain text, so it is removed once it has been
    // compared.
    fs::remove(m_record);

    // The files saved at the end.
    // The typed server comes back at the next start, its rcon password with it.
    korvix::ProgramData saved{korvix::DataFolder(m_data, KORVIX2_SOURCE_DATA_DIR)};
    // The data is loaded anew from the folder, not taken from the program that just ran, so these
    // checks see what was really written. An empty message list means the load had nothing to
    // report.
    QVERIFY(saved.load().messages.empty());
    QCOMPARE(saved.servers.count(), std::size_t(1));
    const korvix::ServerSettings added = saved.servers.get(0)->settings();
    QCOMPARE(added.ip, std::string("127.0.0.1"));
    QCOMPARE(added.port, static_cast<std::int32_t>(m_target->port()));
    // QVERIFY and not QCOMPARE: on a mismatch QCOMPARE would print both values and so put the
    // password into the output.
    QVERIFY(added.rconPassword == m_secrets.rcon);
    for (const char* name : {"config.cfg", "mservers.dat", "guids.dat", "names.txt", "passes.txt", "JoinLOG.txt"})
        QVERIFY2(fs::exists(m_data / name), name);
    const auto names = korvix::files::readAll(m_data / "names.txt");
    QVERIFY(names && names->find("^1E2E^7Admin") != std::string::npos);
    // The players seen went into the GUID database.
    const auto records = saved.guids.records();
    // 234567 is the GUID of Camper, the kicked player, so the entry must outlast his removal from
    // the grid.
    QVERIFY(std::any_of(records.begin(), records.end(), [](const korvix::GuidRecord& r) { return r.guid == 234567; }));
}

QTEST_MAIN(DesktopEndToEndTest)
#include "DesktopEndToEndTest.moc"
