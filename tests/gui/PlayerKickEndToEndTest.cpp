// "Kicken (Grund)" from the player grid against a simulated server: the polls fill the grid, the
// worker sends the message, waits, kicks, and the next polls show the player gone.
#include "core/Server.h"
#include "testserver/ServerFarm.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListCommands.h"
#include "ui/main/ReasonDialog.h"
#include "ui/widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

class PlayerKickEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kickWithReasonReachesTheServerAndEmptiesTheRow();
};

namespace {

int rowOfSlot(const korvix::PlayerGridModel& model, int slot)
{
    for (std::size_t i = 0; i < model.players().size(); ++i) {
        if (model.players()[i].num == slot)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

void PlayerKickEndToEndTest::kickWithReasonReachesTheServerAndEmptiesTheRow()
{
    korvix::MessageBox::setTestMode(true);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    ts::ServerFarm farm;
    ts::ServerConfig config;
    config.rconPassword = "e2e-secret";
    config.hostname = "^3End ^7to ^3End";
    config.players = {{.slot = 0, .name = "^1Red^7Fox", .score = 4, .ping = 40, .guid = 123456},
                      {.slot = 3, .name = "Camper", .score = 1, .ping = 70, .guid = 234567},
                      {.slot = 5, .name = "^4Blue", .score = 9, .ping = 30, .guid = 345678}};
    ts::GameServer& game = farm.addServer(config);
    farm.start();

    korvix::PollTiming timing;
    timing.cycleSleepMs = 200;
    timing.rotationSleepMs = 200;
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
    settings.port = game.port();
    settings.rconPassword = "e2e-secret";
    services.data.servers.append(std::make_shared<korvix::Server>(settings));
    services.serversChanged();
    form.selectServer(0);
    services.engine->start();
    form.startScheduler(100);

    korvix::PlayerListCommands& players = form.playerList();
    QAction* kickWithReason = form.findChild<QAction*>(u"KickenGrund1"_s);
    // The menu opens once the rcon table is there; the slot numbers may come with a later merge.
    QTRY_VERIFY_WITH_TIMEOUT(kickWithReason->isEnabled() && players.model()->rowCount() == 3 &&
                                 rowOfSlot(*players.model(), 3) >= 0,
                             15000);
    const int row = rowOfSlot(*players.model(), 3);

    QTableView* grid = form.playergrid();
    const QPoint at = grid->visualRect(players.model()->index(row, korvix::PlayerGridModel::Score)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QCOMPARE(players.hoverPlayer(), row);

    QTimer::singleShot(0, this, [&players] {
        korvix::ReasonDialog& dialog = players.reasonDialog();
        dialog.findChild<QLineEdit*>(u"Edit1"_s)->setText(u"no camping"_s);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
        if (dialog.isVisible())
            dialog.reject();
    });
    const std::size_t before = game.rconLog().size();
    kickWithReason->trigger();

    // When the server ran the command, if it did.
    const auto receivedAt = [&game, before](const std::string& command) -> std::optional<ts::Clock::time_point> {
        const auto log = game.rconLog();
        for (std::size_t i = before; i < log.size(); ++i) {
            if (log[i].command == command && log[i].outcome == ts::RconLogEntry::Outcome::Executed)
                return log[i].received;
        }
        return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(receivedAt("tell 3 ^9Kor^4vix: ^1no camping"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(receivedAt("clientkick 3"), 20000);
    // The player gets six seconds to read the reason.
    QVERIFY(*receivedAt("clientkick 3") - *receivedAt("tell 3 ^9Kor^4vix: ^1no camping") >= std::chrono::milliseconds(5900));

    QTRY_VERIFY_WITH_TIMEOUT(players.model()->rowCount() == 2, 15000);
    QCOMPARE(rowOfSlot(*players.model(), 3), -1);
    QVERIFY(rowOfSlot(*players.model(), 0) >= 0);
    QVERIFY(rowOfSlot(*players.model(), 5) >= 0);

    form.stopScheduler();
    services.engine->stop();
}

QTEST_MAIN(PlayerKickEndToEndTest)
#include "PlayerKickEndToEndTest.moc"
