// The window of Korvix2autoupdate: its controls, a run against an update server on loopback in a
// worker thread (the window stays usable), a failure's message, the restart after "autostart", and an
// installation the user cannot write or a package manager keeps.
#include "LoopbackHttpServer.h"
#include "ui/widgets/DesignNames.h"
#include "settings/IniFile.h"
#include "storage/AtomicFile.h"
#include "ui/updater/UpdaterWindow.h"
#include "ui/widgets/MessageBox.h"
#include "updater/Signing.h"
#include "updater/UpdateProcedure.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

class UpdaterWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void runInstallsTheSignedFileWhileTheWindowStaysUsable();
    void aBadSignatureStopsWithAMessageAndKeepsTheVersion();
    void autostartRunsByItselfAndStartsTheProgramAgain();
    void aFolderThatCannotBeWrittenIsLeftAlone();
    void aPackageInstallationIsLeftAlone_data();
    void aPackageInstallationIsLeftAlone();
    void closingIsRefusedWhileARunWorks();
    void aDamagedTrustAnchorRunsNothing();

private:
    // An update server offering version 1 with one file, signed with `signingKey`.
    void offerVersionOne(const std::string& signingKey);
    QStringList logLines(korvix::UpdaterWindow& window) const;
    std::filesystem::path iniPath() const { return korvix::updater::stateFolder(m_program) / "autoupdate.ini"; }
    // Reads the file from disk on each call. A missing file gives "", which equals neither "old"
    // nor "new", so either comparison fails.
    std::string toolText() const { return korvix::files::readAll(m_program / "share/korvix2/tool.txt").value_or(""); }
    int installedVersion() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::filesystem::path m_program;
    std::unique_ptr<korvix::test::LoopbackHttpServer> m_server;
    // The public half goes into the INI as the trusted key. Tests that expect a successful run
    // sign with the secret half.
    korvix::updater::KeyPair m_key;
};

void UpdaterWindowTest::init()
{
    korvix::MessageBox::setTestMode(true);
    // The list is static and the tests check its exact size, so a box left from an earlier test
    // would be counted.
    korvix::MessageBox::clearShown();
    m_dir = std::make_unique<QTemporaryDir>();
    m_program = std::filesystem::path(m_dir->path().toStdString()) / "Korvix2";
    std::filesystem::create_directories(m_program / "share/korvix2");
    // Must come before the writes below, because iniPath() lies in this folder.
    std::filesystem::create_directories(korvix::updater::stateFolder(m_program));
    // The server has to exist before the INI is written, since its base URL goes in there.
    m_server = std::make_unique<korvix::test::LoopbackHttpServer>();
    m_key = korvix::updater::generateKeyPair().value();
    // The installation starts at version 0, so the offered version 1 is newer. If this check
    // fails, Qt Test skips the test slot.
    QVERIFY(korvix::files::writeAtomically(iniPath(), "[Autoupdate]\r\nbaseurl=" + m_server->baseUrl() +
                                                          "\r\naktver=0\r\npubkey=" + m_key.publicKey + "\r\n"));
    QVERIFY(korvix::files::writeAtomically(m_program / "share/korvix2/tool.txt", "old"));
}

void UpdaterWindowTest::cleanup()
{
    m_server.reset();
    // Destroying the QTemporaryDir deletes the whole installation.
    m_dir.reset();
}

void UpdaterWindowTest::offerVersionOne(const std::string& signingKey)
{
    using namespace korvix::updater;
    const std::string jobs = "upd:share/korvix2/tool.txt\r\n";
    m_server->put("/akt.txt", "1\n");
    m_server->put("/ver1.txt", jobs);
    // The signature covers the version number together with the job text, so it has to be made
    // from the same string that is served above.
    m_server->put("/ver1.txt.sig", signJobList(signingKey, 1, jobs).value());
    m_server->put("/dl/share/korvix2/tool.txt", "new");
    // Version, path and content hash are all signed. The hashed "new" has to stay equal to the
    // body served above, or the valid offer would be refused too.
    m_server->put("/dl/share/korvix2/tool.txt.sig",
                  signFile(signingKey, 1, "share/korvix2/tool.txt", Sha256::of("new")).value());
}

QStringList UpdaterWindowTest::logLines(korvix::UpdaterWindow& window) const
{
    // A snapshot of the log at the time of the call. The QTRY macros evaluate their expression
    // again on each poll, so they see lines added later.
    QStringList lines;
    auto* list = korvix::findDesigned<QListWidget>(window, u"log1"_s);
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

int UpdaterWindowTest::installedVersion() const
{
    korvix::IniFile ini;
    ini.load(iniPath());
    // A missing entry reads as -1, which differs from both 0 (nothing installed) and 1 (update
    // done).
    return ini.readInteger("Autoupdate", "aktver", -1);
}

void UpdaterWindowTest::runInstallsTheSignedFileWhileTheWindowStaysUsable()
{
    offerVersionOne(m_key.secretKey);
    // QFAIL returns from the lambda alone, so the test body would go on, but the test still counts
    // as failed.
    korvix::UpdaterWindow window(m_program, false, [] { QFAIL("no restart without autostart"); });
    window.show();
    QCOMPARE(window.windowTitle(), u"rcon Korvix2 Autoupdate"_s);
    auto* update = korvix::findDesigned<QPushButton>(window, u"Button2"_s);
    auto* close = korvix::findDesigned<QPushButton>(window, u"Button1"_s);
    QCOMPARE(update->text(), u"UPDATE"_s);
    QCOMPARE(close->text(), u"Schließen"_s);
    // Comparing the whole list shows that nothing else was logged before the click.
    QCOMPARE(logLines(window), QStringList{u"Init OK"_s});
    QVERIFY(korvix::findDesigned<QTimer>(window, u"Timer1"_s));

    QTest::mouseClick(update, Qt::LeftButton);
    // There is no turn of the event loop since the click, so the run must have been started before
    // mouseClick returned.
    QVERIFY(window.running());
    QVERIFY(!update->isEnabled());
    QVERIFY(!close->isEnabled());
    // The run waits a second before the jobs; the window keeps handling events meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains(u"Starte Update - Updatejobs: 2"_s), 5000);
    // The job line was visible while the run was still going, so log lines reach the window as
    // they happen and not in one batch at the end.
    QVERIFY(window.running());
    // File, version and buttons are checked only once running() has turned false, as the worker
    // may still be changing them before that.
    QTRY_VERIFY_WITH_TIMEOUT(!window.running(), 10000);
    QVERIFY(logLines(window).endsWith(u"Update komplett"_s));
    // The selection follows the log: with n lines the current row is n - 1.
    QCOMPARE(korvix::findDesigned<QListWidget>(window, u"log1"_s)->currentRow(), logLines(window).size() - 1);
    QCOMPARE(toolText(), std::string("new"));
    QCOMPARE(installedVersion(), 1);
    QVERIFY(update->isEnabled());
    QVERIFY(korvix::MessageBox::shown().isEmpty());
    // The same lines must be in the log file, with CRLF ends. A missing file reads as "" and fails
    // both searches.
    const std::string written =
        korvix::files::readAll(korvix::updater::stateFolder(m_program) / "updateLOG.txt").value_or("");
    QVERIFY(written.find("Init OK\r\n") != std::string::npos);
    QVERIFY(written.find("Update komplett\r\n") != std::string::npos);
}

void UpdaterWindowTest::aBadSignatureStopsWithAMessageAndKeepsTheVersion()
{
    // The signatures are well formed but come from a key the INI does not name, so only the check
    // against pubkey can stop this run.
    const auto stranger = korvix::updater::generateKeyPair().value();
    offerVersionOne(stranger.secretKey);
    korvix::UpdaterWindow window(m_program, false, {});
    window.startUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!window.running(), 10000);
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY(!logLines(window).contains(u"Update komplett"_s));
    QCOMPARE(toolText(), std::string("old"));
    // The version has to stay at 0 along with the old file. If it moved to 1, the installation
    // would claim an update it never got.
    QCOMPARE(installedVersion(), 0);
}

void UpdaterWindowTest::autostartRunsByItselfAndStartsTheProgramAgain()
{
    offerVersionOne(m_key.secretKey);
    // Declared before the window so that it outlives the lambda that holds a reference to it.
    int restarts = 0;
    korvix::UpdaterWindow window(m_program, true, [&restarts] { ++restarts; });
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(window).contains(u"Update komplett"_s), 10000);
    // The restart must not come together with the last log line: the count is still 0 here and
    // reaches 1 only in the wait below.
    QCOMPARE(restarts, 0);
    QTRY_COMPARE_WITH_TIMEOUT(restarts, 1, 10000);
    QVERIFY(!window.isVisible());
    QCOMPARE(installedVersion(), 1);
}

void UpdaterWindowTest::aFolderThatCannotBeWrittenIsLeftAlone()
{
    // A path that was never created plays the unwritable folder, which lets the end of the test
    // check that the window did not create it.
    const std::filesystem::path missing = m_program / "not-there";
    int restarts = 0;
    korvix::UpdaterWindow window(missing, true, [&restarts] { ++restarts; });
    window.show();
    QVERIFY(!korvix::findDesigned<QPushButton>(window, u"Button2"_s)->isEnabled());
    QVERIFY(logLines(window).first().contains(u"nicht beschreibbar"_s));
    // Calling startUpdate() directly bypasses the disabled button, so the method has to refuse by
    // itself.
    window.startUpdate();
    QVERIFY(!window.running());
    // Started by Korvix2's "Autoupdate": the user is told, and Korvix2 comes back unchanged.
    QTRY_COMPARE(restarts, 1);
    // One box in total, although startUpdate() was also called by hand.
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!std::filesystem::exists(missing));
}

void UpdaterWindowTest::aPackageInstallationIsLeftAlone_data()
{
    QTest::addColumn<bool>("autostart");
    QTest::newRow("started by the user") << false;
    QTest::newRow("started by Korvix2's Autoupdate") << true;
}

void UpdaterWindowTest::aPackageInstallationIsLeftAlone()
{
    QFETCH(bool, autostart);
    // Writable, as /usr is for root: the package's marker alone keeps the updater out.
    offerVersionOne(m_key.secretKey);
    const std::filesystem::path marker = korvix::updater::stateFolder(m_program) / korvix::updater::kPackageMarker;
    QVERIFY(korvix::files::writeAtomically(marker, "dpkg\n"));
    const std::string ini = korvix::files::readAll(iniPath()).value_or("");
    int restarts = 0;
    korvix::UpdaterWindow window(m_program, autostart, [&restarts] { ++restarts; });
    window.show();
    QVERIFY(!korvix::findDesigned<QPushButton>(window, u"Button2"_s)->isEnabled());
    QCOMPARE(logLines(window).size(), 1);
    QVERIFY(logLines(window).first().contains(u"Paketverwaltung"_s));
    window.startUpdate();
    QVERIFY(!window.running());
    if (autostart) {
        // The user is told, and Korvix2 comes back unchanged.
        QTRY_COMPARE(restarts, 1);
        QCOMPARE(korvix::MessageBox::shown(), logLines(window));
        QVERIFY(!window.isVisible());
    } else {
        QVERIFY(window.isVisible());
        QVERIFY(korvix::MessageBox::shown().isEmpty());
    }
    QVERIFY(m_server->paths().empty());
    QCOMPARE(toolText(), std::string("old"));
    QCOMPARE(korvix::files::readAll(iniPath()).value_or(""), ini);
    QVERIFY(!std::filesystem::exists(korvix::updater::stateFolder(m_program) / "updateLOG.txt"));
    QCOMPARE(restarts, autostart ? 1 : 0);
}

void UpdaterWindowTest::closingIsRefusedWhileARunWorks()
{
    offerVersionOne(m_key.secretKey);
    int restarts = 0;
    korvix::UpdaterWindow window(m_program, true, [&restarts] { ++restarts; });
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.running(), 5000);
    // QWidget::close() returns false when the window rejects the close event. This has to happen
    // while the run is working, hence the wait above.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    // The run goes on to its end, and Korvix2 comes back as after any automatic run.
    QTRY_COMPARE_WITH_TIMEOUT(restarts, 1, 15000);
    QVERIFY(!window.isVisible());
    // The refused close must not have cancelled the run: both the file and the version are the new
    // ones.
    QCOMPARE(toolText(), std::string("new"));
    QCOMPARE(installedVersion(), 1);
}

void UpdaterWindowTest::aDamagedTrustAnchorRunsNothing()
{
    offerVersionOne(m_key.secretKey);
    const std::string damaged = "[Autoupdate]\r\nbaseurl=" + m_server->baseUrl() + "\r\npubkey=broken\r\n";
    // Replaces the INI from init(), and must do so before the window is built, since the button is
    // already disabled right after construction.
    QVERIFY(korvix::files::writeAtomically(iniPath(), damaged));
    korvix::UpdaterWindow window(m_program, false, {});
    QVERIFY(!korvix::findDesigned<QPushButton>(window, u"Button2"_s)->isEnabled());
    QVERIFY(logLines(window).first().contains(u"pubkey"_s));
    window.startUpdate();
    QVERIFY(!window.running());
    // The valid offer is in place, yet not one request may reach the server, not even for the
    // version number.
    QVERIFY(m_server->paths().empty());
    // Compared byte for byte, so even adding the absent aktver entry would fail here.
    QCOMPARE(korvix::files::readAll(iniPath()).value_or(""), damaged);

    // Started by Korvix2's "Autoupdate": the user is told, and Korvix2 comes back unchanged.
    int restarts = 0;
    korvix::UpdaterWindow automatic(m_program, true, [&restarts] { ++restarts; });
    automatic.show();
    QTRY_COMPARE(restarts, 1);
    // One box over both windows, the manual one and the automatic one.
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY(!automatic.isVisible());
    QVERIFY(m_server->paths().empty());
}

// Q_OBJECT is used in a .cpp here, so the moc output has to be included below the class for its
// meta-object to be compiled.
QTEST_MAIN(UpdaterWindowTest)
#include "UpdaterWindowTest.moc"
