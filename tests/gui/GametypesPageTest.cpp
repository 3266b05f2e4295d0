// The page "Spieletypen": the set lines of every box, the gametype change with its question, the
// page refresh and reading a tab's values from a simulated server.
#include "core/Server.h"
#include "ui/widgets/DesignNames.h"
#include "testserver/ServerFarm.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/GametypeSettings.h"
#include "ui/pages/GametypesPage.h"
#include "ui/widgets/MessageBox.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

namespace {

// Turns each byte into one character, so command lines can be compared as text whatever bytes they
// hold.
QStringList toList(const std::deque<std::string>& lines)
{
    QStringList list;
    for (const auto& line : lines)
        list << QString::fromLatin1(line.c_str());
    return list;
}

// Every box of the page with the variable it sets, as the admin knows them.
const QList<QPair<QString, QString>> kBoxes{
    {u"Edit2"_s, u"scr_dm_scorelimit"_s},
    {u"Edit4"_s, u"scr_dm_timelimit"_s},
    {u"Edit13"_s, u"scr_tdm_scorelimit"_s},
    {u"Edit14"_s, u"scr_tdm_timelimit"_s},
    {u"Edit23"_s, u"scr_sd_scorelimit"_s},
    {u"Edit24"_s, u"scr_sd_timelimit"_s},
    {u"Edit25"_s, u"scr_sd_graceperiod"_s},
    {u"Edit26"_s, u"scr_sd_roundlength"_s},
    {u"Edit27"_s, u"scr_sd_roundlimit"_s},
    {u"Edit5"_s, u"scr_sd_bombtimer"_s},
    {u"Edit33"_s, u"scr_ctf_scorelimit"_s},
    {u"Edit34"_s, u"scr_ctf_timelimit"_s},
    {u"Edit35"_s, u"scr_ctf_roundlimit"_s},
    {u"Edit36"_s, u"scr_ctf_roundlength"_s},
    {u"Edit37"_s, u"scr_ctf_startrounddelay"_s},
    {u"Edit38"_s, u"scr_ctf_endrounddelay"_s},
    {u"Edit40"_s, u"scr_ctf_showoncompass"_s},
    {u"Edit39"_s, u"scr_ctf_clearscoreeachround"_s},
    {u"Edit43"_s, u"scr_hq_timelimit"_s},
    {u"Edit44"_s, u"scr_hq_scorelimit"_s},
    {u"Edit3"_s, u"scr_bel_alivepointtime"_s},
    {u"Edit6"_s, u"scr_bel_scorelimit"_s},
    {u"Edit7"_s, u"scr_bel_timelimit"_s},
    {u"Edit63"_s, u"scr_bas_scorelimit"_s},
    {u"Edit64"_s, u"scr_bas_timelimit"_s},
    {u"Edit65"_s, u"scr_bas_roundlimit"_s},
    {u"Edit66"_s, u"scr_bas_roundlength"_s},
    {u"Edit67"_s, u"scr_bas_respawn_wave_time"_s},
    {u"Edit68"_s, u"scr_bas_startrounddelay"_s},
    {u"Edit69"_s, u"scr_bas_endrounddelay"_s},
    {u"Edit70"_s, u"scr_bas_clearscoreeachround"_s},
    {u"Edit73"_s, u"scr_dom_scorelimit"_s},
    {u"Edit74"_s, u"scr_dom_timelimit"_s},
    {u"Edit75"_s, u"scr_dom_roundlimit"_s},
    {u"Edit76"_s, u"scr_dom_roundlength"_s},
    {u"Edit77"_s, u"scr_dom_respawn_wave_time"_s},
    {u"Edit78"_s, u"scr_dom_startrounddelay"_s},
    {u"Edit79"_s, u"scr_dom_endrounddelay"_s},
    {u"Edit80"_s, u"scr_dom_clearscoreeachround"_s},
    {u"Edit83"_s, u"scr_re_graceperiod"_s},
    {u"Edit84"_s, u"scr_re_roundlength"_s},
    {u"Edit85"_s, u"scr_re_roundlimit"_s},
    {u"Edit86"_s, u"scr_re_scorelimit"_s},
    {u"Edit87"_s, u"scr_re_showcarrier"_s},
    {u"Edit88"_s, u"scr_re_timelimit"_s},
};

} // namespace

// Each test gets its own folder, services and window from init(), so no server, command or typed
// text passes from one test or data row to the next.
class GametypesPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void enterSendsTheBoxAsTyped_data();
    void enterSendsTheBoxAsTyped();
    void everyBoxSetsItsVariableOnItsTab();
    void clickingAnotherTabAsksAndChangesTheGametype_data();
    void clickingAnotherTabAsksAndChangesTheGametype();
    void keyboardSwitchAnsweredNoGoesBack();
    void pageRefreshFollowsTheServerAndEmptiesTheBoxes();
    void queryButtonReadsTheTabFromTheServer();

private:
    std::shared_ptr<korvix::Server> addServer(const std::string& password, const std::string& gametype = "dm",
                                              int port = 28960);
    // The tabs of the single gametypes, which lie inside one sheet of the window's outer tab
    // widget PageControl1.
    QTabWidget* inner() const { return m_form->gametypesPage().tabs(); }
    // Searches the whole window by design name, so a box is also found while its tab is not in
    // front.
    QLineEdit* box(const QString& name) const { return korvix::findDesigned<QLineEdit>(*m_form, name); }
    void showPage();

    // The order matters for destruction as well: the window goes first, then the services it
    // refers to, then the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::MainWindow> m_form;
};

void GametypesPageTest::initTestCase()
{
    korvix::MessageBox::setTestMode(true);
}

// Runs before every test function and every data row. The configuration path has to be set before
// the services are built.
void GametypesPageTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path dir = m_dir->path().toStdString();
    // The same empty folder serves for both arguments, so no data from the source tree gets into
    // the test.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Drops whatever was recorded while the window was built. Yes is the answer in place from here
    // on, and a test that needs No sets it itself.
    korvix::MessageBox::clearShown();
    korvix::MessageBox::setNextAnswer(QMessageBox::Yes);
}

// Takes down in reverse order of creation, since the window was built on a reference to the
// services. It also runs after a failed test.
void GametypesPageTest::cleanup()
{
    m_form.reset();
    m_services.reset();
    m_dir.reset();
}

// Adds a server that looks online without any network: the online flag and the gametype are
// written straight into its state. The returned pointer lets the test read the commands queued for
// this server.
std::shared_ptr<korvix::Server> GametypesPageTest::addServer(const std::string& password, const std::string& gametype,
                                                             int port)
{
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = port;
    settings.rconPassword = password;
    auto server = std::make_shared<korvix::Server>(settings);
    server->update([&](korvix::ServerState& s) {
        s.status.online = true;
        s.status.gametype = gametype;
    });
    // Append, announce, select: the new row must be known to the window before it can be selected.
    // The server goes to the end of the list, so its index is the count minus one, 0 for the first
    // and 1 for the second.
    m_services->data.servers.append(server);
    m_services->serversChanged();
    m_form->selectServer(static_cast<int>(m_services->data.servers.count()) - 1);
    return server;
}

// Bringing the sheet to the front refreshes the page, which empties the boxes and picks the tab of
// the selected server. Call it after addServer(), and type into boxes only afterwards.
void GametypesPageTest::showPage()
{
    korvix::findDesigned<QTabWidget>(*m_form, u"PageControl1"_s)
        ->setCurrentWidget(korvix::findDesigned<QWidget>(*m_form, u"TabSheet3"_s));
}

void GametypesPageTest::enterSendsTheBoxAsTyped_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("time limit") << u"Edit24"_s << u"30"_s << u"set scr_sd_timelimit \"30\""_s;
    // An empty box still sends its command, with an empty pair of quotes as the value.
    QTest::newRow("empty box: two quotes") << u"Edit2"_s << u""_s << u"set scr_dm_scorelimit \"\""_s;
    // For this variable and the next the line has no blank before the quote, and the expected text
    // fixes that exact spelling. The third variable of the same tab does have the blank.
    QTest::newRow("bel score limit: no blank") << u"Edit6"_s << u"50"_s << u"set scr_bel_scorelimit\"50\""_s;
    QTest::newRow("bel time limit: no blank, empty") << u"Edit7"_s << u""_s << u"set scr_bel_timelimit\"\""_s;
    QTest::newRow("bel alive time keeps its blank") << u"Edit3"_s << u"5"_s << u"set scr_bel_alivepointtime \"5\""_s;
    // The typed text goes between the quotes unchanged: 5" x becomes "5" x" with three quotes in
    // the line.
    QTest::newRow("a quote is not escaped") << u"Edit88"_s << u"5\" x"_s << u"set scr_re_timelimit \"5\" x\""_s;
    QTest::newRow("blanks kept") << u"Edit39"_s << u" 1 "_s << u"set scr_ctf_clearscoreeachround \" 1 \""_s;
}

void GametypesPageTest::enterSendsTheBoxAsTyped()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    auto server = addServer("pw");
    showPage();
    // The fetched variable box hides the member function of the same name, so the call needs this.
    QLineEdit* edit = this->box(box);
    QVERIFY(edit);
    edit->setText(typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // Compares the whole queue, so a second command sent by the same key press would fail as well.
    QCOMPARE(toList(server->takeCommands()), QStringList{expected});
    // The box keeps what was typed.
    QCOMPARE(edit->text(), typed);
}

// Walks through the table above and checks for each box its tab, its width and the variable it
// sets, then the captions and design names of the tabs.
void GametypesPageTest::everyBoxSetsItsVariableOnItsTab()
{
    auto server = addServer("pw");
    showPage();
    // Both tables are held to the same size, so a variable added to the program without a row here
    // makes the test fail.
    QCOMPARE(kBoxes.size(), 45);
    QCOMPARE(static_cast<int>(korvix::gametypeVariables().size()), 45);
    for (const auto& [name, variable] : kBoxes) {
        QLineEdit* edit = box(name);
        QVERIFY2(edit, qPrintable(name));
        // The box sits on the tab of its gametype.
        const QString gametype = variable.section(u'_', 1, 1);
        // The gametype is the second part of the variable name: scr_sd_timelimit gives sd, which
        // is tab 2. Further underscores, as in scr_bas_respawn_wave_time, play no part.
        const int tab = korvix::gametypeTabIndex(gametype.toStdString());
        // The index is tested first, because widget() returns null for -1.
        QVERIFY2(tab >= 0 && inner()->widget(tab)->isAncestorOf(edit), qPrintable(name));
        QCOMPARE(edit->width(), 77);
        edit->setText(u"7"_s);
        // Emits the signal directly instead of sending a key, so it also works for boxes on tabs
        // that are not in front.
        QMetaObject::invokeMethod(edit, "returnPressed");
        // Taking the commands empties the queue, so each pass sees the line of its own box alone.
        // The size check also protects the access to sent[0].
        const QStringList sent = toList(server->takeCommands());
        QCOMPARE(sent.size(), 1);
        // Accepts the line with or without the blank before the quote. Which variable has which
        // form is fixed in enterSendsTheBoxAsTyped().
        QVERIFY2(sent[0] == u"set "_s + variable + u" \"7\""_s || sent[0] == u"set "_s + variable + u"\"7\""_s,
                 qPrintable(sent[0]));
    }
    const QStringList captions{u"  DM  "_s,  u"  TDM  "_s, u"  SD  "_s,  u"  CTF  "_s, u"  HQ  "_s,
                               u"  BEL  "_s, u"  BAS  "_s, u"  DOM  "_s, u"  RE  "_s};
    QCOMPARE(inner()->count(), captions.size());
    // Design names run on with the tab index: SD is index 2, so its sheet is TabSheet10 and its
    // button SpeedButton7.
    for (int i = 0; i < captions.size(); ++i) {
        QCOMPARE(inner()->tabText(i), captions[i]);
        QCOMPARE(korvix::designName(inner()->widget(i)), u"TabSheet"_s + QString::number(8 + i));
        QVERIFY(korvix::findDesigned<QToolButton>(*inner()->widget(i), u"SpeedButton"_s + QString::number(5 + i)));
    }
}

void GametypesPageTest::clickingAnotherTabAsksAndChangesTheGametype_data()
{
    QTest::addColumn<int>("answer");
    // Empty: the caption as built; else the tab's caption as a desktop that adds mnemonics shows it.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("expectedTab");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("yes") << static_cast<int>(QMessageBox::Yes) << QString() << 4
                         << QStringList{u"set g_gametype   hq  "_s, u"map_restart"_s};
    QTest::newRow("no") << static_cast<int>(QMessageBox::No) << QString() << 0 << QStringList{};
    QTest::newRow("caption with a mnemonic") << static_cast<int>(QMessageBox::Yes) << u"  &HQ  "_s << 4
                                             << QStringList{u"set g_gametype   hq  "_s, u"map_restart"_s};
}

void GametypesPageTest::clickingAnotherTabAsksAndChangesTheGametype()
{
    QFETCH(int, answer);
    QFETCH(QString, caption);
    QFETCH(int, expectedTab);
    QFETCH(QStringList, expected);

    auto server = addServer("pw", "dm");
    showPage();
    QCOMPARE(inner()->currentIndex(), 0);
    if (!caption.isEmpty())
        inner()->setTabText(4, caption);
    korvix::MessageBox::clearShown();
    korvix::MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    QTabBar* bar = inner()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(4).center());
    QCOMPARE(inner()->currentIndex(), expectedTab);
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY(korvix::MessageBox::shown().first().contains(u"Spieltyp ändern?"_s));
    QCOMPARE(toList(server->takeCommands()), expected);
}

// The right arrow would lead from tab 2 to tab 3. After No the tab returns to 2, and this way back
// must not ask a second time, hence exactly one message.
void GametypesPageTest::keyboardSwitchAnsweredNoGoesBack()
{
    auto server = addServer("pw", "sd");
    showPage();
    QCOMPARE(inner()->currentIndex(), 2);
    korvix::MessageBox::clearShown();
    korvix::MessageBox::setNextAnswer(QMessageBox::No);
    inner()->tabBar()->setFocus();
    QTest::keyClick(inner()->tabBar(), Qt::Key_Right);
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QCOMPARE(inner()->currentIndex(), 2);
    QVERIFY(server->takeCommands().empty());
}

void GametypesPageTest::pageRefreshFollowsTheServerAndEmptiesTheBoxes()
{
    auto server = addServer("pw", "ctf");
    // Fills boxes on two different tabs before the page is shown. Both must be empty afterwards,
    // so the refresh is not limited to the tab in front.
    box(u"Edit33"_s)->setText(u"5"_s);
    box(u"Edit2"_s)->setText(u"9"_s);
    showPage();
    // Switched by the program: no question, nothing sent.
    QCOMPARE(inner()->currentIndex(), 3);
    QVERIFY(korvix::MessageBox::shown().isEmpty());
    QVERIFY(server->takeCommands().empty());
    QVERIFY(box(u"Edit33"_s)->text().isEmpty());
    QVERIFY(box(u"Edit2"_s)->text().isEmpty());

    // An unknown gametype leaves the tab; a resize of the lower panel empties values just read.
    addServer("pw", "koth", 28961);
    QCOMPARE(inner()->currentIndex(), 3);
    box(u"Edit34"_s)->setText(u"20"_s);
    auto* pages = korvix::findDesigned<QTabWidget>(*m_form, u"PageControl1"_s);
    pages->resize(pages->width() + 10, pages->height());
    // Polls, because the boxes may be emptied only after the event loop has run.
    QTRY_VERIFY(box(u"Edit34"_s)->text().isEmpty());
    QVERIFY(korvix::MessageBox::shown().isEmpty());
}

// The other tests only look at queued commands. Here a simulated server answers, so values go the
// whole way from the server into the boxes.
void GametypesPageTest::queryButtonReadsTheTabFromTheServer()
{
    ts::ServerFarm farm;
    ts::ServerConfig config;
    config.rconPassword = "gt-secret";
    config.variables.push_back({"scr_sd_timelimit", "2.5", false});
    config.variables.push_back({"scr_sd_bombtimer", "45", false});
    ts::GameServer& game = farm.addServer(config);
    farm.start();
    // The port is asked for after the farm has started, and the password must equal the one in the
    // server's configuration.
    addServer("gt-secret", "sd", game.port());
    showPage();
    QCOMPARE(inner()->currentIndex(), 2);
    QTest::mouseClick(korvix::findDesigned<QToolButton>(*m_form, u"SpeedButton7"_s), Qt::LeftButton);
    // Compared without waiting: the values have to be in the boxes by the time the click returns.
    QCOMPARE(box(u"Edit24"_s)->text(), u"2.5"_s);
    QCOMPARE(box(u"Edit5"_s)->text(), u"45"_s);
    QCOMPARE(box(u"Edit23"_s)->text(), QString::fromStdString(game.variable("scr_sd_scorelimit").value_or("")));
    // Without this line the comparison above would also pass if both sides were empty.
    QVERIFY(!box(u"Edit23"_s)->text().isEmpty());
    // Only the tab's own variables were read, in table order.
    QStringList read;
    // A value is read by sending the bare variable name, so the log shows what was asked and in
    // which order.
    for (const auto& entry : game.rconLog())
        read << QString::fromStdString(entry.command);
    QCOMPARE(read, (QStringList{u"scr_sd_scorelimit"_s, u"scr_sd_timelimit"_s, u"scr_sd_graceperiod"_s,
                                u"scr_sd_roundlength"_s, u"scr_sd_roundlimit"_s, u"scr_sd_bombtimer"_s}));
}

QTEST_MAIN(GametypesPageTest)
#include "GametypesPageTest.moc"
