// The main window against a real server nobody here wrote: Debian's openarena-server (ioquake3
// underneath), with two bots added by rcon. The player grid shows them in their slots, and a kick
// through the player menu removes exactly the one kicked, as the server's own status table shows.
// Skipped where the server is not installed; the test always ends the server it started.
#include "ArenaServerProcess.h"
#include "TestServerUdpClient.h"

#include "core/Server.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <sstream>

using namespace Qt::StringLiterals;
using korvix::test::printText;
using korvix::test::TestServerUdpClient;

class RealArenaServerWindowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void botsAreShownInTheirSlotsAndAKickRemovesExactlyOne();
};

namespace {

constexpr const char* kPassword = "arena-gui-pw";

// The server process, and what this test asks it directly.
class ArenaServer
{
public:
    explicit ArenaServer(const QString& home)
        : m_process(home.toStdString(), kPassword, "Real Arena")
        , m_port(m_process.port())
    {
    }

    std::uint16_t port() const { return m_port; }

    // Up once it answers a status query; loading the map takes seconds.
    bool waitUntilUp() const
    {
        for (int attempt = 0; attempt < 60; ++attempt) {
            m_client.send(m_port, "getstatus");
            if (const auto reply = m_client.receive(std::chrono::milliseconds(500));
                reply && reply->find("statusResponse") != std::string::npos)
                return true;
        }
        return false;
    }

    std::string rcon(const std::string& command) const { return printText(m_client.rcon(m_port, kPassword, command)); }

    // Slot by name from the server's own rcon status table, read by this test rather than the program.
    // The server answers rcon a few times a second at most; a dropped query is asked again.
    std::map<std::string, int> slots() const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::string table = rcon("status");
            const auto dashes = table.find("\n--");
            if (dashes == std::string::npos)
                continue;
            std::map<std::string, int> found;
            std::istringstream lines(table.substr(table.find('\n', dashes + 1) + 1));
            std::string line;
            while (std::getline(lines, line)) {
                std::istringstream words(line);
                int slot = -1;
                int score = 0;
                int ping = 0;
                std::string name;
                if (words >> slot >> score >> ping >> name)
                    found[name.substr(0, name.find('^'))] = slot;
            }
            return found;
        }
        return {};
    }

private:
    korvix::test::ArenaServerProcess m_process;
    std::uint16_t m_port;
    TestServerUdpClient m_client;
};

} // namespace

void RealArenaServerWindowsTest::botsAreShownInTheirSlotsAndAKickRemovesExactlyOne()
{
    if (!korvix::test::arenaServerInstalled())
        QSKIP("/usr/games/openarena-server is not installed (Debian package openarena-server)");
    korvix::MessageBox::setTestMode(true);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    const ArenaServer arena(dir.path());
    QVERIFY2(arena.waitUntilUp(), "openarena-server did not answer");
    for (const char* bot : {"Angelyss", "Gargoyle"})
        QVERIFY(!arena.rcon(std::string("addbot ") + bot + " 1").empty());
    const std::map<std::string, int> slots = arena.slots();
    QCOMPARE(slots.size(), std::size_t(2));
    QVERIFY(slots.contains("Angelyss") && slots.contains("Gargoyle"));

    korvix::PollTiming timing;
    timing.cycleSleepMs = 300;
    timing.rotationSleepMs = 300;
    timing.idleSleepMs = 50;
    const std::filesystem::path folder = dir.path().toStdString();
    korvix::AppServices services(korvix::DataFolder(folder, folder), timing);
    services.settings.fadeIn = false;
    korvix::MainWindow form(services);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.playergrid()->show();
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = arena.port();
    settings.rconPassword = kPassword;
    services.data.servers.append(std::make_shared<korvix::Server>(settings));
    services.serversChanged();
    form.selectServer(0);
    services.engine->start();
    form.startScheduler(100);
    const auto stop = qScopeGuard([&form, &services] {
        form.stopScheduler();
        services.engine->stop();
    });

    // Both bots in the grid, each in the slot the server gives him.
    korvix::PlayerListPage& players = form.playerList();
    const auto gridSlots = [&players] {
        std::map<std::string, int> shown;
        for (const korvix::MergedPlayer& p : players.model()->players())
            shown[p.name.substr(0, p.name.find('^'))] = p.hasSlot ? p.num : -1;
        return shown;
    };
    QAction* kick = korvix::findDesigned<QAction>(form, u"Kicken1"_s);
    QTRY_VERIFY_WITH_TIMEOUT(gridSlots() == slots && kick->isEnabled(), 30000);
    QCOMPARE(players.model()->rowCount(), 2);

    // The menu on Gargoyle's row, "Kicken".
    int row = 0;
    while (players.model()->players()[static_cast<std::size_t>(row)].num != slots.at("Gargoyle"))
        ++row;
    QTableView* grid = form.playergrid();
    const QPoint at = grid->visualRect(players.model()->index(row, korvix::PlayerGridModel::Score)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &click);
    QTRY_VERIFY(players.contextMenu()->isVisible());
    QVERIFY(kick->isEnabled());
    kick->trigger();
    players.contextMenu()->hide();

    const std::map<std::string, int> left{{"Angelyss", slots.at("Angelyss")}};
    QTRY_VERIFY_WITH_TIMEOUT(gridSlots() == left, 30000);
    QCOMPARE(arena.slots(), left);
}

QTEST_MAIN(RealArenaServerWindowsTest)
#include "RealArenaServerWindowsTest.moc"
