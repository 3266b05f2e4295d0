// "Kicken (Grund)" from the player grid against a simulated server: the polls fill the grid, the
// worker sends the message, waits, kicks, and the next polls show the player gone.
#include "core/Server.h"
#include "ui/widgets/DesignNames.h"
#include "testserver/ServerFarm.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/main/ReasonDialog.h"
#include "ui/widgets/MessageBox.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

// Drives the real main window against a simulated game server and judges the outcome by that
// server's rcon log and player table. Each test builds its own KickScene, which sets up server,
// window and polling, hovers slot 3, answers the reason dialog and returns once the tell line has
// run. One test then waits out the pause for the kick; the other swaps the player in the slot
// during the pause and expects no kick. The scene's log offset keeps earlier rcon traffic out of
// both checks.
class PlayerKickEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kickWithReasonReachesTheServerAndEmptiesTheRow();
    void aNewcomerInTheSlotIsNotKickedAfterThePause();
};

namespace {

// The row is the index in players(), so it can change with every poll; look it up again after
// waiting. Gives -1 when no entry has that number.
int rowOfSlot(const korvix::PlayerGridModel& model, int slot)
{
    for (std::size_t i = 0; i < model.players().size(); ++i) {
        if (model.players()[i].num == slot)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

// A simulated server with three players, the main window polling it quickly, and the player grid's
// "Kicken (Grund)" on the player in slot 3 with a reason typed.
struct KickScene
{
    // Members are destroyed in reverse order: window, services, farm, then this folder. The window
    // refers to the services, so keep that order.
    QTemporaryDir dir;
    ts::ServerFarm farm;
    // Owned by the farm; valid only as long as the farm lives.
    ts::GameServer* game = nullptr;
    std::unique_ptr<korvix::AppServices> services;
    std::unique_ptr<korvix::MainWindow> form;
    // Log size just before the kick is triggered. With 40 entries then, receivedAt starts at index
    // 40.
    std::size_t logBefore = 0;

    KickScene()
    {
        korvix::MessageBox::setTestMode(true);
        // The list of shown texts is static and would otherwise carry over from the previous
        // scene.
        korvix::MessageBox::clearShown();
        qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
        ts::ServerConfig config;
        config.rconPassword = "e2e-secret";
        config.hostname = "^3End ^7to ^3End";
        // Slot 3 can't equal its row, since three players give rows 0 to 2. A command built from
        // the row instead of the slot would be noticed.
        config.players = {{.slot = 0, .name = "^1Red^7Fox", .score = 4, .ping = 40, .guid = 123456},
                          {.slot = 3, .name = "Camper", .score = 1, .ping = 70, .guid = 234567},
                          {.slot = 5, .name = "^4Blue", .score = 9, .ping = 30, .guid = 345678}};
        game = &farm.addServer(config);
        farm.start();

        korvix::PollTiming timing;
        // Only the polling is shortened. The reading pause before the kick keeps its full length,
        // which the first test measures.
        timing.cycleSleepMs = 200;
        timing.rotationSleepMs = 200;
        timing.idleSleepMs = 50;
        const std::filesystem::path folder = dir.path().toStdString();
        services = std::make_unique<korvix::AppServices>(korvix::DataFolder(folder, folder), timing);
        services->settings.fadeIn = false;
        form = std::make_unique<korvix::MainWindow>(*services);
        form->show();
    }
    // Scheduler and engine are stopped while window and services still exist; the members go only
    // after this body.
    ~KickScene()
    {
        form->stopScheduler();
        services->engine->stop();
    }

    bool start()
    {
        if (!QTest::qWaitForWindowExposed(form.get()))
            return false;
        form->playergrid()->show();
        korvix::ServerSettings settings;
        settings.ip = "127.0.0.1";
        settings.port = game->port();
        // Has to match the password in the server's config above, or the commands would not count
        // as executed.
        settings.rconPassword = "e2e-secret";
        services->data.servers.append(std::make_shared<korvix::Server>(settings));
        services->serversChanged();
        form->selectServer(0);
        services->engine->start();
        form->startScheduler(100);
        return true;
    }

    // Starts polling, hovers the player in slot 3, chooses "Kicken (Grund)" with the reason "no
    // camping" and waits until the server has told him.
    void kickSlot3WithReasonUntilTold()
    {
        // A failed QVERIFY leaves only this helper, so callers have to ask currentTestFailed()
        // before going on.
        QVERIFY(start());
        korvix::PlayerListPage& players = form->playerList();
        QAction* kickWithReason = korvix::findDesigned<QAction>(*form, u"KickenGrund1"_s);
        // The menu opens once the rcon table is there; the slot numbers may come with a later merge.
        QTRY_VERIFY_WITH_TIMEOUT(kickWithReason->isEnabled() && players.model()->rowCount() == 3 &&
                                     rowOfSlot(*players.model(), 3) >= 0,
                                 15000);
        // From here to the hover check nothing returns to the event loop, so no redraw can move
        // the row in between.
        const int row = rowOfSlot(*players.model(), 3);
        QTableView* grid = form->playergrid();
        const QPoint at = grid->visualRect(players.model()->index(row, korvix::PlayerGridModel::Score)).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QCOMPARE(players.hoverPlayer(), row);

        // Queued before trigger(), which blocks while the dialog is open; the dialog's own event
        // loop then runs this answer.
        QTimer::singleShot(0, form.get(), [&players] {
            korvix::ReasonDialog& dialog = players.reasonDialog();
            korvix::findDesigned<QLineEdit>(dialog, u"Edit1"_s)->setText(u"no camping"_s);
            QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button1"_s), Qt::LeftButton);
            if (dialog.isVisible())
                dialog.reject();
        });
        logBefore = game->rconLog().size();
        kickWithReason->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(receivedAt("tell 3 ^9Kor^4vix: ^1no camping"), 15000);
    }

    // When the server ran the command, if it did.
    std::optional<ts::Clock::time_point> receivedAt(const std::string& command) const
    {
        // A copy, so the loop is not disturbed by entries the server adds meanwhile.
        const auto log = game->rconLog();
        for (std::size_t i = logBefore; i < log.size(); ++i) {
            if (log[i].command == command && log[i].outcome == ts::RconLogEntry::Outcome::Executed)
                return log[i].received;
        }
        return std::nullopt;
    }
};

void PlayerKickEndToEndTest::kickWithReasonReachesTheServerAndEmptiesTheRow()
{
    KickScene scene;
    scene.kickSlot3WithReasonUntilTold();
    if (QTest::currentTestFailed())
        return;
    // The limit covers the six-second pause plus the polls around it.
    QTRY_VERIFY_WITH_TIMEOUT(scene.receivedAt("clientkick 3"), 20000);
    // The player gets six seconds to read the reason.
    QVERIFY(*scene.receivedAt("clientkick 3") - *scene.receivedAt("tell 3 ^9Kor^4vix: ^1no camping") >=
            std::chrono::milliseconds(5900));

    korvix::PlayerListPage& players = scene.form->playerList();
    QTRY_VERIFY_WITH_TIMEOUT(players.model()->rowCount() == 2, 15000);
    QCOMPARE(rowOfSlot(*players.model(), 3), -1);
    QVERIFY(rowOfSlot(*players.model(), 0) >= 0);
    QVERIFY(rowOfSlot(*players.model(), 5) >= 0);
}

void PlayerKickEndToEndTest::aNewcomerInTheSlotIsNotKickedAfterThePause()
{
    KickScene scene;
    scene.kickSlot3WithReasonUntilTold();
    if (QTest::currentTestFailed())
        return;
    // While the reason is read, the camper leaves and another player takes his slot.
    QVERIFY(scene.game->removePlayer(3));
    // Same slot, but another name and guid: the slot number alone would still point the pending
    // kick at him.
    QCOMPARE(scene.game->addPlayer({.slot = 3, .name = "Newcomer", .score = 0, .ping = 50, .guid = 456789}), 3);

    const QString told = u"Der Platz 3 geh\u00f6rt jetzt Newcomer; \"clientkick 3\" wurde nicht gesendet."_s;
    const auto toldAdmin = [&told] {
        const QStringList shown = korvix::MessageBox::shown();
        return std::any_of(shown.begin(), shown.end(), [&told](const QString& text) { return text.contains(told); });
    };
    // The notice comes in place of the kick, so once it is there the decision has been made and
    // the missing clientkick below is conclusive.
    QTRY_VERIFY_WITH_TIMEOUT(toldAdmin(), 20000);
    QVERIFY(!scene.receivedAt("clientkick 3"));
    const auto players = scene.game->players();
    QVERIFY(std::any_of(players.begin(), players.end(),
                        [](const ts::Player& p) { return p.slot == 3 && p.name == "Newcomer"; }));

    QFile log(scene.dir.path() + u"/actions.log"_s);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    // The log has to name both the withheld line and the player originally meant; on failure the
    // whole file is printed.
    QVERIFY2(lines.contains("\"not sent: clientkick 3\"") && lines.contains("Camper"), lines.constData());
}

QTEST_MAIN(PlayerKickEndToEndTest)
#include "PlayerKickEndToEndTest.moc"
