// The watch list's windows: the dialog "Spieler beobachten" takes only values that can be watched
// and says why not; the part "Beobachtungsliste" of the history window lists the entries and the
// alerts from the store and removes an entry.
#include "app/ProgramWindows.h"
#include "history/SqliteHistory.h"
#include "identity/FlagTable.h"
#include "storage/Cp1252.h"
#include "history/WatchList.h"
#include "ui/history/HistoryRowsModel.h"
#include "ui/history/PlayerHistoryWindow.h"
#include "ui/history/WatchEntryDialog.h"
#include "ui/history/WatchListPanel.h"
#include "ui/identity/GuidDatabaseWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerListPage.h"
#include "ui/widgets/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using Kind = korvix::history::WatchEntry::Kind;

class WatchWindowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { korvix::MessageBox::setTestMode(true); }
    void theDialogTakesWhatCanBeWatched();
    void theWatchListPartListsAndRemoves();
    void theWindowsAddThroughTheDialog();
};

void WatchWindowsTest::theDialogTakesWhatCanBeWatched()
{
    korvix::WatchEntryDialog dialog;
    struct Case
    {
        int kind; // the box's row: GUID, name pattern, address
        QString value;
        bool accepted;
        QString problem;
    };
    const Case cases[] = {
        {0, u"1234567"_s, true, {}},
        {0, u"0"_s, false, u"Eine GUID besteht nur aus Ziffern."_s},
        {0, u"12ab"_s, false, u"Eine GUID besteht nur aus Ziffern."_s},
        {1, u"  ^1B\u00e4d*  "_s, true, {}},
        {1, u"^1*"_s, false, u"Das Muster braucht mindestens ein Zeichen au\u00dfer Farbcodes und *."_s},
        {2, u"81.2.0.0/16"_s, true, {}},
        {2, u"81.2."_s, false, u"Bitte eine IPv4-Adresse oder einen Bereich wie 81.2.0.0/16 eingeben."_s},
    };
    for (const auto& c : cases) {
        dialog.kindBox()->setCurrentIndex(c.kind);
        dialog.valueEdit()->setText(c.value);
        dialog.noteEdit()->setText(u" aimbot "_s);
        dialog.setResult(QDialog::Rejected);
        dialog.accept();
        QCOMPARE(dialog.result() == QDialog::Accepted, c.accepted);
        QCOMPARE(dialog.problemLabel()->isHidden(), c.accepted);
        if (!c.accepted) {
            QCOMPARE(dialog.problemLabel()->text(), c.problem);
            continue;
        }
        const auto entry = dialog.filledIn();
        QVERIFY(entry.has_value());
        QCOMPARE(static_cast<int>(entry->kind), c.kind);
        QCOMPARE(QString::fromLatin1(entry->value.c_str()), QString::fromLatin1(entry->value.c_str()).trimmed());
        QCOMPARE(entry->note, std::string("aimbot"));
        QVERIFY(entry->added > 0);
    }
    // As the windows open it: prefilled, the old problem gone.
    korvix::history::WatchEntry prefilled;
    prefilled.kind = Kind::Name;
    prefilled.value = "^3No\xE4Key";
    dialog.prefill(prefilled);
    QCOMPARE(dialog.kindBox()->currentIndex(), 1);
    QCOMPARE(dialog.valueEdit()->text(), u"^3No\u00e4Key"_s);
    QVERIFY(dialog.noteEdit()->text().isEmpty());
    QVERIFY(dialog.problemLabel()->isHidden());
    QCOMPARE(dialog.filledIn()->value, std::string("^3No\xE4Key"));
}

void WatchWindowsTest::theWatchListPartListsAndRemoves()
{
    QTemporaryDir dir;
    auto opened = korvix::history::openSqliteHistory(dir.filePath(u"history.sqlite"_s).toStdString());
    QVERIFY(opened.ok());
    auto store = std::move(opened).value();
    korvix::history::WatchList& list = *store->watchList();
    const auto first = list.addEntry({0, Kind::Guid, "1234567", "wallhack", "admin", 1'800'000'000});
    const auto second = list.addEntry({0, Kind::Address, "81.2.0.0/16", "", "korvix2-cli (ops)", 1'800'000'100});
    QVERIFY(first.ok() && second.ok());
    QVERIFY(list.appendAlert({1'800'000'200, first->id, "^1Cheat^7er", "1234567", "81.2.69.160", "203.0.113.7:28960"})
                .ok());
    QVERIFY(list.appendAlert({1'800'000'300, second->id, "Other", "", "81.2.1.1", "203.0.113.8:28960"}).ok());

    const korvix::FlagTable flags;
    korvix::PlayerHistoryWindow window(store.get(), flags, {});
    QSignalSpy added(&window, &korvix::PlayerHistoryWindow::watchRequested);
    QSignalSpy changed(&window, &korvix::PlayerHistoryWindow::watchListChanged);
    window.showWatchList();
    korvix::WatchListPanel& panel = window.watchPanel();
    const korvix::HistoryRowsModel& entries = panel.entriesModel();
    QCOMPARE(entries.rowCount(), 2);
    QCOMPARE(entries.rows()[0].cells.mid(0, 4), (QStringList{u"GUID"_s, u"1234567"_s, u"wallhack"_s, u"admin"_s}));
    QCOMPARE(entries.rows()[1].cells.mid(0, 4),
             (QStringList{u"Adresse oder Bereich"_s, u"81.2.0.0/16"_s, QString(), u"korvix2-cli (ops)"_s}));
    const korvix::HistoryRowsModel& alerts = panel.alertsModel();
    QCOMPARE(alerts.rowCount(), 2);
    QCOMPARE(alerts.rows()[0].cells.mid(1),
             (QStringList{u"Other"_s, QString(), u"81.2.1.1"_s, u"203.0.113.8:28960"_s, QString()}));
    QCOMPARE(alerts.rows()[1].cells.mid(1),
             (QStringList{u"Cheater"_s, u"1234567"_s, u"81.2.69.160"_s, u"203.0.113.7:28960"_s, u"wallhack"_s}));

    auto* remove = panel.findChild<QPushButton*>(u"removeWatchEntryButton"_s);
    QVERIFY2(!remove->isEnabled(), "nothing chosen yet");
    panel.entriesView()->setCurrentIndex(entries.index(0, 0));
    QVERIFY(remove->isEnabled());
    remove->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list.entries()->size(), std::size_t(1));
    QCOMPARE(list.entries()->front().id, second->id);
    QCOMPARE(entries.rowCount(), 1);
    // The log keeps the alert; its entry's note is gone with the entry.
    QCOMPARE(alerts.rowCount(), 2);
    QCOMPARE(alerts.rows()[1].cells.value(5), QString());

    panel.findChild<QPushButton*>(u"addWatchEntryButton"_s)->click();
    QCOMPARE(added.count(), 1);
}

// Each window's request opens the one dialog, prefilled; OK adds the entry to the store with the
// desktop user as its author, Cancel adds nothing.
void WatchWindowsTest::theWindowsAddThroughTheDialog()
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    const std::filesystem::path folder = dir.path().toStdString();
    korvix::AppServices services(korvix::DataFolder(folder, folder));
    korvix::ProgramWindows windows(services);
    korvix::WatchEntryDialog& dialog = windows.watchEntryDialog();
    struct Case
    {
        std::function<void()> request;
        int kind;
        QString value;
        bool ok;
    };
    korvix::history::WatchEntry fromGrid;
    fromGrid.kind = Kind::Name;
    fromGrid.value = "^1Camp\xE4r";
    const Case cases[] = {
        {[&] { Q_EMIT windows.guidDatabaseWindow().watchRequested(u"4242"_s); }, 0, u"4242"_s, true},
        {[&] { Q_EMIT windows.mainWindow().playerList().watchRequested(fromGrid); }, 1, u"^1Camp\u00e4r"_s, true},
        {[&] { Q_EMIT windows.playerHistoryWindow().watchRequested(fromGrid); }, 1, u"^1Camp\u00e4r"_s, false},
    };
    std::size_t added = 0;
    for (const auto& c : cases) {
        // Read while the dialog is open, compared once it is closed again.
        bool seen = false;
        int kind = -1;
        QString value;
        QTimer::singleShot(0, &dialog, [&] {
            seen = dialog.isVisible();
            kind = dialog.kindBox()->currentIndex();
            value = dialog.valueEdit()->text();
            dialog.noteEdit()->setText(u"seen on 3 Jan"_s);
            if (c.ok)
                dialog.accept();
            else
                dialog.reject();
        });
        c.request();
        QVERIFY(seen);
        QCOMPARE(kind, c.kind);
        QCOMPARE(value, c.value);
        added += c.ok ? 1 : 0;
        const auto entries = services.windowHistory()->watchList()->entries();
        QCOMPARE(entries->size(), added);
        if (c.ok) {
            QCOMPARE(QString::fromStdString(korvix::cp1252::toUtf8(entries->back().value)), c.value);
            QCOMPARE(entries->back().note, std::string("seen on 3 Jan"));
            QCOMPARE(entries->back().addedBy, korvix::WatchEntryDialog::desktopUser());
        }
    }
}

QTEST_MAIN(WatchWindowsTest)
#include "WatchWindowsTest.moc"
