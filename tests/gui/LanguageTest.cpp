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
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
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
    void noWindowShowsATextOfTheOtherLanguage();
    void qtsOwnButtonsSpeakTheLanguageOfTheFile();
    void switchingKeepsTheValuesAlreadyRead();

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
    // Declared before m_windows, which is built on a reference to it, so that the windows are also
    // destroyed first.
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void LanguageTest::init()
{
    korvix::MessageBox::setTestMode(true);
    // The list of shown boxes is static and outlives a test; without this a test could find a box
    // of an earlier one.
    korvix::MessageBox::clearShown();
    m_dir = std::make_unique<QTemporaryDir>();
    // Must be set before start() creates the services, so that the user's own configuration folder
    // stays out of the test.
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
    korvix::own::reset();
}

void LanguageTest::start(const std::vector<std::pair<std::string, Lines>>& files, int index)
{
    for (const auto& [name, lines] : files) {
        std::string text;
        // Every line gets its own line end, so an empty list becomes a file of zero bytes.
        for (const auto& line : lines)
            text += line + "\r\n";
        QVERIFY(korvix::files::writeAtomically(m_folder / name, text));
    }
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(m_folder, KORVIX2_SOURCE_DATA_DIR));
    m_services->start();
    m_services->settings.fadeIn = false;
    // Set after the services have started and before the windows are built, since the tests read
    // translated captions right after start().
    m_services->settings.languageIndex = index;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
}

Lines LanguageTest::linesOf(const std::string& name) const
{
    korvix::LanguageTable table;
    // The marker makes a failed read visible in the comparison, where an empty list could pass for
    // an empty file.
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
    // Menus, then windows 1 to 15, the address box, the run-time texts in order, the prefix, then the
    // program's own texts in their table's order.
    const auto at = [&written](const std::string& key) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (keyOf(written[i]) == key)
                return int(i);
        }
        return -1;
    };
    QCOMPARE(written[std::size_t(at("strarr55")) + 1], std::string("languageprefix|de"));
    std::size_t next = std::size_t(at("languageprefix")) + 1;
    for (const korvix::own::Entry* entry = korvix::own::begin(); entry != korvix::own::end(); ++entry, ++next) {
        QVERIFY2(next < written.size(), entry->key.data());
        QCOMPARE(keyOf(written[next]), std::string(entry->key));
    }
    QCOMPARE(next, written.size());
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
    // The shipped German file is this template, but for the built-in English words it translates.
    const Lines german = shipped("Deutsch.ml");
    QCOMPARE(german.size(), written.size());
    std::set<std::string> translated{"f5.Label1",      "f12.Button1",    "strarr26",    "f13.modifier.1",
                                     "f13.modifier.2", "f13.modifier.4", "f14.caption", "msg.quick.doublealias"};
    for (int item = 0; item < 12; ++item)
        translated.insert("f12.combobox3." + std::to_string(item));
    for (std::size_t i = 0; i < german.size(); ++i) {
        QCOMPARE(keyOf(german[i]), keyOf(written[i]));
        if (!translated.contains(keyOf(german[i])))
            QVERIFY2(german[i] == written[i], (german[i] + " != " + written[i]).c_str());
        else
            QVERIFY2(german[i] != written[i], german[i].c_str());
    }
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
    QVERIFY(std::find(english.begin(), english.end(), std::string("languageprefix|en")) != english.end());
}

void LanguageTest::englishIsAppliedToMenusWindowsAndRuntimeTexts()
{
    // Index 1 is the second file, English.ml.
    start({{"Deutsch.ml", shipped("Deutsch.ml")}, {"English.ml", shipped("English.ml")}}, 1);
    QCOMPARE(menuText("Datei1"), u"  File  "_s);
    QVERIFY(korvix::runtime::text(korvix::runtime::Text::TransferActive) !=
            korvix::runtime::builtIn(korvix::runtime::Text::TransferActive));
    QVERIFY(m_services->options.languagePrefix == "en");
    // No button of the settings window keeps a German text that the English file translates.
    const Lines german = shipped("Deutsch.ml");
    const Lines english = shipped("English.ml");
    // Collected instead of checked one by one, so that a failure names all the buttons concerned.
    QStringList untranslated;
    for (QPushButton* button : m_windows->settingsWindow().findChildren<QPushButton*>()) {
        for (std::size_t i = 0; i < german.size(); ++i) {
            // Lines that are the same in both files are skipped, since such a caption is correct
            // in English too.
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
    // The English file must come back unchanged, so the count now shown in Label1 may not be saved
    // as part of its caption.
    QCOMPARE(m_windows->saveLanguage(), std::string());
    QCOMPARE(linesOf("English.ml"), english);
}

void LanguageTest::keysIgnoreCaseAndATabCaptionIsTheGametypeSent()
{
    // Neither key needs the template's spelling: STRARR53 has to set the text of strarr53.
    start({{"Deutsch.ml", {"f1.TabSheet8|  Deathmatch  ", "STRARR53|Wirklich wechseln?"}}});
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = 28960;
    settings.rconPassword = "pw";
    auto server = std::make_shared<korvix::Server>(settings);
    m_services->data.servers.append(server);
    m_services->serversChanged();
    // The tab change below needs a selected server to send its command to.
    m_windows->mainWindow().selectServer(0);

    auto* tabs = korvix::findDesigned<QTabWidget>(m_windows->mainWindow(), u"PageControl2"_s);
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), u"  Deathmatch  "_s);
    // Qt signals only a change of the current tab, so the test goes away from tab 0 and back.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    QVERIFY(korvix::MessageBox::shown().contains(u"Wirklich wechseln?"_s));
    const auto queued = server->takeCommands();
    // The gametype is the caption in small letters with its blanks kept: one blank after
    // g_gametype plus the two leading ones make three.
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
    // The prefix line decides, not the file name: Deutsch.ml selects the English option files
    // here.
    start({{"Deutsch.ml", {"languageprefix|en"}}});
    QCOMPARE(m_services->options.languagePrefix, std::string("en"));
    auto* variableFiles = korvix::findDesigned<QComboBox>(m_windows->mainWindow(), u"ComboBox2"_s);
    QVERIFY(variableFiles);
    QStringList shown;
    for (int i = 0; i < variableFiles->count(); ++i)
        shown << variableFiles->itemText(i);
    QCOMPARE(shown, QStringList{u"Example-Mod en.mdv"_s});
    // The list is filled but no entry is chosen.
    QCOMPARE(variableFiles->currentIndex(), -1);

    // Two reference lists from the same folder, the second with its default prefix. The last check
    // shows that they differ, so the comparison with the English one means something.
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
    // No button is pressed afterwards: the change of index alone must switch menus, settings and
    // run-time texts.
    box->setCurrentIndex(1);
    QCOMPARE(menuText("Datei1"), u"  File  "_s);
    QCOMPARE(m_services->settings.languageIndex, 1);
    QCOMPARE(m_windows->language().selectedFile(), u"English.ml"_s);
    korvix::LanguageTable english;
    // If the file cannot be read, the table stays without strarr1 and the comparison fails on an
    // empty text.
    english.loadText(
        korvix::files::readAll(std::filesystem::path(KORVIX2_SOURCE_DATA_DIR) / "English.ml").value_or(""));
    QCOMPARE(korvix::runtime::text(korvix::runtime::Text::ServerNameHeading),
             korvix::fromGameText(english.lookup("strarr1", "")));
}

namespace {

// Every text a window shows or can show without talking to a server: its title, captions, box items,
// hints, tool tips, grid headings and menus, each with the object that shows it.
std::map<QString, QString> visibleTexts(QWidget& window)
{
    std::map<QString, QString> texts;
    const auto add = [&texts](const QObject* where, const QString& what, const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.emplace(korvix::designName(where) + u"/"_s + where->objectName() + u" "_s + what, text);
    };
    add(&window, u"title"_s, window.windowTitle());
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        add(widget, u"tip"_s, widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(label, u"text"_s, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(button, u"text"_s, button->text());
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            add(box, u"title"_s, box->title());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            add(edit, u"hint"_s, edit->placeholderText());
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs, u"tab"_s + QString::number(i), tabs->tabText(i));
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i)
                add(combo, u"item"_s + QString::number(i), combo->itemText(i));
        }
        if (auto* view = qobject_cast<QTableView*>(widget);
            view && view->model() && !view->horizontalHeader()->isHidden()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                add(view, u"heading"_s + QString::number(column),
                    view->model()->headerData(column, Qt::Horizontal).toString());
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            add(menu, u"title"_s, menu->title());
            for (const QAction* item : menu->actions())
                add(menu, u"item "_s + item->objectName(), item->text());
        }
    }
    return texts;
}

// Texts that read the same in German and English: proper names, units, abbreviations, protocol
// words and the game's own variable names.
bool sameInBothLanguages(const QString& text)
{
    static const QStringList words{
        u"Info"_s,
        u"Ping"_s,
        u"GUID"_s,
        u"IP"_s,
        u"Name"_s,
        u"Hostinfo"_s,
        u"MOD"_s,
        u"Mod"_s,
        u"Pure"_s,
        u"Voice"_s,
        u"Rate"_s,
        u"Host:Port"_s,
        u"OK"_s,
        u"Variable"_s,
        u"Map"_s,
        u"Gametype"_s,
        u"MaxPing"_s,
        u"Clients"_s,
        u"MaxClients"_s,
        u"Filter"_s,
        u"Server"_s,
        u"Server:"_s,
        u"Download"_s,
        u"PunkBuster"_s,
        u"Punkbuster"_s,
        u"PAM-MOD"_s,
        u"Call of Duty"_s,
        u"Automsg"_s,
        u"Server IP:Port"_s,
        u"Alias"_s,
        u"Status"_s,
        u"Team"_s,
        u"Port"_s,
        u"Score"_s,
        u"Login"_s,
        u"rcon Korvix 2 - Call of Duty rcon client"_s,
    };
    static const QRegularExpression names(
        uR"(^(?:[^\p{L}]*|[a-z0-9_]+|PB_SV_\S*|COD.*|Call of Duty\S*.*|\S+\.ml|Korvix2?\b.*|[A-Z0-9_/]{2,}:?|\^\d.*|.*IP:PORT.*)$)"_s);
    static const QRegularExpression markup(u"<[^>]*>"_s);
    const QString plain = QString(text).remove(markup).remove(u'&').trimmed();
    return words.contains(plain) || names.match(plain).hasMatch();
}

} // namespace

void LanguageTest::noWindowShowsATextOfTheOtherLanguage()
{
    start({{"Deutsch.ml", shipped("Deutsch.ml")}, {"English.ml", shipped("English.ml")}});
    std::map<int, std::map<QString, QString>> german;
    for (const auto& [number, window] : m_windows->numberedWindows())
        german[number] = visibleTexts(*window);
    auto* box = korvix::findDesigned<QComboBox>(m_windows->settingsWindow(), u"ComboBox1"_s);
    box->setCurrentIndex(1);
    QStringList same;
    for (const auto& [number, window] : m_windows->numberedWindows()) {
        for (const auto& [where, text] : visibleTexts(*window)) {
            const auto before = german[number].find(where);
            if (before != german[number].end() && before->second == text && !sameInBothLanguages(text))
                same << u"f"_s + QString::number(number) + u" "_s + where + u": "_s + text;
        }
    }
    // The messages, which no window shows until something happens.
    for (const korvix::own::Entry* entry = korvix::own::begin(); entry != korvix::own::end(); ++entry) {
        const QString english = korvix::own::text(entry->key);
        if (english == korvix::own::builtIn(entry->key) && !sameInBothLanguages(english))
            same << QString::fromLatin1(entry->key.data(), qsizetype(entry->key.size())) + u": "_s + english;
    }
    for (const QString& line : std::as_const(same))
        qWarning("%s", qUtf8Printable(line));
    QVERIFY2(same.isEmpty(), "texts above read the same in both languages");
}

void LanguageTest::qtsOwnButtonsSpeakTheLanguageOfTheFile()
{
    start({{"Deutsch.ml", shipped("Deutsch.ml")}, {"English.ml", shipped("English.ml")}});
    const auto buttons = [] {
        QMessageBox box(QMessageBox::Question, u"?"_s, u"?"_s, QMessageBox::Yes | QMessageBox::No);
        return QStringList{box.button(QMessageBox::Yes)->text().remove(u'&'),
                           box.button(QMessageBox::No)->text().remove(u'&')};
    };
    QCOMPARE(buttons(), (QStringList{u"Ja"_s, u"Nein"_s}));
    korvix::findDesigned<QComboBox>(m_windows->settingsWindow(), u"ComboBox1"_s)->setCurrentIndex(1);
    QCOMPARE(buttons(), (QStringList{u"Yes"_s, u"No"_s}));
}

void LanguageTest::switchingKeepsTheValuesAlreadyRead()
{
    start({{"Deutsch.ml", shipped("Deutsch.ml")}, {"English.ml", shipped("English.ml")}});
    QWidget& main = m_windows->mainWindow();
    auto* weapons = korvix::findDesigned<QListWidget>(main, u"CheckListBox1"_s);
    auto* weapon = new QListWidgetItem(u"scr_allow_kar98k"_s, weapons);
    weapon->setCheckState(Qt::Checked);
    QList<QLineEdit*> boxes = main.findChildren<QLineEdit*>(QRegularExpression(u"^scr_.*Box$"_s));
    QVERIFY(!boxes.isEmpty());
    for (QLineEdit* box : std::as_const(boxes))
        box->setText(u"17"_s);
    QVERIFY(!m_services->options.cod2.empty());
    m_services->options.cod2.front().value = "250";
    const std::string variable = m_services->options.cod2.front().name;

    korvix::findDesigned<QComboBox>(m_windows->settingsWindow(), u"ComboBox1"_s)->setCurrentIndex(1);
    QCOMPARE(m_services->options.languagePrefix, std::string("en"));
    QCOMPARE(weapons->count(), 1);
    QCOMPARE(weapons->item(0)->checkState(), Qt::Checked);
    for (QLineEdit* box : std::as_const(boxes))
        QCOMPARE(box->text(), u"17"_s);
    const auto kept = std::find_if(m_services->options.cod2.begin(), m_services->options.cod2.end(),
                                   [&variable](const korvix::VariableEntry& entry) { return entry.name == variable; });
    QVERIFY(kept != m_services->options.cod2.end());
    QCOMPARE(kept->value, std::string("250"));
}

// The class with Q_OBJECT stands in this .cpp, so its moc output has to be included below.
QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
