// The player history end to end: a simulated server polled by the program, one of its players
// renaming himself and then kicked from the player grid; the history window finds him by his old
// name and shows both names, his address and the kick.
#include "core/Server.h"
#include "testserver/ServerFarm.h"
#include "ui/history/HistoryRowsModel.h"
#include "ui/history/PlayerHistoryWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace ts = korvix::testserver;

class HistoryEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aRenamedAndKickedPlayerIsFoundByHisOldName();
};

namespace {

int rowOfSlot(const korvix::PlayerGridModel& model, int slot, const std::string& name)
{
    for (std::size_t i = 0; i < model.players().size(); ++i) {
        if (model.players()[i].num == slot && model.players()[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

QStringList column(const QAbstractItemModel& model, int column)
{
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row)
        cells << model.index(row, column).data().toString();
    return cells;
}

constexpr int kGuid = 234567;
constexpr char kAddress[] = "81.2.69.160";

} // namespace

void HistoryEndToEndTest::aRenamedAndKickedPlayerIsFoundByHisOldName()
{
    QTemporaryDir dir;
    korvix::MessageBox::setTestMode(true);
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    ts::ServerFarm farm;
    ts::ServerConfig config;
    config.rconPassword = "history-secret";
    config.hostname = "History ^1Test";
    config.players = {{.slot = 0, .name = "^1Red^7Fox", .guid = 123456},
                      {.slot = 3, .name = "^2Old^7Camper", .guid = kGuid, .ip = kAddress}};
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
    korvix::MainWindow form(services);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = game.port();
    settings.rconPassword = "history-secret";
    services.data.servers.append(std::make_shared<korvix::Server>(settings));
    services.serversChanged();
    form.selectServer(0);
    form.startScheduler(100);

    korvix::PlayerListPage& players = form.playerList();
    QTRY_VERIFY_WITH_TIMEOUT(rowOfSlot(*players.model(), 3, "^2Old^7Camper") >= 0, 15000);
    // He comes back under a new name: the same key.
    QVERIFY(game.removePlayer(3));
    QCOMPARE(game.addPlayer({.slot = 3, .name = "^4New^7Camper", .guid = kGuid, .ip = kAddress}), 3);
    QTRY_VERIFY_WITH_TIMEOUT(rowOfSlot(*players.model(), 3, "^4New^7Camper") >= 0, 15000);

    // "Kicken" on his row, as the admin does it.
    QAction* kick = korvix::findDesigned<QAction>(form, u"Kicken1"_s);
    QTRY_VERIFY_WITH_TIMEOUT(kick->isEnabled(), 15000);
    const int row = rowOfSlot(*players.model(), 3, "^4New^7Camper");
    QVERIFY(row >= 0);
    QTableView* grid = form.playergrid();
    grid->show();
    const QPoint at = grid->visualRect(players.model()->index(row, korvix::PlayerGridModel::Score)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QCOMPARE(players.hoverPlayer(), row);
    kick->trigger();
    QVERIFY(game.waitForRconLog(1, 10s));
    QTRY_VERIFY_WITH_TIMEOUT(rowOfSlot(*players.model(), 3, "^4New^7Camper") < 0, 15000);

    // What the writer has been handed is in the store.
    services.historyRecorder->flush();
    QVERIFY(services.historyRecorder->waitForCounts(
        [](const korvix::history::HistoryRecorder::Counts& c) { return c.actions >= 1 && c.handed >= 3; }, 10s));
    services.historyRecorder->flush();
    QVERIFY(services.historyRecorder->waitForCounts(
        [](const korvix::history::HistoryRecorder::Counts& c) { return c.queued == c.taken; }, 10s));

    QVERIFY(services.windowHistory());
    korvix::PlayerHistoryWindow window(services.windowHistory(), services.data.flags, {});
    window.searchFor(u"oldcamper"_s);
    QCOMPARE(window.resultsModel().rowCount(), 1);
    QCOMPARE(column(window.resultsModel(), 1), QStringList{QString::number(kGuid)});
    QVERIFY(window.shownProfile());
    QStringList names = column(window.namesModel(), 0);
    names.sort();
    QCOMPARE(names, (QStringList{u"NewCamper"_s, u"OldCamper"_s}));
    QCOMPARE(column(window.addressesModel(), 0), QStringList{QString::fromLatin1(kAddress)});
    QCOMPARE(column(window.actionsModel(), 3), QStringList{u"clientkick 3"_s});

    form.stopScheduler();
    services.engine->stop();
}

QTEST_MAIN(HistoryEndToEndTest)
#include "HistoryEndToEndTest.moc"
