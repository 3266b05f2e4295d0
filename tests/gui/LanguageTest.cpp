// Language files over the whole program: the template an empty file becomes, the shipped German and
// English files, keys without case, duplicates, a renamed gametype tab, the language prefix, and a
// switch in the settings window.
#include "app/ProgramWindows.h"
#include "ui/widgets/DesignNames.h"
#include "core/Server.h"
#include "settings/LanguageTable.h"
#include "storage/AtomicFile.h"
#include "ui/identity/GuidDatabaseWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/settings/LanguageSetup.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>

using namespace Qt::StringLiterals;
using Lines = std::vector<std::string>;

class LanguageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anEmptyFileBecomesTheCompleteTemplate();
    void shippedFilesCoverEveryKey();
    void englishIsAppliedToMenusWindowsAndRuntimeTexts();
    void keysIgnoreCaseAndATabCaptionIsTheGametypeSent();
    void duplicatesAndForeignLinesAreWrittenBack();
    void thePrefixChoosesTheOptionFiles();
    void choosingInTheSettingsWindowAppliesAtOnce();

private:
    // Writes the files (name, lines) into the data folder and starts the windows with the language box
    // at `index`.
    void start(const std::vector<std::pair<std::string, Lines>>& files, int index = 0);
    Lines linesOf(const std::string& name) const;
    static Lines shipped(const char* name);
    static std::string keyOf(const std::string& line) { return line.substr(0, line.find('|')); }
    // Which language the menu shows; where a file puts the mnemonic is not the question here.
    QString menuText(const char* name) const
    {
        return korvix::withoutMnemonic(
            korvix::findDesigned<QMenu>(m_windows->mainWindow(), QString::fromLatin1(name))->title());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::filesystem::path m_folder;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void LanguageTest::init()
{
    korvix::MessageBox::setTestMode(true);
    korvix::MessageBox::clearShown();
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    m_folder = std::filesystem::path(m_dir->path().toStdString()) / "data";
    std::filesystem::create_directories(m_folder);
}

void LanguageTest::cleanup()
{
    m_windows.reset();
    if (m_services)
        m_services->engine->stop();
    m_services.reset();
    m_dir.reset();
    korvix::runtime::reset();
}

void LanguageTest::start(const std::vector<std::pair<std::string, Lines>>& files, int index)
{
    for (const auto& [name, lines] : files) {
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        QVERIFY(korvix::files::writeAtomically(m_folder / name, text));
    }
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(m_folder, KORVIX2_SOURCE_DATA_DIR));
    m_services->start();
    m_services->settings.fadeIn = false;
    m_services->settings.languageIndex = index;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
}

Lines LanguageTest::linesOf(const std::string& name) const
{
    korvix::LanguageTable table;
    if (!table.load(m_folder / name))
        return {"<unreadable>"};
    return table.lines();
}

Lines LanguageTest::shipped(const char* name)
{
    korvix::LanguageTable table;
    if (!table.load(std::filesystem::path(KORVIX2_SOURCE_DATA_DIR) / name))
        return {"<unreadable>"};
    return table.lines();
}

void LanguageTest::anEmptyFileBecomesTheCompleteTemplate()
{
    start({{"Deutsch.ml", {}}});
    QCOMPARE(m_windows->saveLanguage(), std::string());
    const Lines written = linesOf("Deutsch.ml");
    QVERIFY(written.size() > 300);
    QCOMPARE(written.front(), std::string("Datei1|  &Datei  "));
    QCOMPARE(written.back(), std::string("languageprefix|de"));
    // Menus, then windows 1 to 15, the address box, the run-time texts in order, the prefix.
    const auto at = [&written](const std::string& key) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (keyOf(written[i]) == key)
                return int(i);
        }
        return -1;
    };
    QVERIFY(at("PopupMenu2") == -1);
    QVERIFY(at("Kicken1") > at("Beenden1"));
    QVERIFY(at("f1.TabSheet1") > at("Kicken1"));
    QVERIFY(at("f12.rg1.0") > at("f5.rg2.2"));
    QVERIFY(at("f15.CheckBox1") > at("f13.GroupBox1"));
    QCOMPARE(at("form1.edit9") + 1, at("strarr0"));
    for (int key = 1; key < korvix::runtime::kCount; ++key)
        QCOMPARE(at("strarr" + std::to_string(key)), at("strarr0") + key);
    QCOMPARE(written[std::size_t(at("strarr52"))], std::string("strarr52|Daten\xFC"
                                                               "bertragung aktiv"));
    // The shipped German file is this template, the mnemonic marks aside: they are set in the files
    // apart from the built-in captions.
    const auto unmarked = [](Lines lines) {
        for (std::string& line : lines)
            line = korvix::toGameText(korvix::withoutMnemonic(korvix::fromGameText(line)));
        return lines;
    };
    QCOMPARE(unmarked(written), unmarked(shipped("Deutsch.ml")));
}

void LanguageTest::shippedFilesCoverEveryKey()
{
    const Lines german = shipped("Deutsch.ml");
    const Lines english = shipped("English.ml");
    QCOMPARE(english.size(), german.size());
    for (std::size_t i = 0; i < german.size(); ++i) {
        QCOMPARE(keyOf(english[i]), keyOf(german[i]));
        const bool germanHasText = german[i].size() > keyOf(german[i]).size() + 1;
        const bool englishHasText = english[i].size() > keyOf(english[i]).size() + 1;
        QVERIFY2(englishHasText || !germanHasText, english[i].c_str());
    }
    QCOMPARE(english.back(), std::string("languageprefix|en"));
}

void LanguageTest::englishIsAppliedToMenusWindowsAndRuntimeTexts()
{
    start({{"Deutsch.ml", shipped("Deutsch.ml")}, {"English.ml", shipped("English.ml")}}, 1);
    QCOMPARE(menuText("Datei1"), u"  File  "_s);
    QVERIFY(korvix::runtime::text(korvix::runtime::Text::TransferActive) !=
            korvix::runtime::builtIn(korvix::runtime::Text::TransferActive));
    QVERIFY(m_services->options.languagePrefix == "en");
    // No button of the settings window keeps a German text that the English file translates.
    const Lines german = shipped("Deutsch.ml");
    const Lines english = shipped("English.ml");
    QStringList untranslated;
    for (QPushButton* button : m_windows->settingsWindow().findChildren<QPushButton*>()) {
        for (std::size_t i = 0; i < german.size(); ++i) {
            if (german[i] != english[i] &&
                korvix::fromGameText(german[i].substr(german[i].find('|') + 1)) == button->text())
                untranslated << button->text();
        }
    }
    QCOMPARE(untranslated, QStringList());
    // A count shown later keeps the translated caption before it.
    m_windows->guidDatabaseWindow().showRecords();
    auto* count = korvix::findDesigned<QLabel>(m_windows->guidDatabaseWindow(), u"Label1"_s);
    QVERIFY2(count->text().startsWith(u"GUIDs in database: "_s), qPrintable(count->text()));
    QCOMPARE(m_windows->saveLanguage(), std::string());
    QCOMPARE(linesOf("English.ml"), english);
}

void LanguageTest::keysIgnoreCaseAndATabCaptionIsTheGametypeSent()
{
    start({{"Deutsch.ml", {"f1.TabSheet8|  Deathmatch  ", "STRARR53|Wirklich wechseln?"}}});
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28960;
    settings.rconPassword = "pw";
    auto server = std::make_shared<korvix::Server>(settings);
    m_services->data.servers.append(server);
    m_services->serversChanged();
    m_windows->mainWindow().selectServer(0);

    auto* tabs = korvix::findDesigned<QTabWidget>(m_windows->mainWindow(), u"PageControl2"_s);
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), u"  Deathmatch  "_s);
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    QVERIFY(korvix::MessageBox::shown().contains(u"Wirklich wechseln?"_s));
    const auto queued = server->takeCommands();
    QVERIFY(std::find(queued.begin(), queued.end(), "set g_gametype   deathmatch  ") != queued.end());
}

void LanguageTest::duplicatesAndForeignLinesAreWrittenBack()
{
    start({{"Deutsch.ml", {"; Korvix2 language file", "Datei1|  Erste  ", "datei1|  Zweite  ", "unused|x"}}});
    QCOMPARE(menuText("Datei1"), u"  Erste  "_s);
    QCOMPARE(m_windows->saveLanguage(), std::string());
    const Lines written = linesOf("Deutsch.ml");
    QCOMPARE(Lines(written.begin(), written.begin() + 4),
             (Lines{"; Korvix2 language file", "Datei1|  Erste  ", "datei1|  Zweite  ", "unused|x"}));
    QCOMPARE(written[4], std::string("Einstellungen1|&Einstellungen"));
}

void LanguageTest::thePrefixChoosesTheOptionFiles()
{
    start({{"Deutsch.ml", {"languageprefix|en"}}});
    QCOMPARE(m_services->options.languagePrefix, std::string("en"));
    auto* variableFiles = korvix::findDesigned<QComboBox>(m_windows->mainWindow(), u"ComboBox2"_s);
    QVERIFY(variableFiles);
    QStringList shown;
    for (int i = 0; i < variableFiles->count(); ++i)
        shown << variableFiles->itemText(i);
    QCOMPARE(shown, QStringList{u"Example-Mod en.mdv"_s});
    QCOMPARE(variableFiles->currentIndex(), -1);

    korvix::ServerOptionData english;
    english.languagePrefix = "en";
    english.loadLanguageLists(m_services->data.folder());
    korvix::ServerOptionData german;
    german.loadLanguageLists(m_services->data.folder());
    QVERIFY(!english.cod2.empty());
    QCOMPARE(m_services->options.cod2.size(), english.cod2.size());
    QCOMPARE(m_services->options.cod2.front().description, english.cod2.front().description);
    QVERIFY(english.cod2.front().description != german.cod2.front().description);
}

void LanguageTest::choosingInTheSettingsWindowAppliesAtOnce()
{
    start({{"Deutsch.ml", shipped("Deutsch.ml")}, {"English.ml", shipped("English.ml")}});
    QCOMPARE(menuText("Datei1"), u"  Datei  "_s);
    auto* box = korvix::findDesigned<QComboBox>(m_windows->settingsWindow(), u"ComboBox1"_s);
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), u"Deutsch.ml"_s);
    box->setCurrentIndex(1);
    QCOMPARE(menuText("Datei1"), u"  File  "_s);
    QCOMPARE(m_services->settings.languageIndex, 1);
    QCOMPARE(m_windows->language().selectedFile(), u"English.ml"_s);
    korvix::LanguageTable english;
    english.loadText(
        korvix::files::readAll(std::filesystem::path(KORVIX2_SOURCE_DATA_DIR) / "English.ml").value_or(""));
    QCOMPARE(korvix::runtime::text(korvix::runtime::Text::ServerNameHeading),
             korvix::fromGameText(english.lookup("strarr1", "")));
}

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
