// The player grid, its menus and the lines every player action queues.
#include "core/ActionLog.h"
#include "ui/widgets/DesignNames.h"
#include "core/CommandLines.h"
#include "core/Server.h"
#include "storage/DataFolder.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridDelegate.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/main/ReasonDialog.h"
#include "ui/widgets/MessageBox.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using korvix::MergedPlayer;

namespace {

// Tests the player page through a real main window, but with hand-made server state: the polling
// engine is not started. A typical test calls addServer to fill and select a server, hoverRow to
// mark a player, triggers a menu action and compares the lines taken from that server's queue.
// Taking them empties the queue, so each check sees only what came since the last one. Where an
// action opens the reason dialog, answerReasonDialog has to be called first, because the action
// blocks until the dialog closes. Window, services and data folder are rebuilt for each test and
// data row.
struct PlayerFixture
{
    int num;
    std::string name;
    int ping = 50;
    int score = 0;
    // Left empty, the player has no guid and the queued holder check shows "-" in its place.
    std::string guid{};
    // Left empty, addServer uses the current name, so no alias appears in the grid.
    std::string guidName{};
    bool slot = true; // false: known from the status reply only (just joined, renamed)
};

// How the test answers the dialog "Grund".
enum class Answer { None, Ok, Enter, Cancel, Escape };

// Reads the lines as UTF-8, which is enough for ASCII commands. Lines with umlauts are queued as
// Latin-1 and need fromLatin1 instead.
QStringList toList(const std::deque<std::string>& lines)
{
    QStringList list;
    for (const auto& line : lines)
        list << QString::fromStdString(line);
    return list;
}

} // namespace

class PlayerListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void actionsQueueExactlyTheirLines_data();
    void actionsQueueExactlyTheirLines();
    void choiceByPingAndScore_data();
    void choiceByPingAndScore();
    void actionsNeedAHoveredPlayer();
    void kickAllAsksFirst_data();
    void kickAllAsksFirst();
    void playerWithoutASlotIsNeverActedOnBySlot();
    void theMarkedPlayerStaysMarkedWhenRowsMove();
    void nameColumnShowsTheSlotOnlyWithRconRights();
    void playerMenusFollowRconRightsAndTheRconTable_data();
    void playerMenusFollowRconRightsAndTheRconTable();
    void hoverFollowsTheMouse();
    void hoveredRowIsPaintedDarker();
    void watchedPlayersRowsStandOut();
    void watchEntryOfTheHoveredPlayer();
    void reasonDialogKeepsItsTextUntilCancelled();
    void storesTheCurrentNameForTheGuid();
    void actionLogRecordsWhatWasQueued();
    void serverWithoutPasswordGetsNothingAndNothingIsLogged();
    void gridFollowsTheSelectedServerOnItsPage();

private:
    // The returned server is the one held by the services' list, so a test can change its state
    // later or take its queued commands.
    std::shared_ptr<korvix::Server> addServer(const std::string& password, const std::vector<PlayerFixture>& players,
                                              const std::string& name = "^1Test ^7Server");
    korvix::PlayerListPage& players() const { return m_form->playerList(); }
    QTableView* grid() const { return m_form->playergrid(); }
    void hoverRow(int row);
    // Answers the next dialog "Grund" with `text` the way given.
    void answerReasonDialog(Answer answer, const QString& text = {});
    QAction* action(const QString& name) const;

    // Declared in the order they are built, so even without cleanup the window would go before the
    // services and the folder last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::MainWindow> m_form;
    // Read while the dialog is open, because it has closed again by the time trigger() returns.
    // init clears both texts, so a row without a dialog compares with an empty caption.
    QString m_dialogCaption;
    QString m_dialogExplanation;
};

// Runs once for the whole class; the mode is static and needs no renewal for each test.
void PlayerListTest::initTestCase()
{
    korvix::MessageBox::setTestMode(true);
}

void PlayerListTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before services and window are built, so configuration looked up during their
    // construction already lands in the temporary folder.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path dir = m_dir->path().toStdString();
    // Both folder arguments are the same directory, so a test finds everything the program stores
    // below m_dir.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_services->settings.fadeIn = false;
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The grid is refreshed only while its page is shown, so a test starting on another page would
    // see an empty table.
    korvix::findDesigned<QTabWidget>(*m_form, u"PageControl1"_s)->setCurrentIndex(0);
    // Shown three seconds after start-up in the program; the tests need it at once.
    grid()->show();
    // Cleared after the window is up, so that a message from start-up can't be counted by a test
    // that expects exactly one.
    korvix::MessageBox::clearShown();
    m_dialogCaption.clear();
    m_dialogExplanation.clear();
}

// The window uses the services and the services use the folder, so they are taken down from the
// top. Resetting the services first would leave the window with a dangling reference.
void PlayerListTest::cleanup()
{
    m_form.reset();
    m_services.reset();
    m_dir.reset();
}

// Builds the state a finished poll would leave behind: merged players for the grid and, for those
// with a slot, the matching rcon table. It then selects the new server, so players() and the grid
// show it on return.
std::shared_ptr<korvix::Server> PlayerListTest::addServer(const std::string& password,
                                                          const std::vector<PlayerFixture>& fixtures,
                                                          const std::string& name)
{
    korvix::ServerSettings settings;
    settings.ip = "192.0.2.7";
    settings.port = 28960;
    settings.name = name;
    settings.rconPassword = password;
    auto server = std::make_shared<korvix::Server>(settings);
    server->update([&](korvix::ServerState& s) {
        s.status.online = true;
        for (const auto& f : fixtures) {
            MergedPlayer p;
            p.num = f.num;
            p.name = f.name;
            p.ping = f.ping;
            p.score = f.score;
            p.guid = f.guid;
            // With the same name on both sides the AliasName column stays blank; only a fixture
            // with its own guidName fills it.
            p.guidName = f.guidName.empty() ? f.name : f.guidName;
            p.hasSlot = f.slot;
            s.status.players.push_back(p);
            if (!f.slot)
                continue;
            // Only players with a slot get here. An empty rcon table, as with no fixtures at all,
            // is what keeps the player menus disabled.
            korvix::RconPlayer r;
            r.num = f.num;
            r.name = f.name;
            s.status.rconPlayers.push_back(r);
        }
    });
    m_services->data.servers.append(server);
    m_services->serversChanged();
    // The new server is last in the list: with two servers count() is 2 and index 1 is selected.
    // This comes after the players are filled in, so the grid has its rows at once.
    m_form->selectServer(static_cast<int>(m_services->data.servers.count()) - 1);
    return server;
}

// Marks a player as the mouse would, with a move event sent to the viewport, whose coordinates
// visualRect uses. A row outside the table gives an invalid rectangle and ends the helper there,
// but not the calling test.
void PlayerListTest::hoverRow(int row)
{
    // Gives the rows a known area, so the layout the window happens to have doesn't decide whether
    // a row is visible.
    grid()->resize(700, 300);
    const QRect rect = grid()->visualRect(grid()->model()->index(row, 2));
    QVERIFY(rect.isValid());
    QMouseEvent move(QEvent::MouseMove, QPointF(rect.center()), QPointF(grid()->viewport()->mapToGlobal(rect.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid()->viewport(), &move);
    QCOMPARE(players().hoverPlayer(), row);
}

// Only queues the answer and returns; the action triggered next opens the dialog, and its event
// loop runs the callback. If no dialog opens, the callback still runs later and its visibility
// check fails.
void PlayerListTest::answerReasonDialog(Answer answer, const QString& text)
{
    // Nothing is queued for actions without a dialog, because the callback would fail on finding
    // it hidden.
    if (answer == Answer::None)
        return;
    // Answer and text are captured by value, since this function has returned long before the
    // callback runs.
    QTimer::singleShot(0, this, [this, answer, text] {
        korvix::ReasonDialog& dialog = players().reasonDialog();
        QVERIFY(dialog.isVisible());
        m_dialogCaption = dialog.windowTitle();
        m_dialogExplanation = korvix::findDesigned<QLabel>(dialog, u"Label2"_s)->text();
        auto* field = korvix::findDesigned<QLineEdit>(dialog, u"Edit1"_s);
        // A null text leaves the field as it is, which lets a test confirm the reason offered from
        // last time. Any other text, including an empty one, replaces the content.
        if (!text.isNull())
            field->setText(text);
        switch (answer) {
        case Answer::Ok:
            QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button1"_s), Qt::LeftButton);
            break;
        // The key goes to the text field, not to the button, so this covers confirming while still
        // typing.
        case Answer::Enter:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case Answer::Cancel:
            QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button2"_s), Qt::LeftButton);
            break;
        case Answer::Escape:
            QTest::keyClick(field, Qt::Key_Escape);
            break;
        case Answer::None:
            break;
        }
        // A failed check above leaves the dialog open; never let it hold the test.
        if (dialog.isVisible())
            dialog.reject();
    });
}

// An unknown name ends the whole run with a message instead of handing out a null pointer. Names
// have to match the design exactly, including those that look cut off, such as "empBannen1".
QAction* PlayerListTest::action(const QString& name) const
{
    auto* found = korvix::findDesigned<QAction>(*m_form, name);
    if (!found)
        qFatal("no action %s", qPrintable(name));
    return found;
}

// The row column is the grid row to hover, and a negative value hovers none. The expected lines
// are in queue order, which matters because the worker acts on them one after another.
void PlayerListTest::actionsQueueExactlyTheirLines_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("caption");

    const auto ok = static_cast<int>(Answer::Ok);
    const auto none = static_cast<int>(Answer::None);
    const QString tell3 = u"tell 3 ^9Kor^4vix: ^1"_s;
    // After the pause a removal goes out only to the player meant: the worker checks his slot first.
    const QString checkRedFox = u"check 3 123456 ^1Red^7Fox"_s;
    // Without a reason there is no pause, so the kick is queued alone, with no check of the slot
    // before it.
    QTest::newRow("kick") << u"Kicken1"_s << 0 << none << QString() << QStringList{u"clientkick 3"_s} << QString();
    // Row 0 holds slot 3. The message comes first, then the pause, then the check, and the kick
    // last: a check placed before the pause would miss a change of player during it.
    QTest::newRow("kick with reason") << u"KickenGrund1"_s << 0 << ok << u"camping"_s
                                      << QStringList{tell3 + u"camping"_s, u"sleep6000"_s, checkRedFox,
                                                     u"clientkick 3"_s}
                                      << u"Spieler kicken (Grund)"_s;
    QTest::newRow("kick with reason by Enter")
        << u"KickenGrund1"_s << 0 << static_cast<int>(Answer::Enter) << u"spawn kill"_s
        << QStringList{tell3 + u"spawn kill"_s, u"sleep6000"_s, checkRedFox, u"clientkick 3"_s}
        << u"Spieler kicken (Grund)"_s;
    // A reason is typed before cancelling, yet nothing at all is queued, not even the message.
    QTest::newRow("kick with reason cancelled") << u"KickenGrund1"_s << 0 << static_cast<int>(Answer::Cancel)
                                                << u"camping"_s << QStringList{} << u"Spieler kicken (Grund)"_s;
    QTest::newRow("kick with reason escaped") << u"KickenGrund1"_s << 0 << static_cast<int>(Answer::Escape)
                                              << u"camping"_s << QStringList{} << u"Spieler kicken (Grund)"_s;
    // OK without a reason counts as no action: neither message nor kick is queued.
    QTest::newRow("kick with an empty reason")
        << u"KickenGrund1"_s << 0 << ok << u""_s << QStringList{} << u"Spieler kicken (Grund)"_s;
    QTest::newRow("ban") << u"Bannen1"_s << 1 << none << QString() << QStringList{u"banclient 7"_s} << QString();
    // Row 1 is slot 7, a player without a guid, so the check carries "-" and has only the name to
    // recognise him by.
    QTest::newRow("ban with reason") << u"BannenGrund1"_s << 1 << ok << u"cheat"_s
                                     << QStringList{u"tell 7 ^9Kor^4vix: ^1cheat"_s, u"sleep6000"_s,
                                                    u"check 7 - Sniper"_s, u"banclient 7"_s}
                                     << u"Spieler bannen (Grund)"_s;
    QTest::newRow("temporary ban") << u"empBannen1"_s << 2 << none << QString() << QStringList{u"tempbanclient 12"_s}
                                   << QString();
    QTest::newRow("temporary ban with reason") << u"empbannenGrund1"_s << 2 << ok << u"language"_s
                                               << QStringList{u"tell 12 ^9Kor^4vix: ^1language"_s, u"sleep6000"_s,
                                                              u"check 12 - Newbie"_s, u"tempbanclient 12"_s}
                                               << u"Spieler temporär bannen (Grund)"_s;
    // Nobody is removed here, so the message goes out without pause or check.
    QTest::newRow("message to the player")
        << u"extanSpielersenden1"_s << 1 << ok << u"hello"_s << QStringList{u"tell 7 ^9Kor^4vix: ^1hello"_s}
        << u"Text an Spieler senden"_s;
    QTest::newRow("message to all from the grid")
        << u"extanalleSpielersenden2"_s << 1 << ok << u"gg all"_s << QStringList{u"say ^9Kor^4vix: ^1gg all"_s}
        << u"Text an alle Spieler senden"_s;
    // Started from the main menu, so no player needs to be hovered, unlike the entry in the grid's
    // own menu.
    QTest::newRow("message to all from the menu")
        << u"extanalleSpielersenden1"_s << -2 << ok << u"restart soon"_s
        << QStringList{u"say ^9Kor^4vix: ^1restart soon"_s} << u"Text an alle Spieler senden"_s;
    // One message and one pause serve everybody, but each kick has its own check directly before
    // it. If slot 7 changed hands in the meantime, only that kick would be affected.
    QTest::newRow("kick all with reason")
        << u"AlleSpielerkickenGrund1"_s << -2 << ok << u"server closes"_s
        << QStringList{u"say ^9Kor^4vix: ^1Masskick executed! Reason: server closes"_s,
                       u"sleep6000"_s,
                       checkRedFox,
                       u"clientkick 3"_s,
                       u"check 7 - Sniper"_s,
                       u"clientkick 7"_s,
                       u"check 12 - Newbie"_s,
                       u"clientkick 12"_s}
        << u"Alle Spieler kicken (Grund)"_s;
    // The queue holds one byte for each umlaut: FC for ü, DF for ß. The literal is split before
    // the "e" because e is a hex digit and would otherwise be read as part of the escape.
    QTest::newRow("umlauts reach the server in the game's encoding")
        << u"extanSpielersenden1"_s << 0 << ok << u"Grüße"_s
        << QStringList{tell3 + QString::fromLatin1("Gr\xFC\xDF"
                                                   "e")}
        << u"Text an Spieler senden"_s;
}

void PlayerListTest::actionsQueueExactlyTheirLines()
{
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(QString, caption);

    // Grid rows 0, 1 and 2 are slots 3, 7 and 12, so a command using the row number would not
    // match. Only the first player has a guid.
    auto server = addServer("pw", {{3, "^1Red^7Fox", 40, 5, "123456"}, {7, "Sniper", 80, 2}, {12, "Newbie", 20, 0}});
    if (row >= 0)
        hoverRow(row);
    answerReasonDialog(static_cast<Answer>(answer), text);
    this->action(action)->trigger();

    QStringList queued;
    // Holder checks are turned into readable text, for example "check 7 - Sniper", so the data
    // rows don't depend on how the check is written in the queue. Other lines are compared as they
    // are.
    for (const auto& line : server->takeCommands()) {
        const auto check = korvix::holderCheckOf(line);
        // Guid and name are filled in by one arg call, so a percent sign followed by a digit in
        // the guid can't be taken for the name's place.
        queued << (check ? u"check %1 %2 %3"_s.arg(check->slot)
                               .arg(check->guid.empty() ? u"-"_s : QString::fromStdString(check->guid),
                                    QString::fromStdString(check->name))
                         : QString::fromLatin1(line.c_str()));
    }
    QCOMPARE(queued, expected);
    QCOMPARE(m_dialogCaption, caption);
}

void PlayerListTest::choiceByPingAndScore_data()
{
    // Pings and scores are parallel lists, one entry for each player, so both need the same
    // length.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("pings");
    QTest::addColumn<QList<int>>("scores");
    QTest::addColumn<QStringList>("expected");

    // Slots are 10, 11, 12, 13 in table order.
    QTest::newRow("high pinger: first of the equal highest, 999 never")
        << u"EinenHighpingerkicken1"_s << QList<int>{80, 120, 120, 999} << QList<int>{0, 0, 0, 0}
        << QStringList{u"clientkick 11"_s};
    // A ping of 0 is no high ping and 999 is left out, so nobody remains and nothing is queued.
    QTest::newRow("high pinger: nobody above 0")
        << u"EinenHighpingerkicken1"_s << QList<int>{0, 999, 0, 999} << QList<int>{1, 2, 3, 4} << QStringList{};
    // The lowest score, -9, belongs to the player with ping 999 and is skipped. Slots 11 and 13
    // tie at -2, and the first of them is taken.
    QTest::newRow("low skiller: negative counts lower, 999 skipped")
        << u"einenLowbirdkicken1"_s << QList<int>{50, 50, 999, 50} << QList<int>{3, -2, -9, -2}
        << QStringList{u"clientkick 11"_s};
    // Slots 11 and 12 share the top score of 8. The first one is chosen although his ping is 999,
    // which would rule him out in the other two choices.
    QTest::newRow("high skiller: whatever the ping") << u"EinenRulerkicken1"_s << QList<int>{50, 999, 50, 50}
                                                     << QList<int>{3, 8, 8, 1} << QStringList{u"clientkick 11"_s};
    // The best score here is 0, and that is not enough to be picked.
    QTest::newRow("high skiller: no score above 0")
        << u"EinenRulerkicken1"_s << QList<int>{50, 50, 50, 50} << QList<int>{0, -1, 0, -5} << QStringList{};
}

void PlayerListTest::choiceByPingAndScore()
{
    QFETCH(QString, action);
    QFETCH(QList<int>, pings);
    QFETCH(QList<int>, scores);
    QFETCH(QStringList, expected);

    std::vector<PlayerFixture> fixtures;
    // Slots start at 10, so a row number queued by mistake would stand out.
    for (int i = 0; i < pings.size(); ++i)
        fixtures.push_back({10 + i, "player" + std::to_string(i), pings[i], scores[i]});
    auto server = addServer("pw", fixtures);
    // These actions need some hovered player. Row 3, slot 13, is not the expected target in any
    // data row, so a kick of the hovered player would be noticed.
    hoverRow(3);
    this->action(action)->trigger();
    QCOMPARE(toList(server->takeCommands()), expected);
}

void PlayerListTest::actionsNeedAHoveredPlayer()
{
    // Alpha has a high ping and a good score, so each choice would find a target if the missing
    // hover were ignored.
    auto server = addServer("pw", {{3, "Alpha", 300, 9}, {4, "Beta", 40, 1}});
    // On the header and outside the rows nobody is meant.
    for (const int hover : {-1, -2}) {
        QHeaderView* header = grid()->horizontalHeader();
        // The header gives -1. The second point lies near the bottom of the viewport, below the
        // two rows, and gives -2.
        const QPoint at = hover == -1 ? QPoint(5, header->height() / 2) : QPoint(5, grid()->viewport()->height() - 2);
        QWidget* target = hover == -1 ? header->viewport() : grid()->viewport();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QCOMPARE(players().hoverPlayer(), hover);
        // Includes actions that don't act on the hovered player, such as the message to all. No
        // dialog answer is queued, so an action that opened the dialog would hang the test.
        for (const char* name : {"Kicken1", "Bannen1", "empBannen1", "EinenHighpingerkicken1", "einenLowbirdkicken1",
                                 "EinenRulerkicken1", "extanSpielersenden1", "extanalleSpielersenden2"})
            action(QString::fromLatin1(name))->trigger();
        QCOMPARE(toList(server->takeCommands()), QStringList{});
    }
}

void PlayerListTest::kickAllAsksFirst_data()
{
    QTest::addColumn<bool>("withPlayers");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no") << true << static_cast<int>(QMessageBox::No) << QStringList{};
    // Kicks follow the order of the table, 5, 2, 9, and not the slot numbers.
    QTest::newRow("yes") << true << static_cast<int>(QMessageBox::Yes)
                         << QStringList{u"clientkick 5"_s, u"clientkick 2"_s, u"clientkick 9"_s};
    // The question is asked even when there is nobody to kick; agreeing then queues nothing.
    QTest::newRow("yes on an empty table") << false << static_cast<int>(QMessageBox::Yes) << QStringList{};
}

void PlayerListTest::kickAllAsksFirst()
{
    QFETCH(bool, withPlayers);
    QFETCH(int, answer);
    QFETCH(QStringList, expected);

    std::vector<PlayerFixture> fixtures;
    if (withPlayers)
        fixtures = {{5, "a"}, {2, "b"}, {9, "c"}};
    auto server = addServer("pw", fixtures, "^2Clan ^7Server");
    // The answer has to be in place before the call, which asks and acts on the reply in one go.
    korvix::MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    // Called directly: without players the menu item is disabled.
    players().kickAllPlayers();
    QCOMPARE(toList(server->takeCommands()), expected);
    // Exactly one question for the whole table, not one for each player.
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY2(korvix::MessageBox::shown().first().contains(
                 u"Willst du wirklich alle Spieler auf diesem Server kicken?:\n^2Clan ^7Server"_s),
             qPrintable(korvix::MessageBox::shown().first()));
}

void PlayerListTest::playerWithoutASlotIsNeverActedOnBySlot()
{
    // "Fresh" just joined: the status reply lists him, the rcon table not yet. His slot is unknown, and
    // "clientkick 0" would hit whoever holds slot 0.
    auto server = addServer("pw", {{0, "Holder", 40, 1}, {0, "Fresh", 300, 50, "", "", false}, {6, "Other", 80, -3}});
    // Row 1 is "Fresh". His number is 0 like Holder's, so only hasSlot tells the two apart.
    hoverRow(1);
    const QPoint at = grid()->visualRect(grid()->model()->index(1, 2)).center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid()->viewport(), &request);
    QMenu* menu = players().contextMenu();
    QTRY_VERIFY(menu->isVisible());
    // Everything aimed at this one player is off, including storing his name.
    for (const char* name : {"Kicken1", "KickenGrund1", "Bannen1", "BannenGrund1", "empBannen1", "empbannenGrund1",
                             "extanSpielersenden1", "NameinGuidlisteneubernehmen1"})
        QVERIFY2(!action(QString::fromLatin1(name))->isEnabled(), name);
    // The choices look for their own target and the message goes to everybody, so an unknown slot
    // is no obstacle to them.
    for (const char* name :
         {"EinenHighpingerkicken1", "einenLowbirdkicken1", "EinenRulerkicken1", "extanalleSpielersenden2"})
        QVERIFY2(action(QString::fromLatin1(name))->isEnabled(), name);
    // A tick while the menu is open keeps them off.
    players().setActionsEnabled(true);
    QVERIFY(!action(u"Kicken1"_s)->isEnabled());
    menu->hide();

    // Called past the menu, the actions still send nothing.
    players().kickHoveredPlayer();
    // Direct calls bypass the disabled menu items, so the check for a slot has to be in the
    // actions as well.
    players().banHoveredPlayer();
    players().tempBanHoveredPlayer();
    QCOMPARE(toList(server->takeCommands()), QStringList{});

    // The choices and "kick all" pass him by.
    const QStringList expected[] = {{u"clientkick 6"_s}, {u"clientkick 6"_s}, {u"clientkick 0"_s}};
    // Fresh has the highest ping, 300, and the best score, 50, but is passed over. That leaves
    // Other with ping 80 for the first choice and score -3 for the second, and Holder with score 1
    // for the third.
    const char* choices[] = {"EinenHighpingerkicken1", "einenLowbirdkicken1", "EinenRulerkicken1"};
    for (int i = 0; i < 3; ++i) {
        action(QString::fromLatin1(choices[i]))->trigger();
        QCOMPARE(toList(server->takeCommands()), expected[i]);
    }
    korvix::MessageBox::setNextAnswer(QMessageBox::Yes);
    players().kickAllPlayers();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(toList(server->takeCommands()), (QStringList{u"clientkick 0"_s, u"clientkick 6"_s}));

    // A player whose slot went while the reason was typed gets nothing; the admin is told.
    hoverRow(0);
    // The "kick all" question above is still in the list and would spoil the count of one below.
    korvix::MessageBox::clearShown();
    // Queued before the dialog's answer, and zero timers run in the order they were queued. Holder
    // therefore loses his slot while the dialog is open, just before OK is clicked.
    QTimer::singleShot(
        0, this, [server] { server->update([](korvix::ServerState& s) { s.status.players[0].hasSlot = false; }); });
    answerReasonDialog(Answer::Ok, u"bye"_s);
    players().kickHoveredPlayerWithReason();
    QCOMPARE(toList(server->takeCommands()), QStringList{});
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
}

void PlayerListTest::theMarkedPlayerStaysMarkedWhenRowsMove()
{
    auto server = addServer("pw", {{0, "Alpha", 40, 1}, {3, "Camper", 70, 5}, {5, "Blue", 30, 2}});
    hoverRow(1);
    // Looks the player up by name because the indices shift with each removal. The name has to be
    // in the table, since the result is used without a check.
    const auto leave = [&server](const std::string& name) {
        server->update([&name](korvix::ServerState& s) {
            const auto at = std::find_if(s.status.players.begin(), s.status.players.end(),
                                         [&name](const MergedPlayer& p) { return p.name == name; });
            s.status.players.deleteAt(static_cast<std::size_t>(at - s.status.players.begin()));
        });
    };
    // The player above him leaves while the menu is open; the next tick redraws the grid.
    leave("Alpha");
    // No scheduler runs in these tests, so the redraw is called by hand.
    players().refresh(server.get());
    // Camper moved from row 1 to row 0 and the mark moved with him. Had it stayed at row 1, the
    // kick below would go to Blue in slot 5.
    QCOMPARE(players().hoverPlayer(), 0);
    players().kickHoveredPlayer();
    QCOMPARE(toList(server->takeCommands()), QStringList{u"clientkick 3"_s});
    // He leaves too: nobody is marked, and the menu's actions send nothing.
    leave("Camper");
    players().refresh(server.get());
    // -2 is the same value as for a mouse outside the rows, so the actions treat both alike.
    QCOMPARE(players().hoverPlayer(), -2);
    players().kickHoveredPlayer();
    QCOMPARE(toList(server->takeCommands()), QStringList{});
}

void PlayerListTest::nameColumnShowsTheSlotOnlyWithRconRights()
{
    addServer("pw", {{7, "^1Red", 50, 0, "", "Alias"}, {12, "Same"}, {0, "Fresh", 50, 0, "", "", false}});
    korvix::PlayerGridModel* model = players().model();
    // Stays attached for the rest of the test and checks that the model announces its row changes
    // correctly, also while the servers below replace the table.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 3);
    // Slots are padded to two digits, and colour codes stay in the text. A player without a slot
    // gets dashes instead of the misleading 0.
    QCOMPARE(model->index(0, korvix::PlayerGridModel::Name).data().toString(), u"[07] ^1Red"_s);
    QCOMPARE(model->index(1, korvix::PlayerGridModel::Name).data().toString(), u"[12] Same"_s);
    QCOMPARE(model->index(2, korvix::PlayerGridModel::Name).data().toString(), u"[--] Fresh"_s);
    // The remembered name only where it differs.
    QCOMPARE(model->index(0, korvix::PlayerGridModel::AliasName).data().toString(), u"Alias"_s);
    QCOMPARE(model->index(1, korvix::PlayerGridModel::AliasName).data().toString(), QString());
    // Also fixes the order of the columns, which other tests rely on by number.
    const QStringList headings{u"Name"_s,      u"Ping"_s, u"Punkte"_s,   u"GUID"_s,
                               u"AliasName"_s, u"IP"_s,   u"Hostinfo"_s, u"Rate"_s};
    for (int column = 0; column < headings.size(); ++column)
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headings[column]);

    // addServer selects the new server, so the same model now shows it. Without a password the
    // slot prefix is gone.
    addServer("", {{7, "^1Red"}});
    QCOMPARE(model->index(0, korvix::PlayerGridModel::Name).data().toString(), u"^1Red"_s);
    // Rows follow the table as it shrinks and grows.
    addServer("pw", {});
    QCOMPARE(model->rowCount(), 0);
}

void PlayerListTest::playerMenusFollowRconRightsAndTheRconTable_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("withPlayers");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("no rcon password") << QString() << true << false;
    // The password alone is not enough: with no players the rcon table is empty and there is
    // nobody to act on.
    QTest::newRow("rcon password, no rcon table yet") << u"pw"_s << false << false;
    QTest::newRow("rcon password and players") << u"pw"_s << true << true;
}

void PlayerListTest::playerMenusFollowRconRightsAndTheRconTable()
{
    QFETCH(QString, password);
    QFETCH(bool, withPlayers);
    QFETCH(bool, enabled);

    std::vector<PlayerFixture> fixtures;
    if (withPlayers)
        fixtures = {{1, "a"}};
    addServer(password.toStdString(), fixtures);
    const QList<QAction*> menu = players().contextMenu()->actions();
    int checked = 0;
    for (QAction* item : menu) {
        if (item->isSeparator())
            continue;
        QVERIFY2(item->isEnabled() == enabled, qPrintable(korvix::designName(item)));
        ++checked;
    }
    QCOMPARE(checked, 14);
    for (const char* name : {"extanalleSpielersenden1", "AlleSpielerKicken1", "AlleSpielerkickenGrund1"})
        QCOMPARE(action(QString::fromLatin1(name))->isEnabled(), enabled);
}

void PlayerListTest::hoverFollowsTheMouse()
{
    addServer("pw", {{1, "a"}, {2, "b"}, {3, "c"}});
    // Two moves in a row: the later one replaces the mark instead of adding to it.
    hoverRow(2);
    hoverRow(0);
    QHeaderView* header = grid()->horizontalHeader();
    // The header has its own viewport, so the move is sent there; the grid's viewport would take
    // the same point for a row.
    QMouseEvent onHeader(QEvent::MouseMove, QPointF(4, 4), QPointF(header->viewport()->mapToGlobal(QPoint(4, 4))),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &onHeader);
    QCOMPARE(players().hoverPlayer(), -1);

    // A right click opens the menu on the row clicked.
    const QPoint onRow2 = grid()->visualRect(grid()->model()->index(2, 1)).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onRow2, grid()->viewport()->mapToGlobal(onRow2));
    QApplication::sendEvent(grid()->viewport(), &rightClick);
    QTRY_VERIFY(players().contextMenu()->isVisible());
    QCOMPARE(players().hoverPlayer(), 2);
    // Closed before the next part, or its wait for a visible menu would be met by this one.
    players().contextMenu()->close();

    // From the keyboard (menu key) the menu acts on the current row.
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    // Sent to the grid itself, with a position that says nothing about a row. Row 2 was marked
    // last, so the expected 1 can come only from the current index.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), grid()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(grid(), &menuKey);
    QCOMPARE(players().hoverPlayer(), 1);
    QTRY_VERIFY(players().contextMenu()->isVisible());
    players().contextMenu()->close();
}

void PlayerListTest::hoveredRowIsPaintedDarker()
{
    addServer("pw", {{1, "a"}, {2, "b"}});
    hoverRow(1);
    // Paints the viewport into an image, so the test sees what the delegate really draws.
    const QImage image = grid()->viewport()->grab().toImage();
    const auto colourAt = [&](int row) {
        const QRect rect = grid()->visualRect(grid()->model()->index(row, korvix::PlayerGridModel::Score));
        // A point close to the cell's right and top edges, away from its centre, so that it shows
        // the background and not the score.
        return QColor(image.pixel(rect.right() - 3, rect.top() + 2));
    };
    QCOMPARE(colourAt(1), korvix::PlayerGridDelegate::rowColour(true));
    QCOMPARE(colourAt(0), korvix::PlayerGridDelegate::rowColour(false));
    // The comparisons above would also hold if both colours changed together, so the exact values
    // are fixed here.
    QCOMPARE(korvix::PlayerGridDelegate::rowColour(true), QColor(108, 167, 255));
    QCOMPARE(korvix::PlayerGridDelegate::rowColour(false), QColor(198, 221, 255));
}

void PlayerListTest::watchedPlayersRowsStandOut()
{
    using korvix::history::WatchEntry;
    auto matcher = std::make_shared<korvix::history::WatchMatcher>(
        std::vector<WatchEntry>{{4, WatchEntry::Kind::Name, "*camper*", "spawn camping", "admin", 0}});
    players().model()->setWatchList([matcher] { return matcher; });
    addServer("pw", {{1, "a"}, {2, "^2The^7Camper"}, {3, "c"}});
    hoverRow(0);
    const QImage image = grid()->viewport()->grab().toImage();
    const auto colourAt = [&](int row) {
        const QRect rect = grid()->visualRect(grid()->model()->index(row, korvix::PlayerGridModel::Score));
        return QColor(image.pixel(rect.right() - 3, rect.top() + 2));
    };
    QCOMPARE(colourAt(1), korvix::PlayerGridDelegate::rowColour(false, true));
    QCOMPARE(colourAt(2), korvix::PlayerGridDelegate::rowColour(false));
    QCOMPARE(colourAt(0), korvix::PlayerGridDelegate::rowColour(true));
    QVERIFY(korvix::PlayerGridDelegate::rowColour(false, true) != korvix::PlayerGridDelegate::rowColour(true));
    QVERIFY(korvix::PlayerGridDelegate::rowColour(true, true) != korvix::PlayerGridDelegate::rowColour(false, true));
    const QAbstractItemModel* model = grid()->model();
    QCOMPARE(model->index(1, korvix::PlayerGridModel::Name).data(Qt::ToolTipRole).toString(),
             u"Auf der Beobachtungsliste: spawn camping"_s);
    QVERIFY(model->index(0, korvix::PlayerGridModel::Name).data(Qt::ToolTipRole).isNull());
    QCOMPARE(players().model()->watchedAt(1), std::optional<korvix::history::WatchId>(4));
    // The mark follows the player when the rows move.
    addServer("pw", {{2, "^2The^7Camper"}});
    QCOMPARE(players().model()->watchedAt(0), std::optional<korvix::history::WatchId>(4));
}

void PlayerListTest::watchEntryOfTheHoveredPlayer()
{
    using Kind = korvix::history::WatchEntry::Kind;
    struct Case
    {
        PlayerFixture player;
        Kind kind;
        std::string value;
    };
    const Case cases[] = {
        {{5, "^1Keyed", 50, 0, "1234567"}, Kind::Guid, "1234567"},
        {{6, "^3No^7Key", 50, 0, "0"}, Kind::Name, "^3No^7Key"},
        {{7, "Unknown", 50, 0, ""}, Kind::Name, "Unknown"},
    };
    for (const auto& c : cases) {
        addServer("", {c.player}); // no rcon rights needed: nothing is sent
        hoverRow(0);
        std::vector<korvix::history::WatchEntry> asked;
        const auto connection = connect(&players(), &korvix::PlayerListPage::watchRequested, this,
                                        [&asked](const korvix::history::WatchEntry& e) { asked.push_back(e); });
        QAction* watch = players().contextMenu()->findChild<QAction*>(u"watchPlayerAction"_s);
        QVERIFY(watch);
        players().enableSlotActions();
        QVERIFY(watch->isEnabled());
        watch->trigger();
        disconnect(connection);
        QCOMPARE(asked.size(), std::size_t(1));
        QCOMPARE(asked[0].kind, c.kind);
        QCOMPARE(asked[0].value, c.value);
    }
}

void PlayerListTest::reasonDialogKeepsItsTextUntilCancelled()
{
    auto server = addServer("pw", {{3, "^1Red^7Fox"}});
    hoverRow(0);
    answerReasonDialog(Answer::Ok, u"first reason"_s);
    action(u"KickenGrund1"_s)->trigger();
    // The name appears with its colour codes, just as the server reports it.
    QCOMPARE(m_dialogExplanation,
             u"Dieser Text geht direkt an den Spieler ^1Red^7Fox.\nNach 6 Sekunden wird er dann gekickt!"_s);
    // Empties the queue, so the first line taken below belongs to the ban and not to this kick.
    server->takeCommands();

    // The next dialog offers the same text; OK sends it again.
    answerReasonDialog(Answer::Ok);
    action(u"BannenGrund1"_s)->trigger();
    // value(0) gives an empty string for an empty list, so a missing line shows up as a failed
    // comparison and not as a crash.
    QCOMPARE(toList(server->takeCommands()).value(0), u"tell 3 ^9Kor^4vix: ^1first reason"_s);

    // Cancelling also throws away the remembered reason, while OK keeps it for the next dialog.
    answerReasonDialog(Answer::Cancel);
    action(u"BannenGrund1"_s)->trigger();
    QVERIFY(server->takeCommands().empty());
    QVERIFY(korvix::findDesigned<QLineEdit>(players().reasonDialog(), u"Edit1"_s)->text().isEmpty());

    const QPixmap picture = korvix::ReasonDialog::picture(korvix::ReasonDialog::Picture::Message);
    QCOMPARE(picture.size(), QSize(153, 105));
}

void PlayerListTest::storesTheCurrentNameForTheGuid()
{
    m_services->data.guids.setOrAppend(123456, "OldName");
    // The first player's guid is already on record under his old name. The second has "abc", which
    // is no number and can't serve as a key.
    auto server = addServer("pw", {{3, "NewName", 50, 0, "123456", "OldName"}, {4, "NoKey", 50, 0, "abc"}});
    hoverRow(0);
    action(u"NameinGuidlisteneubernehmen1"_s)->trigger();
    hoverRow(1);
    action(u"NameinGuidlisteneubernehmen1"_s)->trigger();
    const auto records = m_services->data.guids.records();
    // Still one record: the known guid was renamed in place, and the player with the unusable guid
    // added nothing.
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(records[0].name), u"NewName"_s);
    // Storing a name is a local matter; the server is sent nothing.
    QVERIFY(server->takeCommands().empty());
}

void PlayerListTest::actionLogRecordsWhatWasQueued()
{
    addServer("secret-rcon-pw", {{3, "^1Red^7Fox", 40, 5, "123456"}});
    hoverRow(0);
    answerReasonDialog(Answer::Ok, u"camping"_s);
    action(u"KickenGrund1"_s)->trigger();
    answerReasonDialog(Answer::Ok, u"bye all"_s);
    action(u"extanalleSpielersenden1"_s)->trigger();

    // A second log object on the same file, so the records are read back from disk and not from
    // the program's memory.
    const korvix::ActionLog log(m_services->data.folder().file("actions.log"));
    const auto records = log.read();
    QVERIFY2(records, records.error().c_str());
    QCOMPARE(records->size(), std::size_t(2));
    const korvix::ActionRecord& kick = records->at(0);
    // The server is identified by address and port; its display name is a separate field and keeps
    // its colour codes.
    QCOMPARE(QString::fromStdString(kick.server), u"192.0.2.7:28960"_s);
    QCOMPARE(QString::fromStdString(kick.serverName), u"^1Test ^7Server"_s);
    QCOMPARE(QString::fromStdString(kick.player), u"^1Red^7Fox"_s);
    QCOMPARE(QString::fromStdString(kick.guid), u"123456"_s);
    // The tell and the kick; the reading pause between them is the program's, not a line sent.
    QCOMPARE(kick.lines.size(), std::size_t(2));
    // Four lines were queued. The check of the slot is left out of the record just like the pause,
    // since neither is a command to the server.
    QVERIFY(kick.lines.at(0).starts_with("tell "));
    QVERIFY(kick.lines.at(1).starts_with("clientkick "));
    // A message to everybody concerns no single player, so that field stays empty.
    QVERIFY(records->at(1).player.empty());
    QCOMPARE(QString::fromStdString(records->at(1).lines.at(0)), u"say ^9Kor^4vix: ^1bye all"_s);

    // Searches the raw bytes of the file, so the password would be found in any field, also one
    // the reader ignores.
    QFile file(QString::fromStdString(log.file().string()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("secret-rcon-pw"));
}

void PlayerListTest::serverWithoutPasswordGetsNothingAndNothingIsLogged()
{
    auto server = addServer("", {{3, "a"}});
    hoverRow(0);
    // The menus are disabled then; a command reaching the queue anyway is still refused.
    players().kickHoveredPlayer();
    QVERIFY(server->takeCommands().empty());
    // Not even an empty log is created: the refusal comes before anything is recorded.
    QVERIFY(!QFile::exists(QString::fromStdString(m_services->data.folder().file("actions.log").string())));
}

void PlayerListTest::gridFollowsTheSelectedServerOnItsPage()
{
    // Each call selects the server it adds, so the second one, with a single player, is shown
    // first.
    addServer("pw", {{1, "a"}, {2, "b"}});
    addServer("pw", {{1, "x"}});
    QCOMPARE(players().model()->rowCount(), 1);
    auto* pages = korvix::findDesigned<QTabWidget>(*m_form, u"PageControl1"_s);
    // Any page other than the grid's would do; the grid is on page 0.
    pages->setCurrentIndex(6);
    m_form->selectServer(0);
    // Not refreshed while another page is shown...
    QCOMPARE(players().model()->rowCount(), 1);
    // ...and at once when the page comes back.
    pages->setCurrentIndex(0);
    QCOMPARE(players().model()->rowCount(), 2);
}

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PlayerListTest)
#include "PlayerListTest.moc"
