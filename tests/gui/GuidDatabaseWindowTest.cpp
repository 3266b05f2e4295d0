#include "QuietPlatform.h"
#include "app/ProgramWindows.h"
#include "ui/widgets/DesignNames.h"
#include "identity/GuidDatabase.h"
#include "storage/AtomicFile.h"
#include "storage/DataFolder.h"
#include "ui/identity/GuidDatabaseWindow.h"
#include "ui/identity/GuidGridModel.h"
#include "ui/main/AppServices.h"
#include "ui/main/ColourCodesDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/ColourCodeLegend.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/MessageBox.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using korvix::GuidRecord;

namespace {

using Records = std::vector<GuidRecord>;

// GUID and name of each row as the grid shows them.
QStringList shownRows(const QAbstractItemModel* model)
{
    // GUID and name are joined with a bar, the same form rowsOf() builds from records, so grid and
    // database can be compared directly.
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + u'|' + model->index(row, 1).data().toString();
    return rows;
}

QStringList rowsOf(const Records& records)
{
    // Names are stored as Latin-1 bytes and decoded one byte to one character, so the byte FC in
    // the fixture becomes ü.
    QStringList rows;
    for (const auto& r : records)
        rows << QString::number(r.guid) + u'|' + QString::fromLatin1(r.name);
    return rows;
}

// The order is part of the expectation, since grid, search results and export all list the records
// this way. Two names contain "fox" in different case, one of them with a colour code and digits,
// which the search tests rely on.
const Records kFixture{{123456, "^1Fox42"}, {654321, "Gr\xFCn"}, {111111, "Max Mustermann"}, {333333, "fox"}};

} // namespace

// The configuration folder lasts for the whole run, while data folder, services and windows are
// new for each test. A test calls startServices() itself, because the records and the fade setting
// differ.
class GuidDatabaseWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensFromTheMenuWithEveryRecord();
    void captions_data();
    void captions();
    void fadeIn_data();
    void fadeIn();
    void search_data();
    void search();
    void clearing_data();
    void clearing();
    void importThroughTheFileDialog();
    void exportThenImportChangesNothing();
    void cancelledOrFailedFiles_data();
    void cancelledOrFailedFiles();
    void gridModel();
    void largeDatabase();
    void colourCodes();
    void programEndsWithTheMainWindow();

private:
    void startServices(const Records& records, bool fade = false);
    korvix::GuidDatabaseWindow* openFromMenu();
    template <typename T>
    T* control(const char* name) const
    {
        // Searches inside the GUID window alone. Names such as Button1 and Label1 also occur in
        // the colour code dialog, so a wider search could find the wrong control.
        return korvix::findDesigned<T>(m_windows->guidDatabaseWindow(), QString::fromLatin1(name));
    }
    QTableView* grid() const { return control<QTableView>("guidgrid"); }
    QString countText() const { return control<QLabel>("Label1")->text(); }
    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    // Returns a copy, which later changes to the database do not touch.
    Records records() const { return m_services->data.guids.records(); }
    // What the autosave wrote to guids.dat once the change is old enough.
    Records savedAfterAutosave();
    QString tempFile(const QString& name) const { return m_dataDir->filePath(name); }

    // Destroyed from the bottom up: windows, services, then the folders they work in.
    std::unique_ptr<QTemporaryDir> m_configDir;
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
};

void GuidDatabaseWindowTest::initTestCase()
{
    m_configDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_configDir->isValid());
    qputenv("XDG_CONFIG_HOME", m_configDir->filePath(u"config"_s).toLocal8Bit());
    qputenv("WINEPREFIX", m_configDir->filePath(u"wine"_s).toLocal8Bit());
    korvix::MessageBox::setTestMode(true);
    quietenPlatformMessages();
}

void GuidDatabaseWindowTest::init()
{
    korvix::MessageBox::clearShown();
    m_dataDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataDir->isValid());
}

// The windows refer to the services and the services work in the data folder, so the order must
// stay as it is.
void GuidDatabaseWindowTest::cleanup()
{
    m_windows.reset();
    m_services.reset();
    m_dataDir.reset();
}

void GuidDatabaseWindowTest::startServices(const Records& records, bool fade)
{
    const std::filesystem::path dir = m_dataDir->path().toStdString();
    korvix::GuidDatabase stored;
    for (const auto& r : records)
        stored.setOrAppend(r.guid, r.name);
    QVERIFY(stored.save(dir / "guids.dat"));
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_services->start();
    // The player history's files appear while its writer opens them: the folder is compared below.
    QVERIFY(m_services->historyRecorder->waitForCounts([](const auto& c) { return c.storeOpen; },
                                                       std::chrono::seconds(10)));
    m_services->settings.fadeIn = fade;
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
}

// Returns null if the menu action is missing or the window does not appear in time, so callers
// check the result before they use the window.
korvix::GuidDatabaseWindow* GuidDatabaseWindowTest::openFromMenu()
{
    auto* item = korvix::findDesigned<QAction>(m_windows->mainWindow(), u"GUIDDatenbank1"_s);
    if (!item)
        return nullptr;
    item->trigger();
    korvix::GuidDatabaseWindow* window = &m_windows->guidDatabaseWindow();
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// Hands the autosave a time two minutes ahead instead of waiting for it. The result is read back
// through a separate database object, so it shows the file and not the memory. With nothing
// changed, it is what startServices() stored.
Records GuidDatabaseWindowTest::savedAfterAutosave()
{
    const auto now = std::chrono::steady_clock::now();
    (void)m_services->data.autosaveIfDue(now);
    (void)m_services->data.autosaveIfDue(now + std::chrono::minutes(2));
    korvix::GuidDatabase saved;
    (void)saved.load(m_dataDir->filePath(u"guids.dat"_s).toStdString());
    return saved.records();
}

void GuidDatabaseWindowTest::opensFromTheMenuWithEveryRecord()
{
    startServices(kFixture);
    korvix::GuidDatabaseWindow* window = openFromMenu();
    QVERIFY(window);
    QCOMPARE(korvix::designName(window), u"TForm10"_s);
    QCOMPARE(window->windowTitle(), u"GUID-Datenbank"_s);
    QVERIFY2(!window->parent(), "a top-level window of its own, not a child of the main window");
    QVERIFY(window->minimumSize() != window->maximumSize());

    QTableView* table = grid();
    QVERIFY(table);
    QCOMPARE(table->model()->columnCount(), 2);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), u"GUID"_s);
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), u"gespeicherter Spielername"_s);
    QCOMPARE(table->columnWidth(0), 60);
    // The name column takes the room the GUID column leaves.
    QCOMPARE(table->columnWidth(1), qMax(400, table->viewport()->width() - 60));
    QCOMPARE(table->rowHeight(0), 16);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(shownRows(table->model()),
             (QStringList{u"123456|^1Fox42"_s, u"654321|Grün"_s, u"111111|Max Mustermann"_s, u"333333|fox"_s}));
    QCOMPARE(countText(), u"Guids in Datenbank: 4"_s);

    // A worker records a GUID meanwhile: the grid keeps its copy until the window is opened again.
    m_services->data.guids.nameForGuid(222222, "Late");
    QCOMPARE(table->model()->rowCount(), 4);
    QCOMPARE(openFromMenu(), window);
    QCOMPARE(table->model()->rowCount(), 5);
    QCOMPARE(countText(), u"Guids in Datenbank: 5"_s);

    click("Button5");
    QVERIFY(!window->isVisible());
    QCOMPARE(table->model()->rowCount(), 0);
    QCOMPARE(openFromMenu(), window);
    QCOMPARE(table->model()->rowCount(), 5);
}

void GuidDatabaseWindowTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("search group") << u"GroupBox1"_s << u"Nickname/GUID suchen"_s;
    QTest::newRow("search field") << u"Label2"_s << u"Suchbegriff:"_s;
    QTest::newRow("search") << u"Button1"_s << u"&Suche"_s;
    QTest::newRow("results") << u"Label3"_s << u"Ergebnisse:"_s;
    QTest::newRow("clear") << u"Button2"_s << u"GUID-Datenbank &leeren"_s;
    QTest::newRow("export") << u"Button3"_s << u"Guidliste &exportieren"_s;
    QTest::newRow("import") << u"Button4"_s << u"Guidliste &importieren"_s;
    QTest::newRow("close") << u"Button5"_s << u"&OK"_s;
}

void GuidDatabaseWindowTest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    // Runs for each data row with an empty database, since captions do not depend on records.
    startServices({});
    QVERIFY(openFromMenu());
    QWidget* widget = korvix::findDesigned<QWidget>(m_windows->guidDatabaseWindow(), name);
    QVERIFY2(widget, qPrintable(name));
    // Holds only once the window is open, because a child of a hidden window does not count as
    // visible.
    QVERIFY(widget->isVisible());
    // A group box has a title and a button a text. Whatever is neither must be a label, so a data
    // row for another kind of control needs a branch of its own.
    if (const auto* group = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(group->title(), caption);
    else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
    else
        QCOMPARE(qobject_cast<QLabel*>(widget)->text(), caption);
}

void GuidDatabaseWindowTest::fadeIn_data()
{
    QTest::addColumn<bool>("fade");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void GuidDatabaseWindowTest::fadeIn()
{
    QFETCH(bool, fade);
    startServices({}, fade);
    // Triggers the action directly instead of using openFromMenu(), whose waiting would let the
    // fade advance before its start value is checked.
    auto* item = korvix::findDesigned<QAction>(m_windows->mainWindow(), u"GUIDDatenbank1"_s);
    QVERIFY(item);
    item->trigger();
    auto& window = m_windows->guidDatabaseWindow();
    QVERIFY(window.isVisible());
    QCOMPARE(window.findChild<korvix::FadeInEffect*>() != nullptr, fade);
    // With the effect on, the window must still be fully transparent right after it is shown. The
    // polling line below then gives the fade time to reach 1.0, and without the effect it passes
    // at once.
    QCOMPARE(window.windowOpacity(), fade ? 0.0 : 1.0);
    QTRY_COMPARE(window.windowOpacity(), 1.0);
}

void GuidDatabaseWindowTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QStringList>("lines");

    const QStringList foxes{u"123456 / ^1Fox42"_s, u"333333 / fox"_s};
    QTest::newRow("plain name") << u"fox"_s << false << foxes;
    QTest::newRow("Enter searches") << u"fox"_s << true << foxes;
    // The digits drop out, so FOX42 searches for "fox" and also finds the record without a number.
    QTest::newRow("digits play no part") << u"FOX42"_s << false << foxes;
    // The colour code goes as well, which leaves "f". Of the four names, just the two foxes
    // contain it.
    QTest::newRow("nor do colour codes") << u"^1f"_s << false << foxes;
    QTest::newRow("accented letters") << u"GRÜN"_s << true << QStringList{u"654321 / Grün"_s};
    // The blank is kept and matches across the two words of Max Mustermann.
    QTest::newRow("blank inside") << u"x m"_s << false << QStringList{u"111111 / Max Mustermann"_s};
    // Without its digits this text leaves nothing to look for in names, so the match comes from
    // the GUID alone: 123456 contains 1234.
    QTest::newRow("GUID text") << u"1234"_s << false << QStringList{u"123456 / ^1Fox42"_s};
    QTest::newRow("GUID text, another") << u"33"_s << true << QStringList{u"333333 / fox"_s};
    QTest::newRow("empty") << QString() << false << QStringList();
    // A lone caret leaves an empty search text, which must find nothing rather than match every
    // name.
    QTest::newRow("empty in plain form") << u"^"_s << false << QStringList();
    QTest::newRow("nothing matches") << u"wolf"_s << true << QStringList();
}

void GuidDatabaseWindowTest::search()
{
    QFETCH(QString, text);
    QFETCH(bool, enter);
    QFETCH(QStringList, lines);
    startServices(kFixture);
    korvix::GuidDatabaseWindow* window = openFromMenu();
    QVERIFY(window);
    auto* field = control<QLineEdit>("Edit1");
    auto* results = control<QListView>("ListBox1");
    QVERIFY(field && results);
    QVERIFY2(!qobject_cast<QListWidget*>(results), "a model, not one item widget per line");

    // Every search replaces the previous results.
    field->setText(u"max"_s);
    click("Button1");
    QCOMPARE(window->resultModel().stringList(), QStringList{u"111111 / Max Mustermann"_s});

    field->setText(text);
    if (enter)
        QTest::keyClick(field, Qt::Key_Return);
    else
        click("Button1");
    QCOMPARE(window->resultModel().stringList(), lines);
    // Also asks the view's own model, so the results are known to be what the list displays.
    QCOMPARE(results->model()->rowCount(), lines.size());
    QVERIFY2(window->isVisible(), "Enter in the field does not close the window");
}

void GuidDatabaseWindowTest::clearing_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no keeps") << int(QMessageBox::No);
    QTest::newRow("yes empties") << int(QMessageBox::Yes);
}

// The question appears with both answers, but only Yes may change grid, label, database and file.
void GuidDatabaseWindowTest::clearing()
{
    QFETCH(int, answer);
    const bool yes = answer == QMessageBox::Yes;
    startServices(kFixture);
    QVERIFY(openFromMenu());
    korvix::MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    click("Button2");

    QCOMPARE(korvix::MessageBox::shown(), QStringList{u"Willst du wirklich alle Guid-Datensätze löschen?"_s});
    QCOMPARE(korvix::MessageBox::shownCaptions(), QStringList{u"Guids löschen"_s});
    // The fixture has four records, so No leaves 4 and Yes leaves 0 in all the places checked
    // below.
    const int left = yes ? 0 : int(kFixture.size());
    QCOMPARE(grid()->model()->rowCount(), left);
    QCOMPARE(countText(), u"Guids in Datenbank: "_s + QString::number(left));
    QCOMPARE(records().size(), std::size_t(left));
    // Asked before savedAfterAutosave(), because the saving may reset the flag.
    QCOMPARE(m_services->data.guids.modified(), yes);
    QCOMPARE(savedAfterAutosave().size(), std::size_t(left));
}

void GuidDatabaseWindowTest::importThroughTheFileDialog()
{
    startServices(kFixture);
    QVERIFY(openFromMenu());
    const QString file = tempFile(u"liste.gid"_s);
    // Four lines for four rules. 1234567 is cut to the GUID 123456 and its name replaces ^1Fox42.
    // 12345 is too short and adds nothing. The control byte 0E separates like a blank and is not
    // part of the name; its escape ends before the s, which is no hex digit. A name of 45 letters
    // is cut to 40.
    QVERIFY(korvix::files::writeAtomically(file.toStdString(), "1234567 Seven Digits\r\n"
                                                               "12345 Five Digits\r\n"
                                                               "222222\x0Eshifted out name\r\n"
                                                               "444444 " +
                                                                   std::string(45, 'L') + "\r\n"));
    korvix::FileDialog::setNextFileName(file);
    click("Button4");

    // Known GUIDs keep their place and new ones go to the end, so four records and two additions
    // make six.
    const QStringList expected{u"123456|Seven Digits"_s,     u"654321|Grün"_s,
                               u"111111|Max Mustermann"_s,   u"333333|fox"_s,
                               u"222222|shifted out name"_s, u"444444|"_s + QString(40, u'L')};
    QCOMPARE(shownRows(grid()->model()), expected);
    QCOMPARE(countText(), u"Guids in Datenbank: 6"_s);
    QCOMPARE(rowsOf(records()), expected);
    QVERIFY(korvix::MessageBox::shown().isEmpty());
    QCOMPARE(rowsOf(savedAfterAutosave()), expected);
}

// A round trip: importing the exported file must neither add duplicates nor change names, although
// each of its GUIDs exists already.
void GuidDatabaseWindowTest::exportThenImportChangesNothing()
{
    startServices(kFixture);
    QVERIFY(openFromMenu());
    const QString file = tempFile(u"export.gid"_s);
    korvix::FileDialog::setNextFileName(file);
    click("Button3");
    // Fixes the file format to the byte: a blank after the GUID, colour codes kept, names in
    // Latin-1 and lines ending in CR LF.
    QCOMPARE(korvix::files::readAll(file.toStdString()),
             std::string("123456 ^1Fox42\r\n654321 Gr\xFCn\r\n111111 Max Mustermann\r\n333333 fox\r\n"));

    korvix::FileDialog::setNextFileName(file);
    click("Button4");
    QCOMPARE(rowsOf(records()), rowsOf(kFixture));
    QCOMPARE(shownRows(grid()->model()), rowsOf(kFixture));
    QVERIFY(korvix::MessageBox::shown().isEmpty());
}

void GuidDatabaseWindowTest::cancelledOrFailedFiles_data()
{
    QTest::addColumn<QString>("button");
    // Relative to the data folder; empty answers as a cancel.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");

    QTest::newRow("import cancelled") << u"Button4"_s << QString() << QString();
    QTest::newRow("export cancelled") << u"Button3"_s << QString() << QString();
    // A file that cannot be read changes nothing and shows no message, unlike the failed export
    // below.
    QTest::newRow("import of a file that is gone") << u"Button4"_s << u"gone.gid"_s << QString();
    QTest::newRow("export into a missing folder")
        << u"Button3"_s << u"gone/list.gid"_s << u"Die Guidliste konnte nicht gespeichert werden: "_s;
}

void GuidDatabaseWindowTest::cancelledOrFailedFiles()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    startServices(kFixture);
    QVERIFY(openFromMenu());
    // Hidden files are listed too, so a leftover temporary file from a failed export would be
    // noticed.
    const auto entries = [this] {
        return QDir(m_dataDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();

    // An empty answer is passed on as it is. tempFile() would turn it into a path, and that is no
    // cancel.
    korvix::FileDialog::setNextFileName(answer.isEmpty() ? QString() : tempFile(answer));
    // The temporary byte array lives until the end of the statement, so the pointer is valid
    // during the whole click.
    click(button.toLatin1().constData());

    QCOMPARE(rowsOf(records()), rowsOf(kFixture));
    QCOMPARE(shownRows(grid()->model()), rowsOf(kFixture));
    QVERIFY(!m_services->data.guids.modified());
    QCOMPARE(entries(), before);
    if (message.isEmpty()) {
        QVERIFY(korvix::MessageBox::shown().isEmpty());
    } else {
        QCOMPARE(korvix::MessageBox::shown().size(), 1);
        // Compares just the beginning, because the reason that follows is not part of the
        // expectation.
        QVERIFY2(korvix::MessageBox::shown().constFirst().startsWith(message),
                 qPrintable(korvix::MessageBox::shown().constFirst()));
        QCOMPARE(korvix::MessageBox::shownCaptions(), QStringList{u"Guidliste exportieren"_s});
    }
}

void GuidDatabaseWindowTest::gridModel()
{
    startServices(kFixture);
    korvix::GuidDatabaseWindow& window = m_windows->guidDatabaseWindow();
    // Attached before any rows are loaded, so it watches the model through filling, clearing and
    // closing. Violations are reported as test failures.
    QAbstractItemModelTester tester(&window.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The window object exists before it is opened, but it holds no rows until then.
    QCOMPARE(window.gridModel().rowCount(), 0);

    QVERIFY(openFromMenu());
    QCOMPARE(window.gridModel().rowCount(), 4);
    QCOMPARE(window.gridModel().index(1, korvix::GuidGridModel::NameColumn).data().toString(), u"Grün"_s);
    QVERIFY(!(window.gridModel().flags(window.gridModel().index(0, 0)) & Qt::ItemIsEditable));
    korvix::MessageBox::setNextAnswer(QMessageBox::Yes);
    click("Button2");
    QCOMPARE(window.gridModel().rowCount(), 0);
    m_services->data.guids.nameForGuid(555555, "Back");
    QVERIFY(openFromMenu());
    QCOMPARE(window.gridModel().rowCount(), 1);
    // Closed without the OK button here, and the rows must be dropped just the same.
    window.close();
    QCOMPARE(window.gridModel().rowCount(), 0);
}

// Runs filling and searching with 100000 records, a size at which work repeated per row would be
// felt.
void GuidDatabaseWindowTest::largeDatabase()
{
    startServices({});
    korvix::GuidDatabase& guids = m_services->data.guids;
    constexpr int kCount = 100000;
    std::vector<GuidRecord> many;
    many.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        many.push_back({100000 + i, "^" + std::to_string(i % 10) + "Player " + std::to_string(i)});
    // Imports in one call. The GUIDs run from 100000 to 199999, so they are all different and have
    // six digits.
    guids.applyImport(many);

    korvix::GuidDatabaseWindow* window = openFromMenu();
    QVERIFY(window);
    QCOMPARE(grid()->model()->rowCount(), kCount);
    QCOMPARE(countText(), u"Guids in Datenbank: 100000"_s);
    QCOMPARE(grid()->model()->index(kCount - 1, 0).data().toString(), u"199999"_s);

    control<QLineEdit>("Edit1")->setText(u"player"_s);
    click("Button1");
    // Each name contains "Player" after its colour code, so the search returns the whole database,
    // the largest possible result. The last record has i = 99999, which gives the GUID 199999 and
    // the code ^9.
    QCOMPARE(window->resultModel().rowCount(), kCount);
    QCOMPARE(window->resultModel().stringList().constLast(), u"199999 / ^9Player 99999"_s);
}

void GuidDatabaseWindowTest::colourCodes()
{
    startServices({});
    korvix::ColourCodesDialog& dialog = m_windows->colourCodesWindow();
    QCOMPARE(korvix::designName(&dialog), u"TForm7"_s);
    QCOMPARE(dialog.windowTitle(), u"Farbcodes"_s);
    QVERIFY2(!dialog.parent(), "a top-level window of its own, not a child of the main window");
    for (const QAction* item : m_windows->mainWindow().findChildren<QAction*>())
        QVERIFY2(!item->text().contains(u"Farbcode"_s), "no command opens it");

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const struct
    {
        QString text;
        QColor colour;
    } expected[] = {
        {u"^^0 = schwarz"_s, QColor(0, 0, 0)},     {u"^1 = rot"_s, QColor(210, 0, 0)},
        {u"^2 = grün"_s, QColor(0, 159, 80)},      {u"^3 = gelb"_s, QColor(211, 201, 3)},
        {u"^4 = dunkelblau"_s, QColor(0, 0, 255)}, {u"^5 = türkis"_s, QColor(0, 210, 210)},
        {u"^6 = magenta"_s, QColor(255, 0, 255)},  {u"^7 = weiß"_s, QColor(255, 255, 255)},
        {u"^8 = teamfarbe"_s, QColor(0, 128, 64)}, {u"^9 = grau"_s, QColor(128, 128, 128)},
    };
    QCOMPARE(dialog.findChildren<QLabel*>().size(), 10);
    int previousTop = -1;
    for (int i = 0; i < 10; ++i) {
        const QString name = u"Label"_s + QString::number(i + 1);
        auto* label = korvix::findDesigned<QLabel>(dialog, name);
        QVERIFY2(label, qPrintable(name));
        QCOMPARE(label, dialog.codeLabel(i));
        QCOMPARE(label->text(), expected[i].text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->palette().color(QPalette::WindowText), expected[i].colour);
        const QColor background = label->palette().color(QPalette::Window);
        QVERIFY2(korvix::contrastRatio(expected[i].colour, background) >= 4.0, qPrintable(name));
        QCOMPARE(label->grab().toImage().pixelColor(0, 0), background);
        QVERIFY(label->geometry().top() > previousTop);
        previousTop = label->geometry().top();
    }

    auto* ok = korvix::findDesigned<QPushButton>(dialog, u"Button1"_s);
    QVERIFY(ok);
    QCOMPARE(ok->text(), u"&OK"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Opens all three windows and closes only the main one. The event loop ends by itself only if the
// other two do not keep it running.
void GuidDatabaseWindowTest::programEndsWithTheMainWindow()
{
    startServices(kFixture);
    korvix::MainWindow& main = m_windows->mainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(openFromMenu());
    m_windows->colourCodesWindow().show();
    // Qt ends a program on its last window only inside the application's event loop. A window that
    // wrongly keeps the program alive lets the guard end the loop instead.
    QTimer::singleShot(0, &main, [&main] { main.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    // After ten seconds the guard ends the loop with 1, so a failure shows as a wrong exit code
    // instead of a test that hangs.
    guard.start(10000);
    QCOMPARE(QApplication::exec(), 0);
}

QTEST_MAIN(GuidDatabaseWindowTest)
#include "GuidDatabaseWindowTest.moc"
