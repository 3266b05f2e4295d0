#include "QuietPlatform.h"
#include "settings/IniFile.h"
#include "ui/widgets/DesignNames.h"
#include "settings/ProgramSettings.h"
#include "storage/DataFolder.h"
#include "ui/main/AppServices.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/MessageBox.h"
#include "app/ProgramWindows.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/WebLinks.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/AboutDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using korvix::JoinAction;
using korvix::PollPolicy;
using korvix::ProgramSettings;

namespace {

// Which option a check box edits and where config.cfg keeps it.
struct CheckBoxOption
{
    // A pointer to member, so the entry names the option without being tied to one settings
    // object; the test applies it to the settings of the running services.
    bool ProgramSettings::*field;
    const char* section;
    const char* key;
};

// Maps a design name to its option. A name other than the first three falls through to the
// coloured names entry, so a fifth check box needs its own branch here before it is added to the
// test data.
CheckBoxOption checkBoxOption(const QString& name)
{
    if (name == u"CheckBox1"_s)
        return {&ProgramSettings::fadeIn, "fade", "fade"};
    if (name == u"CheckBox2"_s)
        return {&ProgramSettings::trayOnMinimise, "hide", "tray"};
    if (name == u"CheckBox3"_s)
        return {&ProgramSettings::saveWindowPos, "save", "windowpos"};
    return {&ProgramSettings::colouredNames, "table", "colors"};
}

// Returns the design names of all checked radio buttons below the group, at whatever depth. A list
// rather than a single name lets the tests tell no selection from one selection, and would also
// show two buttons checked at the same time.
QStringList checkedButtons(const QWidget* group)
{
    QStringList checked;
    for (const QRadioButton* button : group->findChildren<QRadioButton*>())
        if (button->isChecked())
            checked << korvix::designName(button);
    return checked;
}

// Copies the string byte for byte with no text decoding, so 8-bit characters such as \xFC survive,
// and a failed QCOMPARE can print both values.
QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

QByteArray iniValue(const korvix::IniFile& ini, const char* section, const char* key)
{
    // The fallback text keeps a missing key apart from a key with an empty value, so a comparison
    // with "0" or "1" also proves that the key was written.
    return bytes(ini.readString(section, key, "(absent)"));
}

// Buttons take clicks on their indicator and text only, not on the empty rest of a wide widget.
void clickButton(QAbstractButton* button)
{
    // Six pixels from the left edge and at half height, the click lands on the indicator of a
    // check box or radio button whatever the width of the widget.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The result is in viewport coordinates, so clicks at this point have to be sent to
// grid->viewport() and not to the grid itself, whose origin differs by the headers.
QPoint cellCentre(const QTableWidget* grid, int row, int column)
{
    return grid->visualRect(grid->model()->index(row, column)).center();
}

} // namespace

class SettingsWindowTest : public QObject
{
    Q_OBJECT

public:
    // Receives the pages that QDesktopServices would open in a browser.
    Q_INVOKABLE void openUrl(const QUrl& url) { m_openedUrls << url; }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void captions_data();
    void captions();
    void gameVersionTable();
    void showsStoredSettings();
    void checkBoxesTakeEffectAtOnce_data();
    void checkBoxesTakeEffectAtOnce();
    void radioGroups_data();
    void radioGroups();
    void editsReachConfigAtFinish();
    void fileDialogSetsSelectedRow_data();
    void fileDialogSetsSelectedRow();
    void exeDialogOpensWhereGamesAre();
    void fadeIn_data();
    void fadeIn();
    void aboutBox();
    void aboutBoxClosesOnClick_data();
    void aboutBoxClosesOnClick();
    void menuItems_data();
    void menuItems();
    void settingsWindowKeepsItsStateBetweenShowings();
    void historyRetention_data();
    void historyRetention();

private:
    void startServices(const QByteArray& configText = {});
    // Returns null if the window does not appear. The dialog works on m_services->settings, so it
    // has to be destroyed before the services; as a local of the test it is gone when cleanup
    // runs.
    std::unique_ptr<korvix::SettingsDialog> openSettings();
    korvix::IniFile configAfterFinish();
    QString dataFile(const QString& name) const { return m_dataDir->filePath(name); }

    // Lives for the whole run because the environment variables set in initTestCase point into it.
    // Whatever a test creates there has to be removed again by that test.
    std::unique_ptr<QTemporaryDir> m_homeDir;
    std::unique_ptr<QTemporaryDir> m_dataDir;
    // Declared after both folders, so that it is also destroyed before them when the test object
    // itself goes away.
    std::unique_ptr<korvix::AppServices> m_services;
    // Filled by openUrl and emptied in init, so a test sees only the pages requested by its own
    // row.
    QList<QUrl> m_openedUrls;
};

void SettingsWindowTest::initTestCase()
{
    m_homeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_homeDir->isValid());
    qputenv("XDG_CONFIG_HOME", m_homeDir->filePath(u"config"_s).toLocal8Bit());
    // No registry defaults from a Wine installation of the machine running the tests.
    qputenv("WINEPREFIX", m_homeDir->filePath(u"wine"_s).toLocal8Bit());
    korvix::MessageBox::setTestMode(true);
    quietenPlatformMessages();
    QDesktopServices::setUrlHandler(u"https"_s, this, "openUrl");
}

void SettingsWindowTest::cleanupTestCase()
{
    // The handler refers to this object, so it is taken out before the test object is destroyed.
    QDesktopServices::unsetUrlHandler(u"https"_s);
}

void SettingsWindowTest::init()
{
    // Replacing the folder for each row means that a config.cfg written by an earlier row cannot
    // supply values to the next one.
    m_dataDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataDir->isValid());
    m_openedUrls.clear();
}

void SettingsWindowTest::cleanup()
{
    // The services go first, so that their data folder still exists while they are being
    // destroyed.
    m_services.reset();
    m_dataDir.reset();
}

// Creates and starts the services on the temporary data folder. With empty text no config.cfg is
// written, so the settings begin with their defaults; tests of defaults and tests of stored values
// differ only in this argument.
void SettingsWindowTest::startServices(const QByteArray& configText)
{
    if (!configText.isEmpty()) {
        // The file object ends with this block, which closes and flushes it. The text is therefore
        // on disk before the services are created and started below.
        QFile config(dataFile(u"config.cfg"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(configText);
    }
    const std::filesystem::path dir = m_dataDir->path().toStdString();
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_services->start();
}

std::unique_ptr<korvix::SettingsDialog> SettingsWindowTest::openSettings()
{
    auto form = std::make_unique<korvix::SettingsDialog>(m_services->settings);
    form->show();
    // Simulated clicks need a window that is really shown. Null is returned instead of failing
    // here, so that the QVERIFY in the calling test can end that test.
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

void SettingsWindowTest::historyRetention_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("shownKept");
    QTest::addColumn<int>("shownDays");
    QTest::addColumn<QString>("edit"); // "untick", "tick" or a number of days typed
    QTest::addColumn<int>("days");

    QTest::newRow("untick keeps nothing") << QByteArray() << true << 90 << u"untick"_s << 0;
    QTest::newRow("days typed") << QByteArray("[History]\r\ndays=30\r\n") << true << 30 << u"7"_s << 7;
    QTest::newRow("nothing kept, a tick brings the default back")
        << QByteArray("[History]\r\ndays=0\r\n") << false << 90 << u"tick"_s << 90;
}

void SettingsWindowTest::historyRetention()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, shownKept);
    QFETCH(int, shownDays);
    QFETCH(QString, edit);
    QFETCH(int, days);
    startServices(config);
    const auto form = openSettings();
    QVERIFY(form);
    auto* keep = korvix::findDesigned<QCheckBox>(*form, u"HistoryKeep"_s);
    auto* spin = korvix::findDesigned<QSpinBox>(*form, u"HistoryDays"_s);
    QVERIFY(keep && spin);
    QCOMPARE(keep->isChecked(), shownKept);
    QCOMPARE(spin->value(), shownDays);
    QCOMPARE(spin->isEnabled(), shownKept);
    QVERIFY(!keep->text().isEmpty());

    QSignalSpy changed(form.get(), &korvix::SettingsDialog::historyDaysChanged);
    if (edit == u"untick"_s || edit == u"tick"_s) {
        keep->click();
    } else {
        spin->selectAll();
        QTest::keyClicks(spin, edit);
    }
    QCOMPARE(m_services->settings.historyDays, days);
    QVERIFY(changed.size() >= 1);
    QCOMPARE(changed.last().at(0).toInt(), days);
    QCOMPARE(spin->isEnabled(), days > 0);
    // The recorder of the services takes the new retention.
    QVERIFY(m_services->historyRecorder);
    m_services->historyDaysChanged(days);
    QCOMPARE(m_services->historyRecorder->retentionDays(), days);
    QCOMPARE(m_services->historyRecorder->recording(), days > 0);

    const korvix::IniFile saved = configAfterFinish();
    QCOMPARE(iniValue(saved, "History", "days"), QByteArray::number(days));
}

korvix::IniFile SettingsWindowTest::configAfterFinish()
{
    // Ends the services and then loads config.cfg from disk into a separate IniFile, so the tests
    // compare what was really saved and not what is still in memory. Changes made to the settings
    // after this call are not in the result.
    m_services->finish({10, 20, false});
    korvix::IniFile config;
    config.load(m_dataDir->filePath(u"config.cfg"_s).toStdString());
    return config;
}

void SettingsWindowTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    QTest::newRow("paths") << u"GroupBox1"_s
                           << u"Pfade zu den Call of Duty Versionen für den Serverbeitritt                          "
                              "Doppelklicken fürs Ändern !!!       "_s;
    QTest::newRow("parameters") << u"GroupBox2"_s << u"Zusätzliche Parameter, die beim COD-Start übergeben werden"_s;
    QTest::newRow("command") << u"GroupBox3"_s
                             << u"Befehl/Programm, das beim Betreten eines Servers ausgeführt werden soll (z.B. eine "
                                "Batchdatei oder ein Programm incl Pfad)"_s;
    QTest::newRow("join group") << u"RadioGroup1"_s << u"Bei Serverbeitritt"_s;
    QTest::newRow("join 0") << u"RadioGroup1Item0"_s << u"Programm offen &lassen"_s;
    QTest::newRow("join 1") << u"RadioGroup1Item1"_s << u"Programm &minimieren (kein Netzwerkverkehr)"_s;
    QTest::newRow("join 2") << u"RadioGroup1Item2"_s << u"Programm &beenden"_s;
    QTest::newRow("refresh group") << u"RadioGroup2"_s << u"Serveraktualisierung"_s;
    QTest::newRow("refresh 0") << u"RadioGroup2Item0"_s << u"Mit allen sichtbaren Servern &kommunizieren"_s;
    QTest::newRow("refresh 1")
        << u"RadioGroup2Item1"_s
        << u"Nur mit selektierten Servern kommu&nizieren (bei Problemen mit TS oder für langsame "
           "Internetverbindungen)"_s;
    QTest::newRow("refresh 2") << u"RadioGroup2Item2"_s
                               << u"Nur mit &2 Servern gleichzeitig kommunizieren (bei Problemen mit TS oder für "
                                  "langsame Internetverbindungen)"_s;
    QTest::newRow("fade") << u"CheckBox1"_s << u"Fenster &einblenden lassen"_s;
    QTest::newRow("tray") << u"CheckBox2"_s << u"Ins &Systray minimieren"_s;
    QTest::newRow("position") << u"CheckBox3"_s << u"Hauptfenster &Position speichern"_s;
    QTest::newRow("colours") << u"CheckBox4"_s << u"&Farbige Spieler/Servernamen"_s;
    QTest::newRow("language") << u"Label1"_s << u"Language"_s;
    QTest::newRow("ok") << u"Button1"_s << u"&OK"_s;
}

void SettingsWindowTest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    startServices();
    // The window is opened again for each row, so a wrong caption fails under its own row name and
    // the other captions are still checked.
    const auto form = openSettings();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), u"Einstellungen"_s);

    // Looked up as a plain QObject because the rows name controls of different classes. The casts
    // below pick the matching accessor; check boxes, radio buttons and push buttons all pass
    // through QAbstractButton. A control of another class fails instead of going unchecked.
    QObject* control = korvix::findDesigned<QObject>(*form, name);
    QVERIFY2(control, qPrintable(name));
    if (const auto* group = qobject_cast<QGroupBox*>(control))
        QCOMPARE(group->title(), caption);
    else if (const auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), caption);
    else if (const auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), caption);
    else
        QFAIL("no control with a caption");
    if (auto* widget = qobject_cast<QWidget*>(control))
        QVERIFY(widget->isVisible());

    // The list of languages is filled once language files are supported.
    const auto* languages = korvix::findDesigned<QComboBox>(*form, u"ComboBox1"_s);
    QVERIFY(languages);
    QCOMPARE(languages->count(), 0);
}

void SettingsWindowTest::gameVersionTable()
{
    startServices();
    const auto form = openSettings();
    QVERIFY(form);
    const auto* grid = korvix::findDesigned<QTableWidget>(*form, u"StringGrid1"_s);
    QVERIFY(grid);
    QCOMPARE(grid->columnCount(), 3);
    // The row count follows kGameVersions, while the texts below are written out for seven rows. A
    // new game version therefore needs an entry in both lists here.
    QCOMPARE(grid->rowCount(), int(korvix::kGameVersions.size()));
    const QStringList headings{u"VER/PROTOCOL"_s, u"VER2"_s, u"Pfad zur COD-EXE"_s};
    for (int column = 0; column < 3; ++column)
        QCOMPARE(grid->horizontalHeaderItem(column)->text(), headings.at(column));
    QCOMPARE(grid->columnWidth(0), 90);
    QCOMPARE(grid->columnWidth(1), 50);
    // Only a lower limit, unlike the two exact widths above, so the path column may take up more
    // room.
    QVERIFY(grid->columnWidth(2) >= 450);

    const QStringList labels{u"COD1(5)"_s,   u"COD1:UO(21)"_s, u"COD1(6)"_s,  u"COD1:UO(22)"_s,
                             u"COD2(115)"_s, u"COD2(117)"_s,   u"COD2(118)"_s};
    const QStringList versions{u"1.4"_s, u"1.41"_s, u"1.5"_s, u"1.51"_s, u"1.0"_s, u"1.2"_s, u"1.3"_s};
    for (int row = 0; row < grid->rowCount(); ++row) {
        QCOMPARE(grid->item(row, 0)->text(), labels.at(row));
        QCOMPARE(grid->item(row, 1)->text(), versions.at(row));
        QCOMPARE(grid->item(row, 2)->text(), QString());
        // An editable cell would open Qt's in-place editor on a double click under the default
        // edit triggers, where the file dialog is wanted.
        for (int column = 0; column < 3; ++column)
            QVERIFY(!(grid->item(row, column)->flags() & Qt::ItemIsEditable));
    }
}

void SettingsWindowTest::showsStoredSettings()
{
    // Each value is chosen to be told apart from an untouched control. Paths are keyed by protocol
    // number: key 6 belongs to the row labelled COD1(6), which is row 2, and key 118 to COD2(118),
    // which is row 6.
    startServices("[CodExePath]\n6=/games/cod/CoDMP.exe\n118=/games/cod2/CoD2MP_s.exe\n"
                  "[Join]\nnoop=1\nmin=1\nquit=0\n[refresh]\nall=0\none=0\n2=0\n"
                  "[fade]\nfade=0\n[hide]\ntray=1\n[save]\nwindowpos=0\n[table]\ncolors=0\n"
                  "[Start]\nparam=+set fs_game mods/pam\ncommand=/usr/bin/true\nwine=/opt/wine-staging/bin/wine\n");
    const auto form = openSettings();
    QVERIFY(form);

    const auto* grid = korvix::findDesigned<QTableWidget>(*form, u"StringGrid1"_s);
    QCOMPARE(grid->item(2, 2)->text(), u"/games/cod/CoDMP.exe"_s);
    QCOMPARE(grid->item(6, 2)->text(), u"/games/cod2/CoD2MP_s.exe"_s);
    QCOMPARE(grid->item(0, 2)->text(), QString());
    QCOMPARE(korvix::findDesigned<QLineEdit>(*form, u"Edit1"_s)->text(), u"+set fs_game mods/pam"_s);
    QCOMPARE(korvix::findDesigned<QLineEdit>(*form, u"Edit2"_s)->text(), u"/usr/bin/true"_s);
    QCOMPARE(korvix::findDesigned<QLineEdit>(*form, u"Edit3"_s)->text(), u"/opt/wine-staging/bin/wine"_s);
    // The last true key of a group wins; a group with every key 0 shows no selection.
    QCOMPARE(checkedButtons(korvix::findDesigned<QGroupBox>(*form, u"RadioGroup1"_s)),
             QStringList{u"RadioGroup1Item1"_s});
    QCOMPARE(checkedButtons(korvix::findDesigned<QGroupBox>(*form, u"RadioGroup2"_s)), QStringList());
    QVERIFY(!korvix::findDesigned<QCheckBox>(*form, u"CheckBox1"_s)->isChecked());
    QVERIFY(korvix::findDesigned<QCheckBox>(*form, u"CheckBox2"_s)->isChecked());
    QVERIFY(!korvix::findDesigned<QCheckBox>(*form, u"CheckBox3"_s)->isChecked());
    QVERIFY(!korvix::findDesigned<QCheckBox>(*form, u"CheckBox4"_s)->isChecked());

    // Showing the window changes nothing; at the end the groups are written as they were read.
    const korvix::IniFile config = configAfterFinish();
    // The file said noop=1 and min=1. Reading kept only the later choice, so saving writes noop as
    // 0 and min as 1.
    QCOMPARE(iniValue(config, "Join", "noop"), "0");
    QCOMPARE(iniValue(config, "Join", "min"), "1");
    // A group without a selection has to stay that way; saving must not put a default choice in
    // its place.
    for (const char* key : {"all", "one", "2"})
        QCOMPARE(iniValue(config, "refresh", key), "0");
    QCOMPARE(iniValue(config, "Start", "param"), "+set fs_game mods/pam");
}

void SettingsWindowTest::checkBoxesTakeEffectAtOnce_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Checks that a click changes the setting without any confirmation, and that the last state
// reaches config.cfg.
void SettingsWindowTest::checkBoxesTakeEffectAtOnce()
{
    QFETCH(QString, name);
    startServices();
    const auto form = openSettings();
    QVERIFY(form);
    auto* box = korvix::findDesigned<QCheckBox>(*form, name);
    QVERIFY(box);
    const CheckBoxOption option = checkBoxOption(name);
    // A reference to the live setting, so each comparison below reads the value as it is after the
    // click. The copy in the next statement keeps the starting value.
    bool& value = m_services->settings.*option.field;
    const bool before = value;
    QCOMPARE(box->isChecked(), before);

    clickButton(box);
    QCOMPARE(value, !before);
    clickButton(box);
    QCOMPARE(value, before);
    // The third click leaves the option opposite to its start. After two clicks the file would
    // hold the starting value, and a save that ignored the change would go unnoticed.
    clickButton(box);

    const korvix::IniFile config = configAfterFinish();
    QCOMPARE(iniValue(config, option.section, option.key), before ? "0" : "1");
}

void SettingsWindowTest::radioGroups_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("button");

    // Three buttons in two groups give six rows, so each button is once the first choice.
    for (int button = 0; button < 3; ++button) {
        QTest::addRow("join %d", button) << u"RadioGroup1"_s << button;
        QTest::addRow("refresh %d", button) << u"RadioGroup2"_s << button;
    }
}

void SettingsWindowTest::radioGroups()
{
    QFETCH(QString, group);
    QFETCH(int, button);
    // Both groups start without a selection, as config.cfg can leave them.
    startServices("[Join]\nnoop=0\nmin=0\nquit=0\n[refresh]\nall=0\none=0\n2=0\n");
    QCOMPARE(m_services->settings.joinAction, JoinAction::none);
    QCOMPARE(m_services->settings.pollPolicy, PollPolicy::None);
    const auto form = openSettings();
    QVERIFY(form);
    const auto* box = korvix::findDesigned<QGroupBox>(*form, group);
    QVERIFY(box);
    QCOMPARE(checkedButtons(box), QStringList());

    const bool join = group == u"RadioGroup1"_s;
    // Reads the option that belongs to the group as a number. The comparisons below need the
    // enumerators of both types to have the values 0, 1 and 2 in the order of the buttons.
    const auto selection = [&] {
        return join ? int(m_services->settings.joinAction) : int(m_services->settings.pollPolicy);
    };
    const QString name = group + u"Item"_s + QString::number(button);
    auto* radio = korvix::findDesigned<QRadioButton>(*form, name);
    QVERIFY(radio);
    clickButton(radio);
    QCOMPARE(checkedButtons(box), QStringList{name});
    QCOMPARE(selection(), button);
    // A click on the selected button keeps it selected.
    clickButton(radio);
    QCOMPARE(checkedButtons(box), QStringList{name});
    QCOMPARE(selection(), button);

    // Another button takes over the selection.
    const int other = (button + 1) % 3;
    const QString otherName = group + u"Item"_s + QString::number(other);
    clickButton(korvix::findDesigned<QRadioButton>(*form, otherName));
    QCOMPARE(checkedButtons(box), QStringList{otherName});
    QCOMPARE(selection(), other);

    const korvix::IniFile config = configAfterFinish();
    // The keys stand in button order, so the index of the selected button is also the index of the
    // one key saved as 1. For the join group with button 2 first and 0 second, noop is 1 while min
    // and quit are 0.
    const std::array<const char*, 3> keys =
        join ? std::array<const char*, 3>{"noop", "min", "quit"} : std::array<const char*, 3>{"all", "one", "2"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(iniValue(config, join ? "Join" : "refresh", keys[std::size_t(i)]), i == other ? "1" : "0");
}

void SettingsWindowTest::editsReachConfigAtFinish()
{
    startServices();
    QCOMPARE(bytes(m_services->settings.startParams), QByteArray("+exec config.cfg"));
    const auto form = openSettings();
    QVERIFY(form);
    auto* params = korvix::findDesigned<QLineEdit>(*form, u"Edit1"_s);
    auto* command = korvix::findDesigned<QLineEdit>(*form, u"Edit2"_s);
    QVERIFY(params && command);
    QCOMPARE(params->text(), u"+exec config.cfg"_s);

    // The field opens with the stored text, so it is emptied first; otherwise the typed text would
    // be added to the default parameters.
    params->clear();
    QTest::keyClicks(params, u"+set r_mode 6"_s);
    // Typing takes ASCII only; the 8-bit text conversion is what matters here.
    params->insert(u" +set name Würfel"_s);
    // No saving has happened yet, so this shows that the field writes to the settings as it
    // changes. The ü has to arrive as the single byte FC, not as the two bytes of UTF-8. The hex
    // escape ends before the r, which is not a hex digit.
    QCOMPARE(bytes(m_services->settings.startParams), QByteArray("+set r_mode 6 +set name W\xFCrfel"));
    QTest::keyClicks(command, u"/home/me/join.sh"_s);
    QCOMPARE(bytes(m_services->settings.joinCommand), QByteArray("/home/me/join.sh"));
    auto* runner = korvix::findDesigned<QLineEdit>(*form, u"Edit3"_s);
    QCOMPARE(runner->text(), u"wine"_s);
    runner->clear();
    // A runner with a variable and an argument is kept as one text, spaces included.
    QTest::keyClicks(runner, u"env WINEDEBUG=-all wine64"_s);

    const korvix::IniFile config = configAfterFinish();
    QCOMPARE(iniValue(config, "Start", "wine"), "env WINEDEBUG=-all wine64");
    QCOMPARE(iniValue(config, "Start", "param"), "+set r_mode 6 +set name W\xFCrfel");
    QCOMPARE(iniValue(config, "Start", "command"), "/home/me/join.sh");
}

void SettingsWindowTest::fileDialogSetsSelectedRow_data()
{
    QTest::addColumn<int>("clickedRow");
    QTest::addColumn<int>("doubleClickedRow");
    // "exists" stands for an existing executable, "missing" for one that is gone, "" for a cancel.
    QTest::addColumn<QString>("answer");
    // Tells whether the double-clicked row should receive the chosen path; all other rows have to
    // keep theirs in either case.
    QTest::addColumn<bool>("changes");

    QTest::newRow("first row") << 0 << 0 << u"exists"_s << true;
    QTest::newRow("last row") << 6 << 6 << u"exists"_s << true;
    // The row clicked first differs from the one double-clicked, which proves that the path goes
    // to the row of the double click and not to an earlier selection.
    QTest::newRow("another row than before") << 1 << 5 << u"exists"_s << true;
    QTest::newRow("cancelled") << 4 << 4 << QString() << false;
    QTest::newRow("file gone") << 4 << 4 << u"missing"_s << false;
}

void SettingsWindowTest::fileDialogSetsSelectedRow()
{
    QFETCH(int, clickedRow);
    QFETCH(int, doubleClickedRow);
    QFETCH(QString, answer);
    QFETCH(bool, changes);

    // Protocol 115 is row 4 and protocol 21 is row 1. The two rows without a change both use row
    // 4, so they prove that an existing path is kept, not just that an empty cell stays empty.
    startServices("[CodExePath]\n115=/old/CoD2MP_s.exe\n21=/old/CoDUOMP.exe\n");
    const ProgramSettings before = m_services->settings;
    const auto form = openSettings();
    QVERIFY(form);
    auto* grid = korvix::findDesigned<QTableWidget>(*form, u"StringGrid1"_s);
    QVERIFY(grid);

    const QString executable = dataFile(u"game dir/CoD2MP_s.exe"_s);
    QVERIFY(QDir().mkpath(QFileInfo(executable).absolutePath()));
    // An empty file is enough, since only its existence separates this answer from the missing
    // one. The space in the folder name checks that such a path is stored whole.
    QFile file(executable);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString chosen = answer == u"exists"_s    ? executable
                           : answer == u"missing"_s ? dataFile(u"gone/CoD2MP_s.exe"_s)
                                                    : QString();

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, clickedRow, 0));
    QCOMPARE(form->selectedRow(), clickedRow);
    // The answer has to be set before the double click, because the dialog is asked for a file
    // while that event is being handled.
    korvix::FileDialog::setNextFileName(chosen);
    // A double click is a press and release, then the double-click event, on one cell.
    QSignalSpy doubleClicks(grid, &QTableWidget::cellDoubleClicked);
    const QPoint target = cellCentre(grid, doubleClickedRow, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, target);
    // Makes sure that the simulated events really counted as one double click on a cell. Without
    // this the cancelled row would pass even if no dialog had been requested.
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(form->selectedRow(), doubleClickedRow);

    // The settings and the table are compared row by row, so a path stored without refreshing the
    // cell fails, and so does one written to the wrong row.
    for (int row = 0; row < grid->rowCount(); ++row) {
        const std::string expected =
            changes && row == doubleClickedRow ? executable.toStdString() : before.exePaths[std::size_t(row)];
        QCOMPARE(bytes(m_services->settings.exePaths[std::size_t(row)]), bytes(expected));
        QCOMPARE(grid->item(row, 2)->text(), QString::fromStdString(expected));
    }
    // Looks the path up again by protocol, which checks that the row index and the protocol refer
    // to the same entry. The path is non-empty in all data rows, so "(none)" would mean that the
    // lookup failed.
    const int protocol = korvix::kGameVersions[std::size_t(doubleClickedRow)].protocol;
    QCOMPARE(bytes(m_services->settings.exePathFor(protocol).value_or("(none)")),
             bytes(m_services->settings.exePaths[std::size_t(doubleClickedRow)]));
}

// The EXE dialog opens beside the program named so far, else on the Wine prefix's C: drive, else at home.
void SettingsWindowTest::exeDialogOpensWhereGamesAre()
{
    startServices({});
    const QString games = dataFile(u"games"_s);
    QVERIFY(QDir().mkpath(games));
    // Set directly in the settings before the window is opened. The folder exists but the program
    // does not, so the starting folder depends on the folder of the stored path alone.
    m_services->settings.exePaths[1] = QString(games + u"/CoD2MP_s.exe"_s).toStdString();
    const auto form = openSettings();
    QVERIFY(form);
    auto* grid = korvix::findDesigned<QTableWidget>(*form, u"StringGrid1"_s);
    // Double-clicks the path cell of a row, lets the dialog be cancelled and returns the folder it
    // was to open in. As nothing is stored, the calls below do not influence each other.
    const auto folderFor = [&](int row) {
        korvix::FileDialog::setNextFileName(QString()); // cancelled: nothing changes
        const QPoint target = cellCentre(grid, row, 2);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, target);
        return korvix::FileDialog::lastDirectory();
    };
    QCOMPARE(folderFor(1), games);
    // Row 0 has no path and the Wine prefix has no drive_c yet, so only the home folder is left.
    // This check has to come before drive_c is created below.
    QCOMPARE(folderFor(0), QDir::homePath());
    const QString drive = m_homeDir->filePath(u"wine/drive_c"_s);
    QVERIFY(QDir().mkpath(drive));
    QCOMPARE(folderFor(0), drive);
    // The Wine prefix lies in the home folder shared by all tests, so the drive is removed to give
    // later tests the same start.
    QVERIFY(QDir(drive).removeRecursively());
}

void SettingsWindowTest::fadeIn_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("fade");

    QTest::newRow("settings, fade on") << false << true;
    QTest::newRow("settings, fade off") << false << false;
    QTest::newRow("about box, fade on") << true << true;
    QTest::newRow("about box, fade off") << true << false;
}

void SettingsWindowTest::fadeIn()
{
    QFETCH(bool, about);
    QFETCH(bool, fade);
    startServices();
    m_services->settings.fadeIn = fade;

    std::unique_ptr<QDialog> window;
    if (about)
        window = std::make_unique<korvix::AboutDialog>(m_services->settings);
    else
        window = std::make_unique<korvix::SettingsDialog>(m_services->settings);
    window->show();
    auto* fader = window->findChild<korvix::FadeInEffect*>();
    if (!fade) {
        // With fading off there is no effect object at all, and the window is opaque as soon as
        // show returns.
        QVERIFY(!fader);
        QCOMPARE(window->windowOpacity(), 1.0);
        return;
    }
    QVERIFY(fader);
    QCOMPARE(window->windowOpacity(), 0.0);

    QList<int> counters;
    QList<double> opacities;
    // Connected right after show, before the event loop runs again, so the first step is not
    // missed. The opacity is read inside the signal and therefore has to be set before stepped is
    // emitted.
    connect(fader, &korvix::FadeInEffect::stepped, this, [&](int counter) {
        counters << counter;
        opacities << window->windowOpacity();
    });
    QSignalSpy finished(fader, &korvix::FadeInEffect::finished);
    QTRY_COMPARE(finished.count(), 1);

    // Twelve steps of 20. The opacity follows as counter / 255, from about 0.08 at 20 to about
    // 0.94 at 240, and the finished effect then sets it to exactly 1.0. The tolerance of 0.01
    // allows for rounding but is far below one step.
    const QList<int> expected{20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240};
    QCOMPARE(counters, expected);
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qAbs(opacities.at(i) - expected.at(i) / 255.0) < 0.01, qPrintable(QString::number(opacities.at(i))));
    QCOMPARE(window->windowOpacity(), 1.0);
    // The effect has to be gone before the second showing, or the search after it could find the
    // old object and prove nothing.
    QTRY_VERIFY(!window->findChild<korvix::FadeInEffect*>());

    // Every showing fades in again.
    window->hide();
    window->show();
    QVERIFY(window->findChild<korvix::FadeInEffect*>());
    QCOMPARE(window->windowOpacity(), 0.0);
    QTRY_COMPARE(window->windowOpacity(), 1.0);
}

void SettingsWindowTest::aboutBox()
{
    startServices();
    korvix::AboutDialog about(m_services->settings);
    QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    const auto* picture = korvix::findDesigned<QLabel>(about, u"Image1"_s);
    QVERIFY(picture);
    QVERIFY(!picture->pixmap().isNull());
    QCOMPARE(picture->pixmap().toImage().pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(about.grab().toImage().pixelColor(1, 1), QColor(Qt::black));

    const auto* version = korvix::findDesigned<QLabel>(about, u"Label1"_s);
    QVERIFY(version);
    QCOMPARE(version->text(), u"Korvix2 "_s + QStringLiteral(KORVIX2_VERSION));

    const auto* credits = korvix::findDesigned<QLabel>(about, u"Memo1"_s);
    QVERIFY(credits);
    // The licence terms of the address database and the flags, in whichever language.
    QVERIFY(credits->text().contains(u"href=\"%1\""_s.arg(korvix::WebLinks::dbIpPage())));
    QVERIFY(credits->text().contains(u"CC BY 4.0"_s));
    QVERIFY(credits->text().contains(u"Mark James"_s));
    QVERIFY(credits->openExternalLinks());

    const struct
    {
        const char* name;
        QString text;
        QString url;
    } links[] = {{"LinkLabel1", u"Supportforum"_s, korvix::WebLinks::supportForum()},
                 {"LinkLabel2", u"Download"_s, korvix::WebLinks::downloadPage()}};
    for (const auto& link : links) {
        const auto* label = korvix::findDesigned<QLabel>(about, QString::fromLatin1(link.name));
        QVERIFY2(label, link.name);
        QVERIFY(label->openExternalLinks());
        QVERIFY(label->text().contains(u"href=\"%1\""_s.arg(link.url)));
        QVERIFY(label->text().contains(u">"_s + link.text + u"</a>"_s));
    }
}

void SettingsWindowTest::aboutBoxClosesOnClick_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("window") << u"TForm8"_s;
    QTest::newRow("picture") << u"Image1"_s;
    QTest::newRow("version") << u"Label1"_s;
}

void SettingsWindowTest::aboutBoxClosesOnClick()
{
    QFETCH(QString, target);
    startServices();
    korvix::AboutDialog about(m_services->settings);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The row for the window carries the design name of the dialog itself, which is used directly
    // instead of being searched for inside the dialog.
    QWidget* clicked = target == korvix::designName(&about) ? &about : korvix::findDesigned<QWidget>(about, target);
    QVERIFY(clicked);
    // A default QPoint makes QTest click the centre of the widget. The window gets a point near
    // its corner instead, so its own surface is the target.
    QTest::mouseClick(clicked, Qt::LeftButton, {}, target == korvix::designName(&about) ? QPoint(2, 2) : QPoint());
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void SettingsWindowTest::menuItems_data()
{
    // In each row either dialogClass or url is filled and the other is empty, and the test checks
    // both, so an item that opened a window and a page would fail.
    QTest::addColumn<QString>("action");
    // The class of the modal window the item opens, or the page it asks the browser for.
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<QString>("url");

    QTest::newRow("Einstellungen") << u"Einstellungen1"_s << u"korvix::SettingsDialog"_s << QString();
    QTest::newRow("Information") << u"Information1"_s << u"korvix::AboutDialog"_s << QString();
    QTest::newRow("Hilfe") << u"Hilfe1"_s << QString() << korvix::WebLinks::helpPage();
    QTest::newRow("Supportforum") << u"Supportforum1"_s << QString() << korvix::WebLinks::supportForum();
}

void SettingsWindowTest::menuItems()
{
    QFETCH(QString, action);
    QFETCH(QString, dialogClass);
    QFETCH(QString, url);
    startServices();
    korvix::ProgramWindows windows(*m_services);
    korvix::MainWindow& form = windows.mainWindow();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* item = korvix::findDesigned<QAction>(form, action);
    QVERIFY(item);

    QString modalClass;
    bool modal = false;
    // A modal window keeps trigger from returning until it is closed, so the test cannot act on it
    // after the call. The timer fires inside the window's own event loop, notes the class and
    // closes the window.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget* window = QApplication::activeModalWidget()) {
            modalClass = QString::fromLatin1(window->metaObject()->className());
            modal = window->isModal();
            window->close();
        }
    });
    closer.start();
    item->trigger();
    closer.stop();

    // An item that opens a page leaves modalClass empty and modal false, which match the empty
    // dialogClass. The page itself arrives in m_openedUrls through the handler set in
    // initTestCase.
    QCOMPARE(modalClass, dialogClass);
    QCOMPARE(modal, !dialogClass.isEmpty());
    QCOMPARE(m_openedUrls, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
}

void SettingsWindowTest::settingsWindowKeepsItsStateBetweenShowings()
{
    startServices();
    korvix::ProgramWindows windows(*m_services);
    windows.mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.mainWindow()));
    auto* item = korvix::findDesigned<QAction>(windows.mainWindow(), u"Einstellungen1"_s);
    QVERIFY(item);
    QList<QWidget*> opened;
    QList<int> rows;
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        auto* grid = korvix::findDesigned<QTableWidget>(*window, u"StringGrid1"_s);
        opened << window;
        // The row is noted before it is changed. The other way round the second value would be 2
        // even for a newly created window.
        rows << grid->currentRow();
        grid->setCurrentCell(2, 0);
        window->close();
    });
    closer.start();
    item->trigger();
    item->trigger();
    closer.stop();
    // Two entries mean one window per trigger, and the indexes used below depend on that count.
    QCOMPARE(opened.size(), 2);
    // The same address both times shows that the window is hidden and shown again, not built anew.
    // The row chosen at the first showing is therefore still current at the second; the first row
    // value is not checked.
    QCOMPARE(opened[0], opened[1]);
    QCOMPARE(rows[1], 2);
    QVERIFY2(korvix::findDesigned<QWidget>(windows.mainWindow(), u"TForm5"_s) == nullptr,
             "a top-level window of its own, not a child of the main window");
}

// Supplies main with a QApplication, which widgets need. The class with Q_OBJECT is declared in a
// source file, so its moc output has to be included below it.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
