// The watch list end to end: a simulated server polled by the program while players come and go; a
// watched name joins and exactly one alert is raised (through the alerts' hook, as the offscreen
// platform has no notification area), none while he stays as others churn around him, one again
// after he left and came back. The alert names him, the note and the server, goes to the alert log,
// marks his row, and a click on it shows him.
#include "core/Server.h"
#include "history/SqliteHistory.h"
#include "testserver/ServerFarm.h"
#include "ui/history/HistoryRowsModel.h"
#include "ui/history/PlayerHistoryWindow.h"
#include "ui/history/WatchListPanel.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/main/WatchAlerts.h"
#include "ui/widgets/MessageBox.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace ts = korvix::testserver;

class WatchEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aWatchedNameIsAlertedOncePerVisit();
};

namespace {

int rowOf(const korvix::PlayerGridModel& model, const std::string& name)
{
    for (std::size_t i = 0; i < model.players().size(); ++i) {
        if (model.players()[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Polls of the server go on: the recorder is handed an entry for each.
bool morePolls(korvix::AppServices& services, std::uint64_t count)
{
    const std::uint64_t from = services.historyRecorder->counts().queued;
    return services.historyRecorder->waitForCounts(
        [&](const korvix::history::HistoryRecorder::Counts& c) { return c.queued >= from + count; }, 15s);
}

} // namespace

void WatchEndToEndTest::aWatchedNameIsAlertedOncePerVisit()
{
    QTemporaryDir dir;
    korvix::MessageBox::setTestMode(true);
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    ts::ServerFarm farm;
    ts::ServerConfig config;
    config.rconPassword = "watch-secret";
    config.hostname = "^1Watch ^7Test";
    config.players = {{.slot = 0, .name = "^1Red^7Fox", .guid = 123456}, {.slot = 1, .name = "Bystander"}};
    ts::GameServer& game = farm.addServer(config);
    farm.start();

    korvix::PollTiming timing;
    timing.cycleSleepMs = 200;
    timing.rotationSleepMs = 200;
    timing.idleSleepMs = 50;
    const std::filesystem::path folder = dir.path().toStdString();
    korvix::AppServices services(korvix::DataFolder(folder, KORVIX2_SOURCE_DATA_DIR), timing);
    services.start();
    services.settings.fadeIn = false;
    QVERIFY(services.historyRecorder);
    QVERIFY(services.watch);
    korvix::MainWindow form(services);
    korvix::WatchAlerts& alerts = form.watchAlerts();
    QStringList shown;
    alerts.setSink([&shown](const QString& title, const QString& text) { shown << title + u" | "_s + text; });
    QSignalSpy alerted(&alerts, &korvix::WatchAlerts::alerted);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = game.port();
    settings.rconPassword = "watch-secret";
    settings.name = "^1Watch ^7Test";
    services.data.servers.append(std::make_shared<korvix::Server>(settings));
    services.serversChanged();
    form.selectServer(0);
    form.startScheduler(100);

    // The entry, as the window adds it: the running watch list reads it again.
    QVERIFY(services.windowHistory());
    korvix::history::WatchEntry entry;
    entry.kind = korvix::history::WatchEntry::Kind::Name;
    entry.value = "*sneaky*";
    entry.note = "wallhack, demo of 2 Jan";
    entry.addedBy = "admin";
    entry.added = QDateTime::currentSecsSinceEpoch();
    QVERIFY(services.windowHistory()->watchList()->addEntry(entry).ok());
    services.watch->reload();
    QVERIFY(services.watch->waitForCounts([](const auto& c) { return c.loads >= 1 && !c.failed; }, 15s));
    QTRY_VERIFY_WITH_TIMEOUT(services.watch->matcher() && services.watch->matcher()->size() == 1, 15000);

    korvix::PlayerListPage& players = form.playerList();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(*players.model(), "Bystander") >= 0, 15000);
    QVERIFY(morePolls(services, 3));
    QCOMPARE(alerted.count(), 0);

    // He joins.
    const int slot = game.addPlayer({.name = "^3Mr^7Sneaky", .ip = "81.2.69.160"});
    QVERIFY(slot >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(alerted.count(), 1, 15000);
    QCOMPARE(shown.size(), 1);
    // The program's own (German) texts: no language file is applied here.
    QCOMPARE(shown[0],
             u"Beobachteter Spieler auf Watch Test | MrSneaky ist auf dem Server.\nNotiz: wallhack, demo of 2 Jan"_s);
    const auto notice = alerted[0][2].value<korvix::WatchNotice>();
    QCOMPARE(notice.player.name, std::string("^3Mr^7Sneaky"));
    QCOMPARE(notice.server, "127.0.0.1:" + std::to_string(game.port()));

    // His row is marked once the grid shows him; the others are not.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(*players.model(), "^3Mr^7Sneaky") >= 0, 15000);
    const int row = rowOf(*players.model(), "^3Mr^7Sneaky");
    QVERIFY(players.model()->index(row, 0).data(korvix::PlayerGridModel::WatchedRole).toBool());
    QVERIFY(!players.model()
                 ->index(rowOf(*players.model(), "Bystander"), 0)
                 .data(korvix::PlayerGridModel::WatchedRole)
                 .toBool());
    QVERIFY(players.model()->index(row, 0).data(Qt::ToolTipRole).toString().contains(u"wallhack"_s));

    // The click on the message shows him: his server selected, his row the marked one.
    players.markPlayer({});
    QVERIFY(alerts.messageClicked());
    QCOMPARE(form.selectedIndex(), 0);
    QCOMPARE(players.hoverPlayer(), rowOf(*players.model(), "^3Mr^7Sneaky"));

    // He stays while others come and go: no second alert.
    const int guest = game.addPlayer({.name = "Guest"});
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(*players.model(), "Guest") >= 0, 15000);
    QVERIFY(game.removePlayer(1));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(*players.model(), "Bystander") < 0, 15000);
    QVERIFY(morePolls(services, 5));
    QCOMPARE(alerted.count(), 1);

    // He leaves, and comes back: one alert again.
    QVERIFY(game.removePlayer(slot));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(*players.model(), "^3Mr^7Sneaky") < 0, 15000);
    QVERIFY(morePolls(services, 3));
    QCOMPARE(alerted.count(), 1);
    QVERIFY(game.addPlayer({.name = "^3Mr^7Sneaky", .ip = "81.2.69.160"}) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(alerted.count(), 2, 15000);
    QVERIFY(morePolls(services, 5));
    QCOMPARE(alerted.count(), 2);
    QVERIFY(game.removePlayer(guest));

    // Both alerts are in the log the history window shows.
    QVERIFY(services.watch->waitForCounts([](const auto& c) { return c.alertsLogged >= 2; }, 15s));
    korvix::PlayerHistoryWindow window(services.windowHistory(), services.data.flags, {});
    window.showWatchList();
    const korvix::HistoryRowsModel& log = window.watchPanel().alertsModel();
    QCOMPARE(log.rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(log.index(i, 1).data().toString(), u"MrSneaky"_s);
        QCOMPARE(log.index(i, 5).data().toString(), u"wallhack, demo of 2 Jan"_s);
    }
    QCOMPARE(window.watchPanel().entriesModel().rowCount(), 1);

    // Pictures for the documentation, on request: the marked row and the watch list.
    if (const QString pictures = qEnvironmentVariable("KORVIX2_WATCH_PICTURES"); !pictures.isEmpty()) {
        QVERIFY(game.addPlayer({.name = "^3Mr^7Sneaky", .ip = "81.2.69.160"}) >= 0);
        // Once the rcon table has him too: his slot, GUID and address in the row.
        QTRY_VERIFY_WITH_TIMEOUT(
            rowOf(*players.model(), "^3Mr^7Sneaky") >= 0 &&
                players.model()->players()[std::size_t(rowOf(*players.model(), "^3Mr^7Sneaky"))].hasSlot,
            15000);
        players.markPlayer({});
        form.playergrid()->viewport()->update();
        QVERIFY(form.grab().save(pictures + u"/watch-marked-row.png"_s));
        window.resize(900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.watchPanel().refresh();
        QVERIFY(window.grab().save(pictures + u"/watch-list.png"_s));
    }

    form.stopScheduler();
    services.engine->stop();
}

QTEST_MAIN(WatchEndToEndTest)
#include "WatchEndToEndTest.moc"
