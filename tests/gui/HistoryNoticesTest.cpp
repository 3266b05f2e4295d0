// What the user hears about the player history while the program runs: a damaged file found at start,
// a store that stops accepting writes; neither stops the program or its end.
#include "app/ProgramRun.h"
#include "core/ActionLog.h"
#include "history/SqliteHistory.h"
#include "ui/main/AppServices.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/OwnTexts.h"
#include "QuietPlatform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace korvix;

namespace {

// A store whose disk is full: every write fails.
class FullDiskStore : public history::PlayerHistory
{
public:
    Result<void> recordPlayers(const std::vector<history::ServerPlayers>&) override { return full(); }
    Result<void> recordSamples(const std::vector<history::ServerSample>&) override { return full(); }
    Result<void> recordActions(const std::vector<ActionRecord>&) override { return full(); }
    Result<std::int64_t> prune(history::Seconds, std::int64_t) override
    {
        return Result<std::int64_t>::failure("database or disk is full");
    }
    Result<void> deletePlayer(history::PlayerId) override { return full(); }
    Result<std::vector<history::PlayerSummary>> search(const history::Query&, std::size_t) override { return {{}}; }
    Result<history::PlayerProfile> profile(history::PlayerId) override
    {
        return Result<history::PlayerProfile>::failure("none");
    }
    Result<std::vector<history::ServerSample>> samples(const std::string&, history::Seconds) override { return {{}}; }

private:
    static Result<void> full() { return Result<void>::failure("database or disk is full"); }
};

// The first line of a message of the language table, which the shown text starts with.
QString opening(std::string_view key)
{
    return own::text(key).section(u"%1"_s, 0, 0).section(u'\n', 0, 0);
}

qsizetype shownStartingWith(const QString& start)
{
    const QStringList& shown = MessageBox::shown();
    return std::count_if(shown.begin(), shown.end(), [&](const QString& text) { return text.startsWith(start); });
}

ActionRecord kickRecord(int slot)
{
    return {ActionLog::localTimeNow(),
            "127.0.0.1:28960",
            "Clan",
            "Someone",
            "4711",
            {"clientkick " + std::to_string(slot)}};
}

} // namespace

class HistoryNoticesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aDamagedHistoryIsKeptAsideAndToldOnce();
    void aFullDiskIsToldOnceAndTheProgramGoesOn();
    void aStoreThatCannotBeOpenedIsToldOnce();

private:
    std::filesystem::path data() const { return m_dir->path().toStdString() + "/data"; }
    void startProgram();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramRun> m_run;
};

void HistoryNoticesTest::initTestCase()
{
    MessageBox::setTestMode(true);
    quietenPlatformMessages();
}

void HistoryNoticesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    QVERIFY(std::filesystem::create_directories(data()));
    m_run = std::make_unique<ProgramRun>(DataFolder(data(), KORVIX2_SOURCE_DATA_DIR));
}

void HistoryNoticesTest::cleanup()
{
    if (m_run)
        m_run->finish();
    m_run.reset();
    m_dir.reset();
}

void HistoryNoticesTest::startProgram()
{
    MessageBox::clearShown();
    m_run->start();
}

void HistoryNoticesTest::aDamagedHistoryIsKeptAsideAndToldOnce()
{
    const auto file = data() / std::string(history::kHistoryFileName);
    {
        QFile damaged(QString::fromStdString(file.string()));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, '\x5a'));
    }
    startProgram();
    QTRY_COMPARE_WITH_TIMEOUT(shownStartingWith(opening("msg.history.damaged")), 1, 10000);
    QVERIFY(std::filesystem::exists(data() / (std::string(history::kHistoryFileName) + ".damaged")));
    // Recording goes on in the new store.
    auto& services = m_run->services();
    QVERIFY(services.historyRecorder && services.historyRecorder->recording());
    services.logAction(kickRecord(3));
    QVERIFY(services.historyRecorder->waitForCounts([](const auto& c) { return c.actions == 1; },
                                                    std::chrono::seconds(10)));
}

void HistoryNoticesTest::aFullDiskIsToldOnceAndTheProgramGoesOn()
{
    m_run->services().openHistory = [](const std::filesystem::path&, std::string*) {
        return Result<std::unique_ptr<history::PlayerHistory>>(std::make_unique<FullDiskStore>());
    };
    startProgram();
    auto& services = m_run->services();
    QVERIFY(services.historyRecorder);
    for (int slot = 0; slot < 3; ++slot)
        services.logAction(kickRecord(slot));
    const QString stopped = opening("msg.history.stopped");
    QTRY_COMPARE_WITH_TIMEOUT(shownStartingWith(stopped), 1, 10000);
    QVERIFY(!services.historyRecorder->recording());
    services.logAction(kickRecord(4));
    QVERIFY(services.historyRecorder->counts().failed);
    // The record itself is kept in the log all the same.
    const auto logged = ActionLog(data() / std::string(ActionLog::kFileName)).read();
    QVERIFY(logged && logged->size() == 4);
    QCOMPARE(shownStartingWith(stopped), 1);
    QVERIFY(MessageBox::shown().filter(u"disk is full"_s).size() == 1);
}

void HistoryNoticesTest::aStoreThatCannotBeOpenedIsToldOnce()
{
    m_run->services().openHistory = [](const std::filesystem::path&, std::string*) {
        return Result<std::unique_ptr<history::PlayerHistory>>::failure("unable to open database file");
    };
    startProgram();
    auto& services = m_run->services();
    QVERIFY(services.historyRecorder);
    const QString unavailable = opening("msg.history.unavailable");
    QTRY_COMPARE_WITH_TIMEOUT(shownStartingWith(unavailable), 1, 10000);
    QVERIFY(MessageBox::shown().filter(u"unable to open database file"_s).size() == 1);
    QVERIFY(!services.historyRecorder->recording());
    services.logAction(kickRecord(1));
    QCOMPARE(shownStartingWith(opening("msg.history.stopped")), 0);
}

QTEST_MAIN(HistoryNoticesTest)
#include "HistoryNoticesTest.moc"
