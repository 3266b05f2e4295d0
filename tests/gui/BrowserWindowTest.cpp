// The window "Masterserverliste": its files at creation and at the close sequence, a refresh against
// the test server's master, the filter page, the sort box, the name search and adopting a server.
#include "app/ProgramWindows.h"
#include "MarkedTexts.h"
#include "ui/widgets/DesignNames.h"
#include "browser/FoundServerFile.h"
#include "testserver/ServerFarm.h"
#include "ui/browser/BrowserGrid.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RuntimeTexts.h"
#include "storage/AtomicFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;

namespace {

// Builds a found server with a fixed address, map, gametype, 20 slots and country "de", so that a
// test states just the name, port and player count it is about. Counts and ports go in as text;
// everySortOrderOnAFixedList() uses this to pass "x" as a player count.
korvix::FoundServer record(const std::string& name, const std::string& port, const std::string& clients)
{
    korvix::FoundServer r;
    r.ip = "127.0.0.1";
    r.port = port;
    r.hostname = name;
    r.mapname = "mp_toujane";
    r.gametype = "sd";
    r.clients = clients;
    r.maxclients = "20";
    r.countryCode = "de";
    return r;
}

} // namespace

class BrowserWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void freshStartShowsTheDefaults();
    void storedFilterAndListAreShownAtCreation();
    void refreshFillsTheGridFromTheMaster();
    void silentMasterIsReported();
    void refreshIsOneAtATimeAndAClosingWindowEndsIt();
    void filterPageAndSortBox();
    void nameSearchSelectsInTurnAndWraps();
    void adoptingTheHoveredServer();
    void adoptingTellsWhatItDidInTheStatusLine();
    void closeSequenceWritesBothFiles();
    void olderFilesAreWrittenBackCanonically();
    void everySortOrderOnAFixedList();
    void staysResponsiveWhileAThousandServersAreProbed();

private:
    void start();
    // Starts the program with a master for the first version that never answers.
    void startWithSilentMaster(ts::ServerFarm& farm);
    // Needs start() first, as m_windows is null until then. A slot that restarts the program gets
    // a new window, so look it up again instead of keeping the reference.
    korvix::BrowserWindow& window() const { return m_windows->browserWindow(); }
    // Searches inside the browser window on each call, so it finds the right widget after a
    // restart too. Actions of the context menu are looked up through contextMenu() instead.
    template <typename T>
    T* child(const QString& name) const
    {
        return korvix::findDesigned<T>(window(), name);
    }
    QStringList shownNames() const;
    // The temporary folder itself is the program's data folder: mservers.dat and mservconfig.cfg
    // lie directly in it.
    std::filesystem::path dataDir() const { return m_dir->path().toStdString(); }

    // The members are declared in order of dependence. Destruction runs backwards, so the windows
    // go before the services they were built on, and the folder goes last, as in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void BrowserWindowTest::initTestCase()
{
    // Messages are then checked through MessageBox::shown(). A real modal box would wait for a
    // click that no test gives.
    korvix::MessageBox::setTestMode(true);
}

void BrowserWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Keeps whatever is stored under the user's configuration folder inside the temporary one. It
    // has to be set before start() creates the services.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    // The list of shown messages belongs to the class and not to a window, so it would carry over
    // from the slot before.
    korvix::MessageBox::clearShown();
}

void BrowserWindowTest::start()
{
    // The first path is the test's own folder, the second the data of the source tree. Files are
    // written to the first, where the tests read them back.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dataDir(), KORVIX2_SOURCE_DATA_DIR));
    // Set between the two steps, so that the setting already holds when the windows are created.
    m_services->settings.fadeIn = false;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
}

// A silent game server plays the master. It holds a real port, so the query is sent to something
// that exists and then runs into its waiting time. The caller owns the farm and must keep it alive
// while the window queries it.
void BrowserWindowTest::startWithSilentMaster(ts::ServerFarm& farm)
{
    ts::ServerConfig config;
    config.knobs.silent = true;
    ts::GameServer& nobody = farm.addServer(config);
    farm.start();
    start();
    // Replaces the whole list, so the first version is the one choice with a master.
    // silentMasterIsReported() relies on this when it picks index 4.
    m_services->masters = {{"118", "127.0.0.1", std::to_string(nobody.port())}};
}

void BrowserWindowTest::cleanup()
{
    // The windows refer to the services, so they go first. The folder goes last because the
    // services work on the files in it.
    m_windows.reset();
    m_services.reset();
    m_dir.reset();
}

// Gives the hostnames in the row order of the model, so filtering and sorting both show in the
// result. Colour codes such as "^1" stay in the names, and the expected lists must contain them.
QStringList BrowserWindowTest::shownNames() const
{
    QStringList names;
    for (const auto& r : window().model()->rows())
        names << QString::fromLatin1(r.hostname.c_str());
    return names;
}

// The folder is empty here, so there is neither a stored list nor a stored filter: no rows, and a
// filter equal to a default-constructed one.
void BrowserWindowTest::freshStartShowsTheDefaults()
{
    start();
    QCOMPARE(korvix::designName(&window()), u"TForm12"_s);
    QCOMPARE(window().windowTitle(), u"Masterserverliste"_s);
    QCOMPARE(window().minimumSize(), QSize(765, 550));
    QVERIFY(window().isModal());
    auto* versions = child<QComboBox>(u"ComboBox2"_s);
    QCOMPARE(versions->count(), 5);
    QCOMPARE(versions->itemText(0), u"COD2 1.3"_s);
    QCOMPARE(versions->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(u"ComboBox3"_s)->count(), 12);
    QCOMPARE(korvix::designName(window().grid()), u"masterserver"_s);
    QCOMPARE(window().grid()->model()->columnCount(), 10);
    QCOMPARE(window().grid()->model()->headerData(3, Qt::Horizontal).toString(), u"Servername"_s);
    QCOMPARE(window().model()->rowCount(), 0);
    QCOMPARE(window().currentFilter(), korvix::BrowserFilter());
    QVERIFY(korvix::findDesigned<QAction>(*window().contextMenu(), u"Serverbetreten1"_s)->isVisible());
    window().setFlagColumnWidth();
    QCOMPARE(window().grid()->columnWidth(0), 19);
}

// Both files are written before start(). Two rules are switched on in the stored filter,
// checkbox14 and checkbox11, and the three records differ in how full they are: 20, 5 and 0
// players on 20 slots.
void BrowserWindowTest::storedFilterAndListAreShownAtCreation()
{
    std::filesystem::create_directories(dataDir());
    QVERIFY(korvix::saveFoundServers(dataDir() / "mservers.dat",
                                     {record("Full", "1", "20"), record("Busy", "2", "5"), record("Empty", "3", "0")}));
    QVERIFY(korvix::files::writeAtomically(
        dataDir() / "mservconfig.cfg", "[Filter]\ncheckbox14=1\ncheckbox11=1\nedit4=80\nradiogroup1=1\ncombobox3=1\n"));
    start();
    QVERIFY(child<QCheckBox>(u"CheckBox14"_s)->isChecked());
    QCOMPARE(child<QLineEdit>(u"Edit4"_s)->text(), u"80"_s);
    QVERIFY(child<QTabWidget>(u"PageControl1"_s));
    QCOMPARE(child<QComboBox>(u"ComboBox3"_s)->currentIndex(), 1);
    // Max ping > 80 fails for all (no max ping read); switch that rule off and filter again.
    QCOMPARE(window().model()->rowCount(), 0);
    // Label4 counts the servers found and Label7 the rows the filter let through, so an empty grid
    // still reports 3 found.
    QCOMPARE(child<QLabel>(u"Label4"_s)->text(), u"3"_s);
    QCOMPARE(child<QLabel>(u"Label7"_s)->text(), u"0"_s);
    // With this rule off, checkbox14 is the one left on. It drops "Full" with 20 of 20 and "Empty"
    // with 0, so "Busy" with 5 of 20 remains. The button click applies the change.
    child<QCheckBox>(u"CheckBox11"_s)->setChecked(false);
    child<QPushButton>(u"Button4"_s)->click();
    QCOMPARE(shownNames(), QStringList{u"Busy"_s});
    QCOMPARE(child<QLabel>(u"Label7"_s)->text(), u"1"_s);
}

void BrowserWindowTest::refreshFillsTheGridFromTheMaster()
{
    ts::ServerFarm farm;
    std::vector<ts::GameServer*> servers;
    for (int i = 0; i < 5; ++i) {
        ts::ServerConfig config;
        config.edition = ts::Edition::Cod2;
        config.hostname = "^1Server " + std::string(1, static_cast<char>('A' + i));
        // The fifth server never answers a probe but is still in the master's list. It must appear
        // as a row without an answer, which gives 5 rows and 4 answered ones.
        config.knobs.silent = i == 4;
        servers.push_back(&farm.addServer(config));
    }
    ts::MasterServer& master = farm.addMaster(0, 2);
    farm.start();
    start();
    m_services->masters = {{"118", "127.0.0.1", std::to_string(master.port())}};
    window().show();
    QTest::mouseClick(child<QPushButton>(u"Button1"_s), Qt::LeftButton);
    // The click returns after the master has been queried, so the query count and the number found
    // can be checked without waiting. The probes of the single servers are still under way then,
    // which is why the timer must be active.
    QCOMPARE(master.queryCount(), std::size_t(1));
    QCOMPARE(child<QLabel>(u"Label4"_s)->text(), u"5"_s);
    QVERIFY(window().progressTimer().isActive());
    // The progress timer fills the grid as the probes answer and stops once they are done.
    QTRY_VERIFY_WITH_TIMEOUT(!window().progressTimer().isActive(), 20000);
    QCOMPARE(window().model()->rowCount(), 5);
    int answered = 0;
    for (int row = 0; row < 5; ++row)
        answered += window().model()->index(row, 0).data(korvix::BrowserGridModel::AnsweredRole).toBool() ? 1 : 0;
    QCOMPARE(answered, 4);
    QVERIFY(korvix::MessageBox::shown().isEmpty());
    // A silent row is drawn red, an answered one blue.
    QCOMPARE(korvix::BrowserGridDelegate::rowColour(false, false, false), QColor(0xFF, 0x97, 0x97));

    // Pressing a row pings that server; the repaint timer shows the result.
    const QModelIndex first = window().model()->index(0, 2);
    QVERIFY(first.data().toString().isEmpty());
    QTest::mouseClick(window().grid()->viewport(), Qt::LeftButton, {}, window().grid()->visualRect(first).center());
    // The index is fetched again on each try, since a QModelIndex should not be kept while the
    // model changes.
    QTRY_VERIFY_WITH_TIMEOUT(!window().model()->index(0, 2).data().toString().isEmpty(), 5000);
    const QString ping = window().model()->index(0, 2).data().toString();
    QVERIFY2(ping == u"999"_s || ping.toInt() < 999, qPrintable(ping));
    // The second row is still empty: the press pinged its own row and no other.
    QVERIFY(window().model()->index(1, 2).data().toString().isEmpty());
    // The keys select a row as well, and ping it.
    window().grid()->setFocus();
    // The press made row 0 current, so one step down lands on row 1, the row just seen without a
    // ping.
    QTest::keyClick(window().grid(), Qt::Key_Down);
    QCOMPARE(window().grid()->currentIndex().row(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window().model()->index(1, 2).data().toString().isEmpty(), 5000);
    // The farm is a local of this slot and is gone before cleanup() removes the window, so the
    // window is hidden while its servers still exist.
    window().hide();
}

void BrowserWindowTest::silentMasterIsReported()
{
    ts::ServerFarm farm;
    startWithSilentMaster(farm);
    // An entry from before the refresh shows that a failed query also empties the old list, in the
    // grid as well as in the services.
    m_services->foundServers.replace({record("Old", "1", "1")});
    window().refresh();
    // refresh() returns when the query has given up, so the message can be compared right away.
    // Comparing the whole list also shows that it came once.
    QCOMPARE(korvix::MessageBox::shown(), QStringList{u"Masterserver antwortet nicht!"_s});
    QCOMPARE(window().model()->rowCount(), 0);
    QCOMPARE(m_services->foundServers.size(), std::size_t(0));

    // No master for the chosen version: nothing is shown.
    korvix::MessageBox::clearShown();
    child<QComboBox>(u"ComboBox2"_s)->setCurrentIndex(4);
    window().refresh();
    QVERIFY(korvix::MessageBox::shown().isEmpty());
}

// refresh() does not return before the query is over, but it handles events meanwhile. The timer
// armed beforehand therefore runs inside the refresh and acts as the user would: it asks for a
// second refresh and then closes the window.
void BrowserWindowTest::refreshIsOneAtATimeAndAClosingWindowEndsIt()
{
    ts::ServerFarm farm;
    startWithSilentMaster(farm);
    window().show();
    bool wasRefreshing = false;
    bool inputBlocked = false;
    bool secondRefused = false;
    bool stillOpen = false;
    // Must be armed before refresh(). The silent master keeps the query waiting long enough for
    // the 100 ms to pass; if the query ended earlier, the flags would stay false and the test
    // would fail.
    QTimer::singleShot(100, &window(), [&] {
        wasRefreshing = window().refreshing();
        inputBlocked = !child<QPushButton>(u"Button2"_s)->isEnabled();
        // A second refresh returns at once instead of starting another query inside this one.
        QElapsedTimer second;
        second.start();
        window().refresh();
        // Both halves count: the nested call came back quickly, and it left the outer refresh
        // running instead of ending it.
        secondRefused = second.elapsed() < 1000 && window().refreshing();
        window().close();
        // Read directly after close(), while the refresh is still on the call stack. The window
        // must not go away underneath it; the close is carried out once refresh() has finished.
        stillOpen = window().isVisible();
    });
    window().refresh();
    // The flags are checked out here because QVERIFY inside the lambda would leave just the lambda
    // and not the test.
    QVERIFY(wasRefreshing);
    QVERIFY(inputBlocked);
    QVERIFY(secondRefused);
    QVERIFY2(stillOpen, "the window is not closed under its refresh");
    QVERIFY(!window().refreshing());
    QVERIFY2(!window().isVisible(), "the close asked during the refresh happens after it");
    QVERIFY2(korvix::MessageBox::shown().isEmpty(), "a stopped query is no silent master");
    QVERIFY(child<QPushButton>(u"Button2"_s)->isEnabled());
}

void BrowserWindowTest::filterPageAndSortBox()
{
    start();
    m_services->foundServers.replace({record("b", "1", "3"), record("C", "2", "7"), record("a", "3", "5")});
    auto* sort = child<QComboBox>(u"ComboBox3"_s);
    // The records went into the services' list directly, so the grid rows have to be built from
    // it. The default order ignores case: by character code "C" would come before "a" and "b".
    window().applyFilter();
    QCOMPARE(shownNames(), (QStringList{u"a"_s, u"b"_s, u"C"_s}));
    // A new choice sorts at once, without the button. The player counts 7, 5 and 3 give C, a, b.
    sort->setCurrentIndex(7); // "Clients down"
    QCOMPARE(shownNames(), (QStringList{u"C"_s, u"a"_s, u"b"_s}));

    // Clients > 4, applied by the button, which shows the list page.
    auto* pages = child<QTabWidget>(u"PageControl1"_s);
    pages->setCurrentIndex(1);
    child<QCheckBox>(u"CheckBox13"_s)->setChecked(true);
    child<QLineEdit>(u"Edit6"_s)->setText(u"4"_s);
    // The second radio button of the group stands for "greater", as the check of clientsCondition
    // below confirms.
    korvix::findDesigned<QWidget>(window(), u"RadioGroup3"_s)->findChildren<QRadioButton*>().at(1)->setChecked(true);
    child<QPushButton>(u"Button4"_s)->click();
    QCOMPARE(pages->currentIndex(), 0);
    // "b" has 3 players and fails the rule, while 7 and 5 pass. The chosen order, most players
    // first, stays in force after filtering.
    QCOMPARE(shownNames(), (QStringList{u"C"_s, u"a"_s}));
    const korvix::BrowserFilter filter = window().currentFilter();
    QVERIFY(filter.clients);
    QCOMPARE(filter.clientsCondition, int(korvix::BrowserFilter::Greater));
    QCOMPARE(filter.sortChoice, 7);
}

void BrowserWindowTest::nameSearchSelectsInTurnAndWraps()
{
    start();
    auto* search = child<QPushButton>(u"Button3"_s);
    // With an empty grid there is nothing to search, so the button shows a hint instead.
    search->click();
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY(korvix::MessageBox::shown()[0].contains(u"\nErst dann kann"_s));

    m_services->foundServers.replace(
        {record("^1Clan ^7One", "1", "1"), record("Other", "2", "1"), record("clan two", "3", "1")});
    window().applyFilter();
    child<QLineEdit>(u"Edit1"_s)->setText(u"CLAN"_s);
    const auto selectedRow = [this] { return window().grid()->currentIndex().row(); };
    const auto names = shownNames();
    // The positions are looked up and not assumed, because the sort order decides which of the two
    // matches comes first. The search goes by row, so the smaller row must be hit first.
    const int first = names.indexOf(u"^1Clan ^7One"_s);
    const int second = names.indexOf(u"clan two"_s);
    search->click();
    QCOMPARE(selectedRow(), std::min(first, second));
    search->click();
    QCOMPARE(selectedRow(), std::max(first, second));
    search->click(); // nothing more: back to the top
    // The third click finds no further match and leaves the selection where it is. Only the search
    // position returns to the top, so the fourth click hits the first match again.
    QCOMPARE(selectedRow(), std::max(first, second));
    search->click();
    QCOMPARE(selectedRow(), std::min(first, second));
}

void BrowserWindowTest::adoptingTheHoveredServer()
{
    start();
    // The country of an adopted server is taken from its address, so the address ranges must be
    // loaded before the action runs.
    QVERIFY(m_services->data.ranges.load(std::filesystem::path(KORVIX2_SOURCE_DATA_DIR) / "ipranges.dat"));
    korvix::FoundServer two = record("Two", "28962", "1");
    two.ip = "8.8.8.8";
    m_services->foundServers.replace({record("One", "28961", "1"), two});
    window().applyFilter();
    const int row = shownNames().indexOf(u"Two"_s);
    // Stands in for the mouse: the action works on the row under the pointer and not on the
    // selected one.
    window().setHoveredRow(row);
    korvix::findDesigned<QAction>(*window().contextMenu(), u"ServerinServerlistebernehmen1"_s)->trigger();
    QCOMPARE(m_services->data.servers.count(), std::size_t(1));
    const auto settings = m_services->data.servers.at(0)->read([](const korvix::ServerState& s) { return s.settings; });
    QCOMPARE(settings.ip, std::string("8.8.8.8"));
    // The record holds the port as the text "28962"; the server settings hold it as a number.
    QCOMPARE(settings.port, 28962);
    QVERIFY(settings.rconPassword.empty());
    QCOMPARE(settings.countryCode, std::string("US"));
    QVERIFY(!settings.country.empty());
    // No row under the pointer: nothing.
    window().setHoveredRow(-1);
    korvix::findDesigned<QAction>(*window().contextMenu(), u"ServerinServerlistebernehmen1"_s)->trigger();
    QCOMPARE(m_services->data.servers.count(), std::size_t(1));
}

void BrowserWindowTest::adoptingTellsWhatItDidInTheStatusLine()
{
    start();
    // A language that marks each text with its key: the line must be made of the program's texts.
    const MarkedOwnTexts marked;
    m_services->foundServers.replace({record("^1Red^7Fox", "28961", "1"), record("Other", "28962", "1")});
    window().applyFilter();
    auto* status = window().findChild<QLabel*>(u"adoptStatusLabel"_s);
    QVERIFY(status);
    QVERIFY(status->text().isEmpty());
    auto* adopt = korvix::findDesigned<QAction>(*window().contextMenu(), u"ServerinServerlistebernehmen1"_s);
    const auto adoptRow = [&](const QString& name) {
        window().setHoveredRow(shownNames().indexOf(name));
        adopt->trigger();
        return status->text();
    };

    // The name as the grid shows it, and the address.
    const QString added = adoptRow(u"^1Red^7Fox"_s);
    QVERIFY2(added.startsWith(u"<f12.adopt.added>"_s), qPrintable(added));
    QVERIFY2(added.contains(u"\"RedFox\" (127.0.0.1:28961)"_s), qPrintable(added));
    QCOMPARE(m_services->data.servers.count(), std::size_t(1));

    // Once in the list, adopting it again adds no second row and says so.
    const QString present = adoptRow(u"^1Red^7Fox"_s);
    QVERIFY2(present.startsWith(u"<f12.adopt.present>"_s), qPrintable(present));
    QVERIFY(present.contains(u"127.0.0.1:28961"_s));
    QCOMPARE(m_services->data.servers.count(), std::size_t(1));

    // Another port of the same host is another server.
    QVERIFY(adoptRow(u"Other"_s).startsWith(u"<f12.adopt.added>"_s));
    QCOMPARE(m_services->data.servers.count(), std::size_t(2));
}

void BrowserWindowTest::closeSequenceWritesBothFiles()
{
    start();
    // Nothing found: no mservers.dat, but every key of mservconfig.cfg.
    child<QCheckBox>(u"CheckBox15"_s)->setChecked(true);
    child<QLineEdit>(u"Edit7"_s)->setText(u"DE"_s);
    // finish() writes the filter held by the services, so the window's current one is handed over
    // first.
    m_services->browserFilter = window().currentFilter();
    m_services->finish({});
    QVERIFY(!std::filesystem::exists(dataDir() / "mservers.dat"));
    const auto config = korvix::files::readAll(dataDir() / "mservconfig.cfg");
    QVERIFY(config);
    QVERIFY(config->find("checkbox15=1") != std::string::npos);
    QVERIFY(config->find("edit7=DE") != std::string::npos);
    // A key nobody touched is written too, with its default value.
    QVERIFY(config->find("combobox3=0") != std::string::npos);
    // Both are taken down by hand, windows first. start() replaces the services before the
    // windows, so the old windows would otherwise outlive the services they refer to.
    m_windows.reset();
    m_services.reset();

    // Found servers are written; the next start reads them and the filter back.
    start();
    QVERIFY(child<QCheckBox>(u"CheckBox15"_s)->isChecked());
    m_services->foundServers.replace({record("Kept", "5", "2")});
    m_services->finish({});
    m_windows.reset();
    m_services.reset();
    start();
    QCOMPARE(m_services->foundServers.size(), std::size_t(1));
    // The stored filter asks for country "DE" and the record has "de". The row is there, so the
    // comparison ignores case.
    QCOMPARE(shownNames(), QStringList{u"Kept"_s}); // its country code is "de"
}

// Both files are read in a form the program does not write itself, then saved and compared with
// the form it does write. This covers the order of the properties, the line ends and the keys left
// out.
void BrowserWindowTest::olderFilesAreWrittenBackCanonically()
{
    // Another writer's order and a long-string tag for the name; a config with few keys.
    static constexpr korvix::objrec::PropDef older[] = {
        {"Plandkurz", korvix::objrec::PropKind::Text},
        {"Phostname", korvix::objrec::PropKind::Text},
        {"Pport", korvix::objrec::PropKind::Text},
        {"Pip", korvix::objrec::PropKind::Text},
    };
    const korvix::objrec::ObjectClass cls{"Tmserver", older};
    std::filesystem::create_directories(dataDir());
    // The values follow the order of the property list above: country code, name, port, address.
    // The name of 300 characters is what calls for the long-string tag.
    QVERIFY(korvix::files::writeAtomically(
        dataDir() / "mservers.dat", korvix::objrec::writeFile(cls, {{std::string("nl"), std::string(300, 'n'),
                                                                     std::string("28960"), std::string("10.1.2.3")}})));
    QVERIFY(korvix::files::writeAtomically(dataDir() / "mservconfig.cfg", "[Filter]\r\ncheckbox3=1\r\n"));
    start();
    QCOMPARE(window().model()->rowCount(), 1);
    m_services->browserFilter = window().currentFilter();
    m_services->finish({});

    // Written back in the file's own order of the kept texts, the empty ones left out.
    static constexpr korvix::objrec::PropDef canonical[] = {
        {"Pip", korvix::objrec::PropKind::Text},
        {"Pport", korvix::objrec::PropKind::Text},
        {"Phostname", korvix::objrec::PropKind::Text},
        {"Plandkurz", korvix::objrec::PropKind::Text},
    };
    // The same four values, now address, port, name, country code. The file is compared byte for
    // byte, so an extra empty property such as the map would fail the test.
    const std::string expected = korvix::objrec::writeFile(
        {"Tmserver", canonical},
        {{std::string("10.1.2.3"), std::string("28960"), std::string(300, 'n'), std::string("nl")}});
    QCOMPARE(korvix::files::readAll(dataDir() / "mservers.dat").value(), expected);
    const std::string config = korvix::files::readAll(dataDir() / "mservconfig.cfg").value();
    // The stored file had one key. checkbox3 must keep its 1, and the keys it lacked must appear
    // with 0 or an empty text.
    for (const char* key :
         {"checkbox1=0", "checkbox3=1", "checkbox15=0", "edit2=", "edit7=", "radiogroup3=0", "combobox3=0"})
        QVERIFY2(config.find(key) != std::string::npos, key);
}

// Each field gets values whose right order differs from a plain text comparison somewhere.
// "^1beta" sorts as "beta", "MP_A" comes before "mp_b" whatever the case, and 10 players rank
// above 9 although "10" is the smaller text.
void BrowserWindowTest::everySortOrderOnAFixedList()
{
    start();
    korvix::FoundServer a = record("Alpha", "1", "9");
    korvix::FoundServer b = record("^1beta", "2", "10");
    korvix::FoundServer c = record("gamma", "3", "x");
    a.mapname = "mp_c";
    b.mapname = "mp_b";
    c.mapname = "MP_A";
    a.gametype = "SD";
    b.gametype = "tdm";
    c.gametype = "ctf";
    a.maxclients = "32";
    b.maxclients = "8";
    c.maxclients = "16";
    a.countryCode = "de";
    b.countryCode = "fr";
    c.countryCode = "nl";
    m_services->foundServers.replace({a, b, c});
    window().applyFilter();
    // The index is the sort choice: each pair holds one field, first ascending and then
    // descending. For slots, 8, 16 and 32 give ^1beta, gamma, Alpha at index 8 and the reverse at
    // index 9.
    const QStringList orders[] = {
        {u"Alpha"_s, u"^1beta"_s, u"gamma"_s}, {u"gamma"_s, u"^1beta"_s, u"Alpha"_s}, // names as shown
        {u"gamma"_s, u"^1beta"_s, u"Alpha"_s}, {u"Alpha"_s, u"^1beta"_s, u"gamma"_s}, // maps
        {u"gamma"_s, u"Alpha"_s, u"^1beta"_s}, {u"^1beta"_s, u"Alpha"_s, u"gamma"_s}, // gametypes
        {u"gamma"_s, u"Alpha"_s, u"^1beta"_s}, {u"^1beta"_s, u"Alpha"_s, u"gamma"_s}, // players, "x" is 0
        {u"^1beta"_s, u"gamma"_s, u"Alpha"_s}, {u"Alpha"_s, u"gamma"_s, u"^1beta"_s}, // slots
        {u"Alpha"_s, u"^1beta"_s, u"gamma"_s}, {u"gamma"_s, u"^1beta"_s, u"Alpha"_s}, // countries
    };
    auto* sort = child<QComboBox>(u"ComboBox3"_s);
    // Counts down because the box stands at 0 after start. QComboBox reports just real changes, so
    // beginning with 0 would sort nothing; this way each step changes the choice, the last one to
    // 0 included.
    for (int choice = 11; choice >= 0; --choice) {
        sort->setCurrentIndex(choice);
        QCOMPARE(shownNames(), orders[choice]);
    }
}

void BrowserWindowTest::staysResponsiveWhileAThousandServersAreProbed()
{
    ts::ServerFarm farm;
    for (int i = 0; i < 1000; ++i) {
        ts::ServerConfig config;
        config.edition = ts::Edition::Cod2;
        // Every twentieth server stays silent, 50 of the 1000. Their probes have to run into the
        // waiting time, which keeps the probing going long enough to measure.
        config.knobs.silent = i % 20 == 19;
        farm.addServer(config);
    }
    ts::MasterServer& master = farm.addMaster(0, 100);
    farm.start();
    start();
    m_services->masters = {{"118", "127.0.0.1", std::to_string(master.port())}};
    window().show();
    // A timer of the window's thread: its ticks show that the window keeps handling events.
    int ticks = 0;
    QTimer pulse;
    connect(&pulse, &QTimer::timeout, this, [&ticks] { ++ticks; });
    pulse.start(20);
    // Returns once the master has answered, with the probes still running. The check of running()
    // below makes sure that the loop has something to watch.
    window().refresh();
    QCOMPARE(child<QLabel>(u"Label4"_s)->text(), u"1000"_s);
    QVERIFY(m_services->probes.running());
    int ticksWhileProbing = 0;
    while (m_services->probes.running()) {
        const int before = ticks;
        // Handles events until the pulse ticks or the probing ends. A window thread blocked for
        // longer than 2 seconds fails here.
        QTRY_VERIFY_WITH_TIMEOUT(ticks > before || !m_services->probes.running(), 2000);
        ticksWhileProbing += ticks > before ? 1 : 0;
    }
    // Each round of the loop adds at most 1. More than 10 rounds with a tick show that the window
    // was watched over a stretch of time and not just at its end.
    QVERIFY(ticksWhileProbing > 10);
    QTRY_VERIFY_WITH_TIMEOUT(!window().progressTimer().isActive(), 10000);
    QCOMPARE(window().model()->rowCount(), 1000);
    window().hide();
}

QTEST_MAIN(BrowserWindowTest)
#include "BrowserWindowTest.moc"
