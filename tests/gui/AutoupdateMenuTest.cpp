// "?" -> "Autoupdate" in the main window: an installation of its own starts the updater and ends;
// a package's installation is only told, in the chosen language, that its package manager updates it.
#include "app/ProgramWindows.h"
#include "settings/LanguageTable.h"
#include "storage/AtomicFile.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"
#include "updater/UpdateProcedure.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

class AutoupdateMenuTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void autoupdateItem_data();
    void autoupdateItem();

private:
    // The shipped language file's text of `key`.
    static QString shippedText(const char* file, std::string_view key);

    std::unique_ptr<QTemporaryDir> m_dir;
    fs::path m_folder;
    fs::path m_installation;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void AutoupdateMenuTest::init()
{
    korvix::MessageBox::setTestMode(true);
    korvix::MessageBox::clearShown();
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    m_folder = fs::path(m_dir->path().toStdString()) / "data";
    m_installation = fs::path(m_dir->path().toStdString()) / "usr";
    fs::create_directories(m_folder);
    fs::create_directories(m_installation / "bin");
    fs::create_directories(korvix::updater::stateFolder(m_installation));
    // The updater of the installation notes how it was started.
    const fs::path updater = m_installation / "bin/Korvix2autoupdate";
    QVERIFY(korvix::files::writeAtomically(updater, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.started\"\n"));
    fs::permissions(updater, fs::perms::owner_all);
    for (const char* language : {"Deutsch.ml", "English.ml"})
        fs::copy_file(fs::path(KORVIX2_SOURCE_DATA_DIR) / language, m_folder / language);
}

void AutoupdateMenuTest::cleanup()
{
    m_windows.reset();
    if (m_services)
        m_services->engine->stop();
    m_services.reset();
    m_dir.reset();
    korvix::runtime::reset();
    korvix::own::reset();
}

QString AutoupdateMenuTest::shippedText(const char* file, std::string_view key)
{
    korvix::LanguageTable table;
    if (!table.load(fs::path(KORVIX2_SOURCE_DATA_DIR) / file))
        return u"<unreadable>"_s;
    return korvix::fromGameText(table.lookup(key, "<missing>"));
}

void AutoupdateMenuTest::autoupdateItem_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<QString>("told");
    QTest::newRow("own installation") << 0 << false << QString();
    QTest::newRow("package, German") << 0 << true << shippedText("Deutsch.ml", "msg.autoupdate.package");
    QTest::newRow("package, English") << 1 << true << shippedText("English.ml", "msg.autoupdate.package");
}

void AutoupdateMenuTest::autoupdateItem()
{
    QFETCH(int, language);
    QFETCH(bool, packaged);
    QFETCH(QString, told);
    if (packaged) {
        QVERIFY(korvix::files::writeAtomically(
            korvix::updater::stateFolder(m_installation) / korvix::updater::kPackageMarker, "dpkg\n"));
    }
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(m_folder, KORVIX2_SOURCE_DATA_DIR));
    m_services->start();
    m_services->settings.fadeIn = false;
    m_services->settings.languageIndex = language;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    korvix::MainWindow& main = m_windows->mainWindow();
    main.setProgramsFolder(QString::fromStdString((m_installation / "bin").string()));
    main.show();

    korvix::findDesigned<QAction>(main, u"Autoupdate1"_s)->trigger();
    const fs::path started = m_installation / "bin/Korvix2autoupdate.started";
    if (!packaged) {
        QTRY_VERIFY(fs::exists(started));
        QCOMPARE(korvix::files::readAll(started).value_or(""), std::string("autostart\n"));
        QVERIFY(main.endingForUpdate());
        QVERIFY(korvix::MessageBox::shown().isEmpty());
        QVERIFY(fs::exists(m_folder / "servers.cfg"));
        return;
    }
    QCOMPARE(korvix::MessageBox::shown(), QStringList{told});
    QCOMPARE(korvix::MessageBox::shownIcons(), QList<QMessageBox::Icon>{QMessageBox::Information});
    // The texts differ, so the row shows which language the box spoke.
    QVERIFY(told != shippedText(language == 0 ? "English.ml" : "Deutsch.ml", "msg.autoupdate.package"));
    QVERIFY(!main.endingForUpdate());
    QVERIFY(main.isVisible());
    // The server list was not saved on the way to an end that does not come.
    QVERIFY(!fs::exists(m_folder / "servers.cfg"));
}

QTEST_MAIN(AutoupdateMenuTest)
#include "AutoupdateMenuTest.moc"
