// The window "Spielerhistorie" against an in-memory store: the kinds of search, a chosen player's
// names, addresses, sessions and actions, copying and deleting, the ways the other windows open it,
// and the search over the players online now.
#include "QuietPlatform.h"
#include "app/ProgramWindows.h"
#include "history/LiveSearch.h"
#include "history/PlayerHistory.h"
#include "history/SqliteHistory.h"
#include "identity/FlagTable.h"
#include "identity/GuidDatabase.h"
#include "ui/history/HistoryRowsModel.h"
#include "ui/history/PlayerHistoryWindow.h"
#include "ui/history/SessionTimeline.h"
#include "ui/identity/GuidDatabaseWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/settings/LanguageSetup.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace korvix;
using namespace korvix::history;

namespace {

// The store as the window sees it, kept in memory; matching follows the same rules as the real
// store's search: any name ever used, the GUID, any address ever used.
class FakeHistory : public PlayerHistory
{
public:
    std::vector<PlayerProfile> players;
    std::vector<PlayerId> deleted;
    int searches = 0;

    Result<void> recordPlayers(const std::vector<ServerPlayers>&) override { return {}; }
    Result<void> recordSamples(const std::vector<ServerSample>&) override { return {}; }
    Result<void> recordActions(const std::vector<ActionRecord>&) override { return {}; }
    Result<std::int64_t> prune(Seconds, std::int64_t) override { return std::int64_t{0}; }
    Result<void> deletePlayer(PlayerId id) override
    {
        const auto gone =
            std::remove_if(players.begin(), players.end(), [id](const PlayerProfile& p) { return p.player.id == id; });
        if (gone == players.end())
            return Result<void>::failure("no such player");
        players.erase(gone, players.end());
        deleted.push_back(id);
        return {};
    }
    Result<std::vector<PlayerSummary>> search(const Query& query, std::size_t limit) override
    {
        ++searches;
        std::vector<PlayerSummary> found;
        for (const PlayerProfile& p : players) {
            bool match = false;
            for (const NameUse& name : p.names)
                match = match || playerMatches(query, p.player.guid, name.name, {});
            for (const AddressUse& address : p.addresses)
                match = match || playerMatches(query, p.player.guid, {}, address.ip);
            if (match && found.size() < limit)
                found.push_back(p.player);
        }
        return found;
    }
    Result<PlayerProfile> profile(PlayerId id) override
    {
        for (const PlayerProfile& p : players) {
            if (p.player.id == id)
                return p;
        }
        return Result<PlayerProfile>::failure("no such player");
    }
    Result<std::vector<ServerSample>> samples(const std::string&, Seconds) override
    {
        return std::vector<ServerSample>{};
    }
};

constexpr Seconds kDay = 86400;
constexpr Seconds kT0 = 1'790'000'000;

// Three players: one renamed under his GUID who was kicked, one keyless, one from another network.
std::vector<PlayerProfile> fixturePlayers()
{
    PlayerProfile fox;
    fox.player = {1, "1234567", "^1Fox^7Two", "81.2.69.160", "10.0.0.1:28960", kT0 + 3 * kDay};
    fox.names = {{"^1Fox^7Two", kT0 + kDay, kT0 + 3 * kDay, 40}, {"OldFox", kT0, kT0 + kDay, 12}};
    fox.addresses = {{"81.2.69.160", "DE", "dsl.example.net", kT0, kT0 + 3 * kDay, 50},
                     {"81.2.70.5", "", "", kT0, kT0 + kDay / 2, 2}};
    fox.sessions = {{"10.0.0.1:28960", kT0 + 3 * kDay - 600, kT0 + 3 * kDay, true},
                    {"10.0.0.2:28960", kT0 + kDay, kT0 + kDay + 3600, false},
                    {"10.0.0.1:28960", kT0, kT0 + 1800, false}};
    fox.actions = {{"2026-09-22T20:00:00+02:00",
                    "10.0.0.1:28960",
                    "Test",
                    "^1Fox^7Two",
                    "1234567",
                    {"tell 3 ^9Kor^4vix: ^1no spawn killing", "clientkick 3"}}};
    PlayerProfile keyless;
    keyless.player = {2, "", "Wolf", "81.2.99.1", "10.0.0.2:28960", kT0 + kDay};
    keyless.names = {{"Wolf", kT0, kT0 + kDay, 5}};
    keyless.addresses = {{"81.2.99.1", "AT", "", kT0, kT0 + kDay, 5}};
    keyless.sessions = {{"10.0.0.2:28960", kT0, kT0 + kDay, false}};
    PlayerProfile other;
    other.player = {3, "7654321", "Foxtrot", "192.0.2.44", "10.0.0.1:28960", kT0 + 2 * kDay};
    other.names = {{"Foxtrot", kT0, kT0 + 2 * kDay, 9}};
    other.addresses = {{"192.0.2.44", "", "", kT0, kT0 + 2 * kDay, 9}};
    other.sessions = {{"10.0.0.1:28960", kT0 + 2 * kDay - 60, kT0 + 2 * kDay, false}};
    return {fox, keyless, other};
}

QStringList column(const QAbstractItemModel& model, int column)
{
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row)
        cells << model.index(row, column).data().toString();
    return cells;
}

MergedPlayer livePlayer(int slot, std::string name, std::string guid, std::string ip)
{
    MergedPlayer p;
    p.num = slot;
    p.hasSlot = true;
    p.name = std::move(name);
    p.guid = std::move(guid);
    p.ip = std::move(ip);
    return p;
}

} // namespace

class PlayerHistoryWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void searchKindsFillTheResults_data();
    void searchKindsFillTheResults();
    void enterSearchesAndArrowsChooseThePlayer();
    void choosingShowsNamesAddressesSessionsAndActions();
    void copyAsTextHoldsTheWholeProfile();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void aWindowWithoutStoreSaysSo();
    void theSqliteStoreFindsAnOldName();
    void openedFromEveryPlace_data();
    void openedFromEveryPlace();
    void findNowDoubleClickSelectsServerAndPlayer();
    void aLanguageReachesTheWindow();

private:
    PlayerHistoryWindow& makeWindow(PlayerHistory* store);
    // The program with two polled servers and their players, the fake store as its history.
    void startProgram();
    template <typename T>
    T* control(QWidget& window, const char* name) const
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    FlagTable m_flags;
    FakeHistory* m_store = nullptr;
    std::unique_ptr<FakeHistory> m_ownStore;
    std::unique_ptr<PlayerHistoryWindow> m_window;
    std::vector<LiveServer> m_live;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<ProgramWindows> m_windows;
};

void PlayerHistoryWindowTest::initTestCase()
{
    MessageBox::setTestMode(true);
    quietenPlatformMessages();
}

void PlayerHistoryWindowTest::init()
{
    MessageBox::clearShown();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(u"config"_s).toLocal8Bit());
    qputenv("WINEPREFIX", m_dir->filePath(u"wine"_s).toLocal8Bit());
    // One flag, so that an address with a country shows a picture and one without shows none.
    QVERIFY(QDir().mkpath(m_dir->filePath(u"flags"_s)));
    QImage flag(16, 11, QImage::Format_RGB32);
    flag.fill(Qt::red);
    QVERIFY(flag.save(m_dir->filePath(u"flags/de.bmp"_s)));
    m_flags.load(m_dir->filePath(u"flags"_s).toStdString());
    QCOMPARE(m_flags.size(), std::size_t(1));
    m_ownStore = std::make_unique<FakeHistory>();
    m_ownStore->players = fixturePlayers();
    m_store = m_ownStore.get();
}

void PlayerHistoryWindowTest::cleanup()
{
    m_windows.reset();
    m_services.reset();
    m_window.reset();
    m_ownStore.reset();
    m_live.clear();
    m_dir.reset();
}

PlayerHistoryWindow& PlayerHistoryWindowTest::makeWindow(PlayerHistory* store)
{
    m_window = std::make_unique<PlayerHistoryWindow>(store, m_flags, [this] { return m_live; });
    for (HistoryRowsModel* model : {&m_window->resultsModel(), &m_window->namesModel(), &m_window->addressesModel(),
                                    &m_window->actionsModel(), &m_window->liveModel()})
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, m_window.get());
    m_window->show();
    return *m_window;
}

void PlayerHistoryWindowTest::searchKindsFillTheResults_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("guids");

    QTest::newRow("name fragment, colour codes and case ignored")
        << u"^3fOX"_s << QStringList{u"1234567"_s, u"7654321"_s};
    QTest::newRow("an old name") << u"oldfox"_s << QStringList{u"1234567"_s};
    QTest::newRow("guid") << u"7654321"_s << QStringList{u"7654321"_s};
    QTest::newRow("whole address, also an old one") << u"81.2.70.5"_s << QStringList{u"1234567"_s};
    QTest::newRow("address prefix") << u"81.2."_s << QStringList{u"1234567"_s, u""_s};
    QTest::newRow("address block") << u"81.2.96.0/20"_s << QStringList{u""_s};
    QTest::newRow("nobody") << u"zebra"_s << QStringList{};
    QTest::newRow("blank") << u"   "_s << QStringList{};
}

void PlayerHistoryWindowTest::searchKindsFillTheResults()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, guids);
    PlayerHistoryWindow& window = makeWindow(m_store);
    window.searchFor(typed);
    QCOMPARE(column(window.resultsModel(), 1), guids);
    // A blank field asks the store nothing.
    QCOMPARE(m_store->searches, typed.trimmed().isEmpty() ? 0 : 1);
}

void PlayerHistoryWindowTest::enterSearchesAndArrowsChooseThePlayer()
{
    PlayerHistoryWindow& window = makeWindow(m_store);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* edit = control<QLineEdit>(window, "historySearchEdit");
    auto* results = control<QTableView>(window, "historyResultsGrid");
    QVERIFY(edit && results);
    edit->setFocus();
    QTest::keyClicks(edit, u"fox"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY2(window.isVisible(), "Enter searches instead of closing the window");
    QCOMPARE(window.resultsModel().rowCount(), 2);
    // The first result is chosen at once; the arrow moves to the next.
    QVERIFY(window.shownProfile());
    QCOMPARE(window.shownProfile()->player.id, PlayerId(1));
    QTRY_VERIFY(results->hasFocus());
    QTest::keyClick(results, Qt::Key_Down);
    QVERIFY(window.shownProfile());
    QCOMPARE(window.shownProfile()->player.id, PlayerId(3));
    QCOMPARE(column(window.namesModel(), 0), QStringList{u"Foxtrot"_s});
    QTest::keyClick(results, Qt::Key_Up);
    QCOMPARE(window.shownProfile()->player.id, PlayerId(1));
}

void PlayerHistoryWindowTest::choosingShowsNamesAddressesSessionsAndActions()
{
    PlayerHistoryWindow& window = makeWindow(m_store);
    window.searchFor(u"1234567"_s);
    window.showPlayerAt(0);
    QCOMPARE(column(window.namesModel(), 0), (QStringList{u"FoxTwo"_s, u"OldFox"_s}));
    QCOMPARE(column(window.namesModel(), 3), (QStringList{u"40"_s, u"12"_s}));
    QCOMPARE(column(window.addressesModel(), 0), (QStringList{u"81.2.69.160"_s, u"81.2.70.5"_s}));
    QCOMPARE(column(window.addressesModel(), 2), (QStringList{u"dsl.example.net"_s, QString()}));
    // The flag of a known country; nothing where the country is unknown.
    const QVariant flag = window.addressesModel().index(0, 0).data(Qt::DecorationRole);
    QVERIFY(flag.canConvert<QPixmap>() && !flag.value<QPixmap>().isNull());
    QVERIFY(!window.addressesModel().index(1, 0).data(Qt::DecorationRole).isValid());
    QCOMPARE(column(window.actionsModel(), 1), QStringList{u"10.0.0.1:28960"_s});
    QVERIFY(column(window.actionsModel(), 3).first().contains(u"clientkick 3"_s));

    // One time line row per server, the last played on first; bars in time order left to right.
    SessionTimeline& line = window.timeline();
    QCOMPARE(line.servers(), (std::vector<std::string>{"10.0.0.1:28960", "10.0.0.2:28960"}));
    line.resize(600, line.sizeHint().height());
    const QRect newest = line.barOf(0), middle = line.barOf(1), oldest = line.barOf(2);
    QCOMPARE(newest.top(), oldest.top());
    QVERIFY(middle.top() > newest.top());
    QVERIFY(oldest.left() < middle.left());
    QVERIFY(middle.right() < newest.left());
    QVERIFY(newest.right() <= line.width());
    QVERIFY(oldest.width() > 0 && newest.width() > 0);

    // Choosing nothing clears the player.
    window.showPlayerAt(-1);
    QVERIFY(!window.shownProfile());
    QCOMPARE(window.namesModel().rowCount(), 0);
    QVERIFY(line.servers().empty());
    QVERIFY(!control<QPushButton>(window, "copyProfileButton")->isEnabled());
    QVERIFY(!control<QPushButton>(window, "deletePlayerHistoryButton")->isEnabled());
}

void PlayerHistoryWindowTest::copyAsTextHoldsTheWholeProfile()
{
    PlayerHistoryWindow& window = makeWindow(m_store);
    QApplication::clipboard()->setText(u"before"_s);
    window.searchFor(u"oldfox"_s);
    QTest::mouseClick(control<QPushButton>(window, "copyProfileButton"), Qt::LeftButton);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, window.profileText());
    for (const QString& part : {u"FoxTwo"_s, u"OldFox"_s, u"1234567"_s, u"81.2.69.160"_s, u"81.2.70.5"_s,
                                u"dsl.example.net"_s, u"10.0.0.2:28960"_s, u"clientkick 3"_s})
        QVERIFY2(copied.contains(part), qPrintable(part));
    QVERIFY2(!copied.contains(u"Wolf"_s), "only the chosen player");
}

void PlayerHistoryWindowTest::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void PlayerHistoryWindowTest::deleteAsksFirst()
{
    QFETCH(bool, agree);
    PlayerHistoryWindow& window = makeWindow(m_store);
    window.searchFor(u"wolf"_s);
    QCOMPARE(window.shownProfile()->player.id, PlayerId(2));
    MessageBox::setNextAnswer(agree ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(control<QPushButton>(window, "deletePlayerHistoryButton"), Qt::LeftButton);
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown().first().contains(u"Wolf"_s));
    QCOMPARE(m_store->deleted, agree ? std::vector<PlayerId>{2} : std::vector<PlayerId>{});
    QCOMPARE(m_store->players.size(), agree ? std::size_t(2) : std::size_t(3));
    // After deleting, the list is asked again and no longer has him.
    QCOMPARE(window.resultsModel().rowCount(), agree ? 0 : 1);
    QCOMPARE(window.shownProfile().has_value(), !agree);
}

void PlayerHistoryWindowTest::aWindowWithoutStoreSaysSo()
{
    PlayerHistoryWindow& window = makeWindow(nullptr);
    window.searchFor(u"fox"_s);
    QCOMPARE(window.resultsModel().rowCount(), 0);
    QVERIFY(!control<QLabel>(window, "historyStatusLabel")->text().isEmpty());
    // Online players are found all the same.
    m_live = {{"10.0.0.1:28960", "Test", {livePlayer(4, "^2Fox", "1234567", "81.2.69.160")}}};
    window.findOnlineNow();
    QCOMPARE(column(window.liveModel(), 1), QStringList{u"Fox"_s});
}

void PlayerHistoryWindowTest::theSqliteStoreFindsAnOldName()
{
    auto opened = openSqliteHistory(m_dir->filePath(u"history.sqlite"_s).toStdString());
    QVERIFY2(opened, opened.error().c_str());
    std::unique_ptr<PlayerHistory> store = std::move(opened).value();
    const std::string server = "10.0.0.1:28960";
    const Sighting before{"1234567", "OldFox", "81.2.69.160", "DE", "dsl.example.net"};
    Sighting after = before;
    after.name = "^1New^7Fox";
    QVERIFY(store->recordPlayers({{kT0, server, {before}}, {kT0 + 120, server, {after}}}));
    QVERIFY(store->recordPlayers({{kT0 + 240, server, {}}}));
    const ActionRecord kick{"2026-09-22T20:00:00+02:00", server, "Test", "^1New^7Fox", "1234567", {"clientkick 3"}};
    QVERIFY(store->recordActions({kick}));

    PlayerHistoryWindow& window = makeWindow(store.get());
    window.searchFor(u"oldfox"_s);
    QCOMPARE(window.resultsModel().rowCount(), 1);
    QCOMPARE(column(window.resultsModel(), 1), QStringList{u"1234567"_s});
    QVERIFY(window.shownProfile());
    QStringList names = column(window.namesModel(), 0);
    names.sort();
    QCOMPARE(names, (QStringList{u"NewFox"_s, u"OldFox"_s}));
    QCOMPARE(column(window.addressesModel(), 0), QStringList{u"81.2.69.160"_s});
    QCOMPARE(column(window.actionsModel(), 3), QStringList{u"clientkick 3"_s});
    QCOMPARE(window.timeline().servers(), std::vector<std::string>{server});
    window.close();
    m_window.reset();
}

void PlayerHistoryWindowTest::startProgram()
{
    const std::filesystem::path dir = m_dir->path().toStdString();
    m_services = std::make_unique<AppServices>(DataFolder(dir, dir));
    m_services->start();
    m_services->settings.fadeIn = false;
    m_services->data.guids.setOrAppend(1234567, "^1Fox^7Two");
    m_services->data.guids.setOrAppend(7654321, "Foxtrot");
    m_services->history = std::move(m_ownStore);
    const auto addServer = [this](std::string ip, std::string name, std::vector<MergedPlayer> players) {
        ServerSettings settings;
        settings.ip = std::move(ip);
        settings.port = 28960;
        settings.name = std::move(name);
        auto server = std::make_shared<Server>(settings);
        server->update([&players](ServerState& s) {
            s.status.online = true;
            for (MergedPlayer& p : players)
                s.status.players.push_back(std::move(p));
        });
        m_services->data.servers.append(server);
    };
    addServer("10.0.0.1", "^1First", {livePlayer(0, "Someone", "111", "198.51.100.1")});
    addServer("10.0.0.2", "Second",
              {livePlayer(1, "Anyone", "222", "198.51.100.2"), livePlayer(2, "NoKey", "", "198.51.100.3"),
               livePlayer(6, "^1Fox^7Two", "1234567", "81.2.69.160")});
    m_services->serversChanged();
    m_windows = std::make_unique<ProgramWindows>(*m_services);
    MainWindow& main = m_windows->mainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    findDesigned<QTabWidget>(main, u"PageControl1"_s)->setCurrentIndex(0);
    // Shown three seconds after start-up in the program; the tests need it at once.
    main.playergrid()->show();
}

void PlayerHistoryWindowTest::openedFromEveryPlace_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("row"); // of the player grid or the GUID grid
    QTest::addColumn<QString>("prefilled");

    QTest::newRow("file menu") << u"menu"_s << -1 << QString();
    QTest::newRow("player with guid") << u"player"_s << 2 << u"1234567"_s;
    QTest::newRow("player without guid") << u"player"_s << 1 << u"NoKey"_s;
    QTest::newRow("guid database grid") << u"guids"_s << 1 << u"7654321"_s;
    QTest::newRow("guid database search result") << u"guidsearch"_s << 0 << u"7654321"_s;
}

void PlayerHistoryWindowTest::openedFromEveryPlace()
{
    QFETCH(QString, place);
    QFETCH(int, row);
    QFETCH(QString, prefilled);
    startProgram();
    if (QTest::currentTestFailed())
        return;
    MainWindow& main = m_windows->mainWindow();
    PlayerHistoryWindow& window = m_windows->playerHistoryWindow();
    QVERIFY(!window.isVisible());
    if (place == u"menu"_s) {
        auto* item = main.findChild<QAction*>(u"playerHistoryAction"_s);
        QVERIFY(item);
        QVERIFY(main.findChild<QMenu*>(u"fileMenu"_s)->actions().contains(item));
        QVERIFY(!item->text().isEmpty());
        item->trigger();
    } else if (place == u"player"_s) {
        main.selectServer(1);
        PlayerListPage& players = main.playerList();
        QCOMPARE(players.model()->rowCount(), 3);
        QTableView* grid = players.grid();
        grid->show();
        grid->resize(700, 300);
        // The context menu from the keyboard acts on the current row.
        grid->setCurrentIndex(players.model()->index(row, 0));
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), grid->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(grid, &menuKey);
        QTRY_VERIFY(players.contextMenu()->isVisible());
        auto* item = players.contextMenu()->findChild<QAction*>(u"playerHistoryOfPlayerAction"_s);
        QVERIFY(item && item->isEnabled());
        players.contextMenu()->close();
        item->trigger();
    } else {
        main.findChild<QAction*>(u"guidDatabaseAction"_s)->trigger();
        GuidDatabaseWindow& guids = m_windows->guidDatabaseWindow();
        QTRY_VERIFY(guids.isVisible());
        auto* grid = guids.findChild<QTableView*>(u"guidgrid"_s);
        if (place == u"guids"_s) {
            grid->setCurrentIndex(grid->model()->index(row, 0));
            QCOMPARE(grid->model()->index(row, 0).data().toString(), prefilled);
        } else {
            // A found record counts before the grid's current row.
            grid->setCurrentIndex(grid->model()->index(0, 0));
            guids.findChild<QLineEdit*>(u"searchEdit"_s)->setText(u"foxtrot"_s);
            guids.search();
            auto* results = guids.findChild<QListView*>(u"resultsList"_s);
            QCOMPARE(results->model()->rowCount(), 1);
            results->setCurrentIndex(results->model()->index(row, 0));
        }
        QTest::mouseClick(guids.findChild<QPushButton*>(u"playerHistoryButton"_s), Qt::LeftButton);
    }
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(control<QLineEdit>(window, "historySearchEdit")->text(), prefilled);
    if (!prefilled.isEmpty() && prefilled != u"NoKey"_s)
        QCOMPARE(column(window.resultsModel(), 1), QStringList{prefilled});
}

void PlayerHistoryWindowTest::findNowDoubleClickSelectsServerAndPlayer()
{
    startProgram();
    if (QTest::currentTestFailed())
        return;
    MainWindow& main = m_windows->mainWindow();
    main.selectServer(0);
    PlayerHistoryWindow& window = m_windows->playerHistoryWindow();
    m_windows->openPlayerHistory(u"81.2.69."_s);
    QTRY_VERIFY(window.isVisible());
    QTest::mouseClick(control<QPushButton>(window, "findOnlineNowButton"), Qt::LeftButton);
    QCOMPARE(column(window.liveModel(), 0), QStringList{u"Second"_s});
    QCOMPARE(column(window.liveModel(), 1), QStringList{u"FoxTwo"_s});
    QCOMPARE(column(window.liveModel(), 4), QStringList{u"6"_s});

    auto* live = control<QTableView>(window, "onlinePlayersGrid");
    live->resize(500, 200);
    const QRect cell = live->visualRect(window.liveModel().index(0, 1));
    QVERIFY(cell.isValid());
    QSignalSpy chosen(&window, &PlayerHistoryWindow::livePlayerChosen);
    // As the desktop delivers a double click: the first click, then the double click event.
    QTest::mouseClick(live->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(live->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(main.selectedIndex(), 1);
    PlayerListPage& players = main.playerList();
    QCOMPARE(players.hoverPlayer(), 2);
    QCOMPARE(players.grid()->currentIndex().row(), 2);
    QCOMPARE(players.model()->players()[2].guid, std::string("1234567"));
}

void PlayerHistoryWindowTest::aLanguageReachesTheWindow()
{
    for (const QString& file : {u"Deutsch.ml"_s, u"English.ml"_s})
        QVERIFY(QFile::copy(QStringLiteral(KORVIX2_SOURCE_DATA_DIR "/") + file, m_dir->filePath(file)));
    startProgram();
    if (QTest::currentTestFailed())
        return;
    PlayerHistoryWindow& window = m_windows->playerHistoryWindow();
    m_windows->language().apply(u"Deutsch.ml"_s);
    QCOMPARE(window.windowTitle(), u"Spielerhistorie"_s);
    const QString germanTitle = window.windowTitle();
    const QString germanHeading = window.resultsModel().headerData(4, Qt::Horizontal, Qt::DisplayRole).toString();
    m_windows->language().apply(u"English.ml"_s);
    QCOMPARE(window.windowTitle(), u"Player history"_s);
    QVERIFY(window.windowTitle() != germanTitle);
    QCOMPARE(control<QPushButton>(window, "copyProfileButton")->text(), u"Copy as &text"_s);
    QCOMPARE(window.resultsModel().headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), u"Last seen"_s);
    QVERIFY(germanHeading != u"Last seen"_s);
    QCOMPARE(m_windows->mainWindow().findChild<QAction*>(u"playerHistoryAction"_s)->text(), u"Player &history"_s);
}

QTEST_MAIN(PlayerHistoryWindowTest)
#include "PlayerHistoryWindowTest.moc"
