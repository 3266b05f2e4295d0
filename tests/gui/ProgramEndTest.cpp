// The program always ends: SIGTERM while a start-up message box is open runs the close sequence and
// ends Korvix2, instead of leaving it running with no window.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

class ProgramEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalDuringAStartUpMessageEndsTheProgram_data();
    void signalDuringAStartUpMessageEndsTheProgram();
    void aSaveThatFailsAtTheEndIsTold();
};

void ProgramEndTest::signalDuringAStartUpMessageEndsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void ProgramEndTest::signalDuringAStartUpMessageEndsTheProgram()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString data = dir.path() + u"/data"_s;
    QVERIFY(QDir().mkpath(data));
    // A damaged config.cfg: the program tells the user at start, in a box that waits for "OK".
    {
        QFile config(data + u"/config.cfg"_s);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[Options]\x01\x02\r\n");
    }
    const QString trace = dir.path() + u"/trace.txt"_s;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, dir.path() + u"/config"_s);
    environment.remove(u"KORVIX2_NO_MODAL"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVIX2_PROGRAM), {u"--data-dir"_s, data, u"--trace"_s, trace});
    QVERIFY(program.waitForStarted());

    const auto boxOpen = [&trace] {
        QFile file(trace);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("MessageBox ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(boxOpen(), 20000);
    QVERIFY(!QFile::exists(data + u"/objectpos.cfg"_s));
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY2(program.waitForFinished(5000), "the program went on running");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The close sequence ran: the window layout was saved on the way out.
    QVERIFY(QFile::exists(data + u"/objectpos.cfg"_s));
}

// The data folder vanishes while the program runs (a removed disk, a deleted folder): the end cannot
// save, and says so instead of ending as if all were well.
void ProgramEndTest::aSaveThatFailsAtTheEndIsTold()
{
    QTemporaryDir dir;
    const QString data = dir.path() + u"/data"_s;
    QVERIFY(QDir().mkpath(data));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, dir.path() + u"/config"_s);
    environment.insert(u"KORVIX2_NO_MODAL"_s, u"1"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVIX2_PROGRAM), {u"--data-dir"_s, data});
    QVERIFY(program.waitForStarted());
    // Korvix2 listens on its socket once it has read its files and ends the normal way on a signal.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data + u"/korvix2.socket"_s), 20000);
    // The program may still be writing a file of its start there: the removal is tried until it holds.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(data).removeRecursively(), 10000);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY2(program.waitForFinished(10000), "the program went on running");
    const QString told = QString::fromLocal8Bit(program.readAllStandardError());
    for (const QString& file : {u"servers.cfg"_s, u"config.cfg"_s, u"objectpos.cfg"_s})
        QVERIFY2(told.contains(file), qPrintable(told));
}

QTEST_GUILESS_MAIN(ProgramEndTest)
#include "ProgramEndTest.moc"
