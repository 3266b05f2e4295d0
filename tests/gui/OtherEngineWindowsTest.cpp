// The main window serving an ioquake3 server (the stand-in of OtherEngineServer.h) next to a Call of
// Duty one (the test server): the game is named, what the engine lacks is disabled with the reason,
// and what it has (kicks, maps) reaches the server as it would from a Call of Duty server's windows.
#include "OtherEngineServer.h"

#include "core/Server.h"
#include "testserver/ServerFarm.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/main/ReasonDialog.h"
#include "ui/pages/MapGridModel.h"
#include "ui/pages/MapsPage.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;
using korvix::test::OtherEngineServer;

class OtherEngineWindowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theGameIsNamedInTheTipAndTheInfoPanel_data();
    void theGameIsNamedInTheTipAndTheInfoPanel();
    void playerMenuOffersWhatTheServerKnows_data();
    void playerMenuOffersWhatTheServerKnows();
    void kickThroughTheMenuSendsClientkickAndTheBotLeaves();
    void menuActionsSendTheEnginesCommands_data();
    void menuActionsSendTheEnginesCommands();
    void pagesTellWhyTheyAreOffAndComeBackForCallOfDuty_data();
    void pagesTellWhyTheyAreOffAndComeBackForCallOfDuty();
    void mapsPageListsTheMapsAndChangesTheMap();
    void consoleSendsTheLineAndShowsTheReply_data();
    void consoleSendsTheLineAndShowsTheReply();
};

namespace {

constexpr int kWait = 15000;

// Row 0 of the server list is the stand-in, row 1 the Call of Duty 2 test server; the main window
// polls both quickly.
struct Scene
{
    QTemporaryDir dir;
    OtherEngineServer arena;
    ts::ServerFarm farm;
    ts::GameServer* cod = nullptr;
    std::unique_ptr<korvix::AppServices> services;
    std::unique_ptr<korvix::MainWindow> form;

    Scene()
    {
        korvix::MessageBox::setTestMode(true);
        korvix::MessageBox::clearShown();
        qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
        ts::ServerConfig config;
        config.rconPassword = "cod-secret";
        config.players = {{.slot = 0, .name = "Soldier", .score = 4, .ping = 40, .guid = 123456},
                          {.slot = 4, .name = "Medic", .score = 1, .ping = 70, .guid = 234567}};
        cod = &farm.addServer(config);
        farm.start();

        korvix::PollTiming timing;
        timing.cycleSleepMs = 200;
        timing.rotationSleepMs = 200;
        timing.idleSleepMs = 50;
        const std::filesystem::path folder = dir.path().toStdString();
        services = std::make_unique<korvix::AppServices>(korvix::DataFolder(folder, folder), timing);
        services->settings.fadeIn = false;
        form = std::make_unique<korvix::MainWindow>(*services);
        form->resize(900, 700);
        form->show();
    }
    ~Scene()
    {
        form->stopScheduler();
        services->engine->stop();
    }

    bool start()
    {
        if (!QTest::qWaitForWindowExposed(form.get()))
            return false;
        form->playergrid()->show();
        const auto add = [this](int port, const std::string& password) {
            korvix::ServerSettings settings;
            settings.ip = "127.0.0.1";
            settings.port = port;
            settings.rconPassword = password;
            services->data.servers.append(std::make_shared<korvix::Server>(settings));
        };
        add(arena.port(), arena.password());
        add(cod->port(), "cod-secret");
        services->serversChanged();
        form->selectServer(0);
        services->engine->start();
        form->startScheduler(100);
        return true;
    }

    std::shared_ptr<korvix::Server> server(int index) const { return services->data.servers.get(index); }

    // The server answered its status query and its rcon table was merged into the players.
    bool known(int index) const
    {
        const auto s = server(index);
        return s && s->read([](const korvix::ServerState& state) {
            return !state.status.codVersion.empty() && !state.status.rconPlayers.empty() &&
                   std::all_of(state.status.players.begin(), state.status.players.end(),
                               [](const korvix::MergedPlayer& p) { return p.hasSlot; });
        });
    }

    korvix::PlayerListPage& players() const { return form->playerList(); }
    QAction* action(const QString& design) const { return korvix::findDesigned<QAction>(*form, design); }

    int rowOfSlot(int slot) const
    {
        const auto& rows = players().model()->players();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].hasSlot && rows[i].num == slot)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Right click on the row: the menu opens on that player.
    void openMenuOn(int row) const
    {
        QTableView* grid = form->playergrid();
        const QPoint at = grid->visualRect(players().model()->index(row, korvix::PlayerGridModel::Score)).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &click);
    }

    void showTab(const QString& name) const
    {
        korvix::findDesigned<QTabWidget>(*form, u"PageControl1"_s)->setCurrentWidget(form->findChild<QWidget*>(name));
    }

    std::vector<std::string> arenaCommandsStartingWith(std::string_view start) const
    {
        std::vector<std::string> found;
        for (const std::string& line : arena.commands()) {
            if (line.starts_with(start))
                found.push_back(line);
        }
        return found;
    }
};

} // namespace

void OtherEngineWindowsTest::theGameIsNamedInTheTipAndTheInfoPanel_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("game");

    QTest::newRow("ioquake3 stand-in") << 0 << u"ioquake3 (OpenArena)"_s;
    QTest::newRow("Call of Duty 2 test server") << 1 << u"Call of Duty 2"_s;
}

void OtherEngineWindowsTest::theGameIsNamedInTheTipAndTheInfoPanel()
{
    QFETCH(int, index);
    QFETCH(QString, game);

    Scene scene;
    QVERIFY(scene.start());
    scene.form->selectServer(index);
    QTRY_VERIFY_WITH_TIMEOUT(scene.known(index), kWait);

    const QAbstractItemModel* servers = scene.form->servergrid()->model();
    QTRY_VERIFY_WITH_TIMEOUT(servers->index(index, 1).data(Qt::ToolTipRole).toString().contains(u"Spiel: "_s + game),
                             kWait);
    // The other row names its own game, not this one.
    QVERIFY(!servers->index(1 - index, 1).data(Qt::ToolTipRole).toString().contains(game + u"<"_s));

    const QAbstractItemModel* info = scene.form->infogrid()->model();
    QTRY_COMPARE_WITH_TIMEOUT(info->index(0, 1).data().toString(), game, kWait);
    QCOMPARE(info->index(0, 0).data().toString(), u"Spiel"_s);
    // The server's variables follow in their order, none lost.
    const auto variables = scene.server(index)->read([](const korvix::ServerState& s) { return s.status.variables; });
    QTRY_COMPARE_WITH_TIMEOUT(info->rowCount(), static_cast<int>(variables.size()) + 1, kWait);
    QCOMPARE(info->index(1, 0).data().toString(), QString::fromStdString(variables.front().key));
}

void OtherEngineWindowsTest::playerMenuOffersWhatTheServerKnows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("banTip");
    QTest::addColumn<QString>("tempBanTip");
    QTest::addColumn<QString>("guidTip");

    QTest::newRow("ioquake3: no bans, no GUIDs")
        << 0 << u"Dieser Server (ioquake3) kennt keinen Befehl banclient."_s
        << u"Dieser Server (ioquake3) kennt keinen Befehl tempbanclient."_s
        << u"Dieser Spieler hat keine GUID, sein Name kann nicht in die Guidliste."_s;
    QTest::newRow("Call of Duty: everything") << 1 << QString() << QString() << QString();
}

void OtherEngineWindowsTest::playerMenuOffersWhatTheServerKnows()
{
    QFETCH(int, index);
    QFETCH(QString, banTip);
    QFETCH(QString, tempBanTip);
    QFETCH(QString, guidTip);

    Scene scene;
    QVERIFY(scene.start());
    scene.form->selectServer(index);
    // The items by slot wait for the rcon table: the first row's player must hold his slot.
    QTRY_VERIFY_WITH_TIMEOUT(scene.known(index) && scene.players().model()->rowCount() > 0 &&
                                 scene.players().model()->players()[0].hasSlot &&
                                 scene.action(u"Kicken1"_s)->isEnabled(),
                             kWait);
    scene.openMenuOn(0);
    QMenu* menu = scene.players().contextMenu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->toolTipsVisible());

    const struct
    {
        const char16_t* design;
        const QString& tip;
    } limited[] = {{u"Bannen1", banTip},
                   {u"BannenGrund1", banTip},
                   {u"empBannen1", tempBanTip},
                   {u"empbannenGrund1", tempBanTip},
                   {u"NameinGuidlisteneubernehmen1", guidTip}};
    for (const auto& item : limited) {
        QAction* action = scene.action(QString::fromUtf16(item.design));
        const QString name = QString::fromUtf16(item.design);
        QVERIFY2(action->isEnabled() == item.tip.isEmpty(), qPrintable(name));
        // Without a reason the action has no tip of its own (Qt then gives its text).
        QCOMPARE(action->toolTip(), item.tip.isEmpty() ? action->text().remove(u'&') : item.tip);
        // Pointed at in the open menu, a disabled item shows why.
        if (!item.tip.isEmpty()) {
            const QPoint at = menu->actionGeometry(action).center();
            QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
            QApplication::sendEvent(menu, &help);
            QTRY_COMPARE(QToolTip::text(), item.tip);
            QToolTip::hideText();
        }
    }
    for (const char16_t* design : {u"Kicken1", u"KickenGrund1", u"extanSpielersenden1", u"EinenHighpingerkicken1",
                                   u"einenLowbirdkicken1", u"EinenRulerkicken1", u"extanalleSpielersenden2"})
        QVERIFY2(scene.action(QString::fromUtf16(design))->isEnabled(), qPrintable(QString::fromUtf16(design)));
    menu->hide();

    // Past the menu a ban the server does not know sends nothing.
    if (!banTip.isEmpty()) {
        scene.players().banHoveredPlayer();
        scene.players().tempBanHoveredPlayer();
        // The queue keeps its order: once the kick queued after them arrived, a ban would have too.
        scene.players().kickHoveredPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(!scene.arenaCommandsStartingWith("clientkick").empty(), kWait);
        QVERIFY(scene.arenaCommandsStartingWith("banclient").empty());
        QVERIFY(scene.arenaCommandsStartingWith("tempbanclient").empty());
    }
}

void OtherEngineWindowsTest::kickThroughTheMenuSendsClientkickAndTheBotLeaves()
{
    Scene scene;
    QVERIFY(scene.start());
    QTRY_VERIFY_WITH_TIMEOUT(scene.known(0) && scene.players().model()->rowCount() == 3 && scene.rowOfSlot(1) >= 0 &&
                                 scene.action(u"Kicken1"_s)->isEnabled(),
                             kWait);
    const int row = scene.rowOfSlot(1);
    QCOMPARE(scene.players().model()->players()[static_cast<std::size_t>(row)].name, std::string("Gargoyle"));
    // A bot is shown as one: "bot" where the address would be, no provider; the player has both.
    const korvix::PlayerGridModel& model = *scene.players().model();
    QTRY_COMPARE_WITH_TIMEOUT(model.index(scene.rowOfSlot(2), korvix::PlayerGridModel::Ip).data().toString(),
                              u"127.0.0.1"_s, kWait);
    QCOMPARE(model.index(row, korvix::PlayerGridModel::Ip).data().toString(), u"bot"_s);
    QCOMPARE(model.index(row, 0).data(korvix::PlayerGridModel::ProviderRole).toString(), QString());
    scene.openMenuOn(row);
    QTRY_VERIFY(scene.players().contextMenu()->isVisible());
    QCOMPARE(scene.players().hoverPlayer(), row);
    QAction* kick = scene.action(u"Kicken1"_s);
    QVERIFY(kick->isEnabled());
    kick->trigger();
    scene.players().contextMenu()->hide();

    QTRY_VERIFY_WITH_TIMEOUT(!scene.arenaCommandsStartingWith("clientkick").empty(), kWait);
    QCOMPARE(scene.arenaCommandsStartingWith("clientkick"), std::vector<std::string>{"clientkick 1"});
    QTRY_VERIFY_WITH_TIMEOUT(scene.players().model()->rowCount() == 2, kWait);
    QCOMPARE(scene.rowOfSlot(1), -1);
    QVERIFY(scene.rowOfSlot(0) >= 0);
    QVERIFY(scene.rowOfSlot(2) >= 0);
    const auto& rows = scene.players().model()->players();
    QVERIFY(std::none_of(rows.begin(), rows.end(), [](const korvix::MergedPlayer& p) { return p.name == "Gargoyle"; }));
}

void OtherEngineWindowsTest::menuActionsSendTheEnginesCommands_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("typed"); // answered in the dialog "Grund"; empty: none asked
    QTest::addColumn<QStringList>("sent");

    // On the bot in slot 1 (Gargoyle, score 3, ping 0); Angelyss is in slot 0 (score 0, ping 0),
    // RedFox in slot 2 (score 7, ping 48).
    QTest::newRow("kick with reason: told, then kicked after the pause")
        << u"KickenGrund1"_s << u"camping"_s << QStringList{u"tell 1 ^9Kor^4vix: ^1camping"_s, u"clientkick 1"_s};
    QTest::newRow("message to the player")
        << u"extanSpielersenden1"_s << u"hello"_s << QStringList{u"tell 1 ^9Kor^4vix: ^1hello"_s};
    QTest::newRow("message to all") << u"extanalleSpielersenden2"_s << u"hello all"_s
                                    << QStringList{u"say ^9Kor^4vix: ^1hello all"_s};
    QTest::newRow("high pinger") << u"EinenHighpingerkicken1"_s << QString() << QStringList{u"clientkick 2"_s};
    QTest::newRow("low skiller") << u"einenLowbirdkicken1"_s << QString() << QStringList{u"clientkick 0"_s};
    QTest::newRow("high skiller") << u"EinenRulerkicken1"_s << QString() << QStringList{u"clientkick 2"_s};
}

void OtherEngineWindowsTest::menuActionsSendTheEnginesCommands()
{
    QFETCH(QString, design);
    QFETCH(QString, typed);
    QFETCH(QStringList, sent);

    Scene scene;
    QVERIFY(scene.start());
    QTRY_VERIFY_WITH_TIMEOUT(scene.known(0) && scene.players().model()->rowCount() == 3 && scene.rowOfSlot(1) >= 0 &&
                                 scene.action(u"Kicken1"_s)->isEnabled(),
                             kWait);
    scene.openMenuOn(scene.rowOfSlot(1));
    QTRY_VERIFY(scene.players().contextMenu()->isVisible());
    QAction* action = scene.action(design);
    QVERIFY(action->isEnabled());
    scene.players().contextMenu()->hide();
    if (!typed.isEmpty()) {
        korvix::PlayerListPage& players = scene.players();
        QTimer::singleShot(0, scene.form.get(), [&players, typed] {
            korvix::ReasonDialog& dialog = players.reasonDialog();
            korvix::findDesigned<QLineEdit>(dialog, u"Edit1"_s)->setText(typed);
            QTest::mouseClick(korvix::findDesigned<QPushButton>(dialog, u"Button1"_s), Qt::LeftButton);
            if (dialog.isVisible())
                dialog.reject();
        });
    }
    action->trigger();

    const auto actions = [&scene] {
        QStringList lines;
        for (const std::string& line : scene.arena.commands()) {
            if (line.starts_with("tell ") || line.starts_with("say ") || line.starts_with("clientkick "))
                lines << QString::fromStdString(line);
        }
        return lines;
    };
    // The last line comes after the reading pause when there is one.
    QTRY_VERIFY_WITH_TIMEOUT(actions().size() >= sent.size(), 20000);
    QCOMPARE(actions(), sent);
}

void OtherEngineWindowsTest::pagesTellWhyTheyAreOffAndComeBackForCallOfDuty_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QStringList>("untouched");
    QTest::addColumn<QString>("reason");

    QTest::newRow("gametypes")
        << u"gametypesTab"_s << u"gametypeNotice"_s << QStringList{u"PageControl2"_s} << QStringList{}
        << u"Dieser Server (ioquake3) kennt scr_* nicht: diese Seite gilt nur f\u00fcr Call of Duty."_s;
    QTest::newRow("PunkBuster")
        << u"punkbusterTab"_s << u"punkbusterNotice"_s
        << QStringList{u"Button5"_s, u"Button6"_s, u"Button7"_s, u"Button11"_s, u"Button12"_s}
        << QStringList{u"LinkLabel1"_s}
        << u"Dieser Server (ioquake3) kennt pb_sv_* nicht: diese Seite gilt nur f\u00fcr Call of Duty."_s;
    QTest::newRow("PAM") << u"pamModTab"_s << u"pamModNotice"_s
                         << QStringList{u"ListBox1"_s, u"Button13"_s, u"CheckBox1"_s} << QStringList{u"LinkLabel3"_s}
                         << u"Dieser Server (ioquake3) kennt PAM nicht: diese Seite gilt nur f\u00fcr Call of Duty."_s;
    // A config file and the join password are every engine's.
    QTest::newRow("Call of Duty lists")
        << u"gameOptionsTab"_s << u"gameOptionsNotice"_s << QStringList{u"GroupBox3"_s, u"GroupBox4"_s}
        << QStringList{u"GroupBox1"_s, u"GroupBox2"_s}
        << u"Dieser Server (ioquake3) kennt die Waffen und Variablen von Call of Duty (scr_*) nicht."_s;
}

void OtherEngineWindowsTest::pagesTellWhyTheyAreOffAndComeBackForCallOfDuty()
{
    QFETCH(QString, tab);
    QFETCH(QString, notice);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, untouched);
    QFETCH(QString, reason);

    Scene scene;
    QVERIFY(scene.start());
    QTRY_VERIFY_WITH_TIMEOUT(scene.known(0) && scene.known(1), kWait);
    scene.showTab(tab);
    auto* label = scene.form->findChild<QLabel*>(notice);
    QVERIFY(label);
    const auto control = [&scene](const QString& design) {
        QWidget* found = korvix::findDesigned<QWidget>(*scene.form, design);
        if (!found)
            qWarning("no control %s", qPrintable(design));
        return found;
    };

    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), kWait);
    QCOMPARE(label->text(), reason);
    for (const QString& design : disabled) {
        QWidget* widget = control(design);
        QVERIFY(widget);
        QVERIFY2(!widget->isEnabled(), qPrintable(design));
        QCOMPARE(widget->toolTip(), reason);
    }
    for (const QString& design : untouched) {
        QVERIFY(control(design));
        QVERIFY2(control(design)->isEnabled(), qPrintable(design));
    }

    scene.form->selectServer(1);
    QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), kWait);
    for (const QString& design : disabled) {
        QVERIFY2(control(design)->isEnabled(), qPrintable(design));
        QVERIFY2(control(design)->toolTip().isEmpty(), qPrintable(design));
    }

    // And off again once the ioquake3 server is selected anew.
    scene.form->selectServer(0);
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), kWait);
    QVERIFY(!control(disabled.front())->isEnabled());
}

void OtherEngineWindowsTest::mapsPageListsTheMapsAndChangesTheMap()
{
    Scene scene;
    QVERIFY(scene.start());
    QTRY_VERIFY_WITH_TIMEOUT(scene.server(0)->read([](const korvix::ServerState& s) { return s.status.mapListLoaded; }),
                             kWait);
    scene.showTab(u"mapsTab"_s);
    korvix::MapsPage& page = scene.form->mapsPage();
    const korvix::MapGridModel& model = *page.model();
    QTRY_COMPARE_WITH_TIMEOUT(model.maps(), (std::vector<std::string>{"aggressor", "oa_dm1", "oa_dm2"}), kWait);
    const int columns = model.columnCount();
    QVERIFY(columns > 2);
    // The running map is marked; the one chosen is loaded with "map".
    QTRY_VERIFY_WITH_TIMEOUT(model.index(0, 1).data(korvix::MapGridModel::RunningRole).toBool(), kWait);
    const QModelIndex tile = model.index(0, 2);
    QTableView* grid = page.grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(tile).center());
    QCOMPARE(page.selectedCell(), QPoint(2, 0));
    QTest::mouseClick(korvix::findDesigned<QPushButton>(*scene.form, u"Button4"_s), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(scene.arena.map() == "oa_dm2", kWait);
    QCOMPARE(scene.arenaCommandsStartingWith("map "), std::vector<std::string>{"map oa_dm2"});
    QTRY_VERIFY_WITH_TIMEOUT(tile.data(korvix::MapGridModel::RunningRole).toBool(), kWait);

    // map_restart is the engine's restart; fast_restart and the rotation it lacks are off, with the reason.
    const struct
    {
        QString design;
        QString command;
    } lacking[] = {
        {u"Button2"_s, u"fast_restart"_s}, {u"Button9"_s, u"map_rotate"_s}, {u"Button16"_s, u"map_rotate"_s}};
    for (const auto& button : lacking) {
        auto* widget = korvix::findDesigned<QPushButton>(*scene.form, button.design);
        QVERIFY(widget);
        QVERIFY2(!widget->isEnabled(), qPrintable(button.design));
        QCOMPARE(widget->toolTip(), u"Dieser Server (ioquake3) kennt keinen Befehl %1."_s.arg(button.command));
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    QTest::mouseClick(korvix::findDesigned<QPushButton>(*scene.form, u"Button3"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!scene.arenaCommandsStartingWith("map_restart").empty(), kWait);
    QVERIFY(scene.arenaCommandsStartingWith("fast_restart").empty());
    QVERIFY(scene.arenaCommandsStartingWith("map_rotate").empty());

    // A Call of Duty server has them all.
    scene.form->selectServer(1);
    for (const auto& button : lacking) {
        auto* widget = korvix::findDesigned<QPushButton>(*scene.form, button.design);
        QTRY_VERIFY_WITH_TIMEOUT(widget->isEnabled(), kWait);
        QVERIFY(widget->toolTip().isEmpty());
    }
}

void OtherEngineWindowsTest::consoleSendsTheLineAndShowsTheReply_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("shown"); // lines of the reply view, colour codes as the server sent them

    QTest::newRow("a variable") << u"sv_hostname"_s
                                << QStringList{u"\"sv_hostname\" is:\"Other Arena^7\" default:\"noname^7\""_s};
    QTest::newRow("the status table") << u"status"_s
                                      << QStringList{u"map: oa_dm1"_s, u" 1     3    0 Gargoyle        ^7bot"_s};
    QTest::newRow("a command it lacks") << u"banclient 1"_s << QStringList{u"unknown command: banclient"_s};
}

void OtherEngineWindowsTest::consoleSendsTheLineAndShowsTheReply()
{
    QFETCH(QString, line);
    QFETCH(QStringList, shown);

    Scene scene;
    QVERIFY(scene.start());
    QTRY_VERIFY_WITH_TIMEOUT(scene.known(0), kWait);
    scene.showTab(u"consoleTab"_s);
    korvix::findDesigned<QLineEdit>(*scene.form, u"Edit1"_s)->setText(line);
    QTest::mouseClick(korvix::findDesigned<QPushButton>(*scene.form, u"Button1"_s), Qt::LeftButton);
    const QString reply = korvix::findDesigned<QPlainTextEdit>(*scene.form, u"RichEdit1"_s)->toPlainText();
    for (const QString& expected : shown)
        QVERIFY2(reply.contains(expected), qPrintable(reply));
    const auto sent = scene.arena.commands();
    QVERIFY(std::find(sent.begin(), sent.end(), line.toStdString()) != sent.end());
}

QTEST_MAIN(OtherEngineWindowsTest)
#include "OtherEngineWindowsTest.moc"
