// Korvix2 owns its data folder while it runs: korvix2-cli's writing commands are applied by the
// running program (the window shows them at once, the files keep them after the end), and a second
// Korvix2 brings the first to the front instead of writing over its files.
#include "app/FolderRequestServer.h"
#include "app/ProgramRun.h"
#include "app/ProgramWindows.h"
#include "core/ServerList.h"
#include "identity/GuidDatabase.h"
#include "ui/launcher/JoinDialog.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/MessageBox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both streams stay raw bytes, because the tests parse the output as JSON and search the error
// text for words and for the password.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Scans the records in order and returns the first match. A missing GUID gives nullopt rather than
// an empty string, so a comparison can tell "no record" from "record without a name".
std::optional<std::string> nameOf(const korvix::GuidDatabase& guids, std::int32_t guid)
{
    for (const auto& record : guids.records()) {
        if (record.guid == guid)
            return record.name;
    }
    return std::nullopt;
}

} // namespace

class FolderOwnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cliChangesAreAppliedByTheProgram();
    void concurrentCliWritesAllLand();
    void joinHistoriesGoToTheProgram();
    void aSecondKorvix2BringsTheFirstToTheFront();
    void findAnswersFromTheProgramsTables();
    void theFilesKeepTheChangesAfterTheEnd();

private:
    // The command line runs beside the program's event loop, which must go on to answer it.
    std::unique_ptr<QProcess> startCli(const QStringList& arguments);
    CliRun finished(QProcess& process);
    CliRun runCli(const QStringList& arguments);
    // Counts what the grid in the window shows, while rowAddress() reads the server list behind
    // it. Using both checks that the window and the data agree.
    int rows() const { return m_run->mainWindow().servergrid()->model()->rowCount(); }
    QString rowAddress(int row) const;

    // Members are destroyed in reverse order, so the folder outlasts the program that keeps its
    // files there.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data;
    std::unique_ptr<korvix::ProgramRun> m_run;
};

void FolderOwnerTest::initTestCase()
{
    korvix::MessageBox::setTestMode(true);
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before the program is built. The processes started later inherit it too, so they use the
    // same temporary configuration.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    m_data = m_dir->path() + u"/data"_s;
    const korvix::DataFolder folder(m_data.toStdString(), KORVIX2_SOURCE_DATA_DIR);
    QVERIFY(folder.ensureExists());
    m_run = std::make_unique<korvix::ProgramRun>(folder);
    m_run->start();
    // The socket is expected as soon as start() returns, which is why the following tests launch
    // the command line without waiting for anything.
    QVERIFY(QFile::exists(m_data + u"/korvix2.socket"_s));
}

// Only launches the process. The caller owns it and must pass it to finished() before reading its
// results, which lets several runs overlap.
std::unique_ptr<QProcess> FolderOwnerTest::startCli(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(KORVIX2_CLI), QStringList{u"--data-dir"_s, m_data} + arguments);
    return process;
}

// Waits by polling while events are processed. A blocking wait would stop the event loop of the
// program in this same process, and the command line would get no answer to its request.
CliRun FolderOwnerTest::finished(QProcess& process)
{
    const auto done = [&process] { return process.state() == QProcess::NotRunning; };
    // On failure the macro executes a plain return, which a function returning CliRun does not
    // allow, so it sits in a lambda of its own. After a timeout the failure is recorded and the
    // code goes on to the return below.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done(), 30000); }();
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

CliRun FolderOwnerTest::runCli(const QStringList& arguments)
{
    auto process = startCli(arguments);
    return finished(*process);
}

// Gives an empty string when the list has no server at that row, so a wrong row shows up as a
// failed comparison instead of a null access.
QString FolderOwnerTest::rowAddress(int row) const
{
    const auto server = m_run->services().data.servers.get(row);
    return server ? QString::fromStdString(server->settings().ip + ':' + std::to_string(server->settings().port))
                  : QString();
}

void FolderOwnerTest::cliChangesAreAppliedByTheProgram()
{
    const CliRun added = runCli({u"servers"_s, u"add"_s, u"Clan server 127.0.0.1:28960"_s, u"--no-lookup"_s});
    QCOMPARE(added.exitCode, 0);
    // The answer came after the program had applied it: the row is there without waiting.
    QCOMPARE(rows(), 1);
    QCOMPARE(rowAddress(0), u"127.0.0.1:28960"_s);
    QCOMPARE(QJsonDocument::fromJson(added.out).object().value(u"address"_s).toString(), u"127.0.0.1:28960"_s);

    const QString passwordFile = m_dir->path() + u"/rcon.txt"_s;
    {
        // The inner block closes the file at its end, so the text is on disk before the command
        // line reads it.
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("s3cret-rcon\n");
    }
    const CliRun withPassword =
        runCli({u"servers"_s, u"add"_s, u"127.0.0.1:28961"_s, u"--no-lookup"_s, u"--password-file"_s, passwordFile});
    QCOMPARE(withPassword.exitCode, 0);
    QCOMPARE(rows(), 2);
    QVERIFY(QJsonDocument::fromJson(withPassword.out).object().value(u"rcon"_s).toBool());
    QVERIFY(!withPassword.out.contains("s3cret") && !withPassword.err.contains("s3cret"));
    // New servers go to the top: 28961 was added second and yet its password is at row 0. The line
    // break at the end of the password file is not part of the stored password.
    QCOMPARE(m_run->services().data.servers.at(0)->settings().rconPassword, std::string("s3cret-rcon"));

    // Refusals come back with the program's words and exit code, and change nothing.
    const CliRun noAddress = runCli({u"servers"_s, u"add"_s, u"no address here"_s});
    QCOMPARE(noAddress.exitCode, 1);
    QVERIFY2(noAddress.err.contains("no IP:Port"), noAddress.err.constData());
    const CliRun noRow = runCli({u"servers"_s, u"remove"_s, u"7"_s});
    QCOMPARE(noRow.exitCode, 1);
    QVERIFY2(noRow.err.contains("the list has 2"), noRow.err.constData());
    QCOMPARE(rows(), 2);
    // An index far outside the list is no row, however it would be cut to a smaller number.
    korvix::FolderRequest farOff = korvix::FolderRequest::named("servers-remove");
    // This is minus 2 to the power of 32, whose lower 32 bits are all zero. Cut to an int it would
    // become 0, a valid row, and the first server would be removed.
    farOff.index = -4294967296LL;
    QCOMPARE(m_run->folderRequests().apply(farOff).exitCode, 1);
    QCOMPARE(rows(), 2);

    // The program says which server went, by index or by address, and notes an address listed twice.
    const CliRun removed = runCli({u"servers"_s, u"remove"_s, u"0"_s});
    QCOMPARE(removed.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(removed.out).object().value(u"address"_s).toString(), u"127.0.0.1:28961"_s);
    QCOMPARE(rows(), 1);
    QCOMPARE(rowAddress(0), u"127.0.0.1:28960"_s);
    // A duplicate is a note and not a refusal: the exit code is 0 and the list grows from 1 to 2.
    const CliRun twice = runCli({u"servers"_s, u"add"_s, u"127.0.0.1:28960"_s, u"--no-lookup"_s});
    QCOMPARE(twice.exitCode, 0);
    QVERIFY2(twice.err.contains("listed already"), twice.err.constData());
    QCOMPARE(rows(), 2);
    // Two rows have this address now. One call removes just the first of them, index 0, and leaves
    // the other.
    const CliRun byAddress = runCli({u"servers"_s, u"remove"_s, u"127.0.0.1:28960"_s});
    QCOMPARE(byAddress.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(byAddress.out).object().value(u"index"_s).toInt(), 0);
    QCOMPARE(rows(), 1);
    QCOMPARE(runCli({u"servers"_s, u"remove"_s, u"127.0.0.1:29999"_s}).exitCode, 1);

    const QString exchange = m_dir->path() + u"/list.gid"_s;
    {
        QFile file(exchange);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The escape ends before the r, which is no hex digit, so the file holds the single
        // Latin-1 byte FC. The stored name must keep that byte unchanged.
        file.write("123456 J\xFCrgen\r\n654321 Moreau\r\n");
    }
    const CliRun imported = runCli({u"guids"_s, u"import"_s, exchange});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(imported.out).object().value(u"imported"_s).toInt(), 2);
    QCOMPARE(nameOf(m_run->services().data.guids, 123456), std::optional<std::string>("J\xFCrgen"));
}

// Starts six processes before waiting for the first, so their requests can overlap. A lost update
// would show as a missing row.
void FolderOwnerTest::concurrentCliWritesAllLand()
{
    const int before = rows();
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(startCli({u"servers"_s, u"add"_s, u"127.0.0.1:%1"_s.arg(27000 + i), u"--no-lookup"_s}));
    // While the loop waits for one run, the event loop serves the others as well, so the order of
    // waiting does not matter.
    for (auto& run : runs)
        QCOMPARE(finished(*run).exitCode, 0);
    QCOMPARE(rows(), before + 6);
    QStringList addresses;
    // New rows are put at the top, so rows 0 to 5 are the six new ones. Which process came first
    // is open, hence the search without regard to order.
    for (int row = 0; row < 6; ++row)
        addresses << rowAddress(row);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(addresses.contains(u"127.0.0.1:%1"_s.arg(27000 + i)), qPrintable(addresses.join(u' ')));
}

void FolderOwnerTest::joinHistoriesGoToTheProgram()
{
    korvix::FolderRequest request = korvix::FolderRequest::named("join-history");
    request.name = "^1Moreau";
    request.secret = "joinpw";
    // Applied directly to the request handler, without a process or socket in between.
    const korvix::FolderAnswer answer = m_run->folderRequests().apply(request);
    QCOMPARE(answer.exitCode, 0);
    const auto& history = m_run->windows().joinDialog().history();
    QCOMPARE(history.names().back(), std::string("^1Moreau"));
    QCOMPARE(history.passwords().back(), std::string("joinpw"));
    // Saved at once, and never in the clear.
    QFile passes(m_data + u"/passes.txt"_s);
    QVERIFY(passes.open(QIODevice::ReadOnly));
    QVERIFY(!passes.readAll().contains("joinpw"));

    // An unknown request gives 2, apart from the 1 that a refused but known request gives.
    const korvix::FolderAnswer unknown = m_run->folderRequests().apply(korvix::FolderRequest::named("format-disk"));
    QCOMPARE(unknown.exitCode, 2);
}

void FolderOwnerTest::aSecondKorvix2BringsTheFirstToTheFront()
{
    korvix::MainWindow& window = m_run->mainWindow();
    window.hide(); // as in the notification area
    // Read before the second program starts. A file that cannot be opened gives empty bytes here,
    // and the QVERIFY on opening it below then fails.
    const QByteArray serversBefore = [this] {
        QFile file(m_data + u"/servers.cfg"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QProcess second;
    // Starts from a copy of this process's environment, so the temporary configuration folder set
    // in initTestCase() carries over.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"KORVIX2_NO_MODAL"_s, u"1"_s);
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(KORVIX2_PROGRAM), {u"--data-dir"_s, m_data});
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(window.isVisible());
    QFile file(m_data + u"/servers.cfg"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), serversBefore);
}

void FolderOwnerTest::findAnswersFromTheProgramsTables()
{
    // No server of the list answers a query: only the program's own table can hold this player.
    korvix::AppServices& services = m_run->services();
    QVERIFY(services.data.servers.count() > 0);
    services.engine->setPaused(true);
    const auto server = services.data.servers.at(0);
    server->update([](korvix::ServerState& s) {
        korvix::MergedPlayer player;
        player.num = 4;
        player.hasSlot = true;
        player.name = "^1Fox";
        player.guid = "123456";
        player.ip = "81.2.69.160";
        s.status.players.push_back(player);
    });
    const CliRun found = runCli({u"find"_s, u"81.2.69."_s});
    const CliRun none = runCli({u"find"_s, u"zebra"_s});
    server->update([](korvix::ServerState& s) { s.status.players.clear(); });
    services.engine->setPaused(false);

    QCOMPARE(found.exitCode, 0);
    const QJsonArray matches = QJsonDocument::fromJson(found.out).array();
    QCOMPARE(matches.size(), 1);
    const QJsonObject match = matches.at(0).toObject();
    QCOMPARE(match.value(u"server"_s).toString(), rowAddress(0));
    QCOMPARE(match.value(u"name"_s).toString(), u"^1Fox"_s);
    QCOMPARE(match.value(u"guid"_s).toInt(), 123456);
    QCOMPARE(match.value(u"slot"_s).toInt(), 4);
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(QJsonDocument::fromJson(none.out).array().size(), 0);
}

void FolderOwnerTest::theFilesKeepTheChangesAfterTheEnd()
{
    const int shown = rows();
    m_run->mainWindow().close();
    m_run->finish();
    // No more commands once the program saves at its end.
    QVERIFY(!QFile::exists(m_data + u"/korvix2.socket"_s));
    // The run object is gone before anything is loaded, so the lists below can hold nothing but
    // what the files contain.
    m_run.reset();

    korvix::ServerList servers;
    QVERIFY(servers.load(QString(m_data + u"/servers.cfg"_s).toStdString()).ok());
    QCOMPARE(static_cast<int>(servers.count()), shown);
    korvix::GuidDatabase guids;
    QVERIFY(guids.load(QString(m_data + u"/guids.dat"_s).toStdString()).ok());
    // This record came with the import in the first test, so it has lasted from the command line
    // through the running program to the file.
    QCOMPARE(nameOf(guids, 654321), std::optional<std::string>("Moreau"));

    // Without a program the command line writes itself, under the folder's lock.
    QCOMPARE(runCli({u"servers"_s, u"remove"_s, u"0"_s}).exitCode, 0);
    // A fresh list, because the one above still holds the state before the removal. With 1 server
    // from the first test and 6 from the second, the count falls from 7 to 6.
    korvix::ServerList after;
    QVERIFY(after.load(QString(m_data + u"/servers.cfg"_s).toStdString()).ok());
    QCOMPARE(static_cast<int>(after.count()), shown - 1);
}

QTEST_MAIN(FolderOwnerTest)
#include "FolderOwnerTest.moc"
