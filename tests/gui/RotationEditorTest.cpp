// "Maprotation-Editor" against a simulated server: the rotation read when it opens, the editing
// commands, and the one line queued by "Übernehmen".
#include "app/ProgramWindows.h"
#include "ui/widgets/DesignNames.h"
#include "core/Server.h"
#include "testserver/ServerFarm.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/RotationEditorDialog.h"
#include "ui/widgets/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
namespace ts = korvix::testserver;
using korvix::RotationEditorDialog;

namespace {

// Given both to the simulated server and, by addServer, to the program's own entry for it, so the
// rcon read is accepted.
constexpr const char* kPassword = "rotation-pw";
// Only the first map has a gametype in front of it, so the other two steps carry an empty one.
// Tests that move or delete steps rely on this to show that the gametype travels with its own map.
constexpr const char* kRotation = "gametype sd map mp_carentan map mp_harbor map mp_dawnville";
// The first two maps are missing from the rotation, so a test that adds one gets a step that can't
// be mistaken for an existing one.
const std::vector<std::string> kMaps = {"mp_toujane", "mp_burgundy", "mp_carentan", "mp_harbor", "mp_dawnville"};
// A row reads "map / gametype". A step without a gametype keeps the separator and its trailing
// blank, as in "mp_harbor / ".
const QStringList kShownRotation = {u"mp_carentan / sd"_s, u"mp_harbor / "_s, u"mp_dawnville / "_s};

QStringList rows(const QListWidget* list)
{
    QStringList out;
    for (int row = 0; row < list->count(); ++row)
        out << list->item(row)->text();
    return out;
}

int selectedRow(const QListWidget* list)
{
    // Goes by the selection, not by currentRow(): clearSelection() leaves the current row in
    // place, so currentRow() could name a row that is no longer selected.
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// Runs the steps once the dialog's own event loop runs, and closes it if they left it open.
class WhileShown : public QObject
{
public:
    // The dialog must outlive this object, which holds a reference to it and takes its event
    // filter off again in the destructor.
    WhileShown(QDialog& dialog, std::function<void()> steps) : m_dialog(dialog), m_steps(std::move(steps))
    {
        dialog.installEventFilter(this);
    }
    ~WhileShown() override { m_dialog.removeEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The flag limits the steps to the first Show event, so a dialog hidden and shown again
        // within one opening doesn't run them twice.
        if (watched == &m_dialog && event->type() == QEvent::Show && !shown) {
            shown = true;
            // Queued, because the Show event arrives before the dialog's own loop is running. The
            // call waits for that loop, so the steps can click and close the dialog. With this
            // object as context, a call still pending when it is destroyed is dropped.
            QMetaObject::invokeMethod(
                this,
                [this] {
                m_steps();
                // A failed check inside the steps returns from them early, with the dialog still
                // open. Without this the modal loop would never end and the test would hang.
                if (m_dialog.isVisible())
                    m_dialog.reject();
                },
                Qt::QueuedConnection);
        }
        // The base class returns false, so the dialog still gets its event.
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog& m_dialog;
    std::function<void()> m_steps;
};

} // namespace

// Each test function gets a fresh simulated server, program and temporary folder from init(). A
// test opens the editor through open(), works its controls by their design names while it is
// shown, and then compares the commands queued on the selected server or the rcon log of the
// simulated one.
class RotationEditorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithTheServersRotationAndMaps();
    void sendsAnUnchangedRotationBackAsItCame();
    void aRotationLongerThanOneDatagramIsReadWhole();
    void aRotationTheServerWouldCutIsNotSent();
    void captions_data();
    void captions();
    void editing_data();
    void editing();
    void abbruchQueuesNothingAndTheNextOpeningReadsAgain();
    void gametypeChoiceStaysBetweenOpenings();
    void withoutRconPasswordTheListsAreEmptyAndNothingIsQueued();
    void withoutASelectedServerTheEditorStaysClosed();

private:
    std::shared_ptr<korvix::Server> addServer(const std::string& password);
    // Asks for the editor as the maps page does and runs `steps` while it is shown; false when it
    // did not open.
    bool open(const std::function<void()>& steps = [] {});
    template <typename T>
    T* control(const char* name) const
    {
        return korvix::findDesigned<T>(editor(), QString::fromLatin1(name));
    }
    // One editor object serves each opening within a test, so control states such as the chosen
    // gametype can last from one opening to the next.
    RotationEditorDialog& editor() const { return m_windows->rotationEditor(); }
    QListWidget* maps() const { return control<QListWidget>("ListBox1"); }
    QListWidget* steps() const { return control<QListWidget>("ListBox2"); }
    QComboBox* gametypes() const { return control<QComboBox>("ComboBox1"); }
    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    // A real double-click: QTest's double-click event alone comes without the press before it.
    void doubleClick(QListWidget* list, int row) const
    {
        // visualItemRect() is in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list itself. The row must exist, as item() gives null otherwise.
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    std::vector<std::string> queued() const
    {
        const auto lines = m_server->takeCommands();
        return {lines.begin(), lines.end()};
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ts::ServerFarm> m_farm;
    // Points into m_farm, so it is valid only until cleanup() resets the farm; init() sets it
    // anew.
    ts::GameServer* m_game = nullptr;
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::ProgramWindows> m_windows;
    std::shared_ptr<korvix::Server> m_server;
};

void RotationEditorTest::initTestCase()
{
    // The message boxes are then recorded for MessageBox::shown() and don't wait for an answer,
    // which would block the steps running inside the editor.
    korvix::MessageBox::setTestMode(true);
}

void RotationEditorTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before the services and windows are built, so that whatever they look up through this
    // variable lands in the temporary folder and not in the user's own settings.
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u"/config"_s).toLocal8Bit());
    m_farm = std::make_unique<ts::ServerFarm>();
    ts::ServerConfig config;
    config.rconPassword = kPassword;
    config.variables = {{"sv_mapRotation", kRotation}};
    m_game = &m_farm->addServer(config);
    // The server has to run before addServer() below, which takes its port for the program's
    // entry.
    m_farm->start();
    const std::filesystem::path dir = m_dir->path().toStdString();
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_windows = std::make_unique<korvix::ProgramWindows>(*m_services);
    m_windows->mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_windows->mainWindow()));
    m_server = addServer(kPassword);
}

void RotationEditorTest::cleanup()
{
    // Taken down in the reverse order of init(): the windows were built on the services, and the
    // folder holding the data goes last.
    m_server.reset();
    m_windows.reset();
    m_services.reset();
    m_farm.reset();
    m_dir.reset();
}

std::shared_ptr<korvix::Server> RotationEditorTest::addServer(const std::string& password)
{
    korvix::ServerSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = m_game->port();
    settings.rconPassword = password;
    auto server = std::make_shared<korvix::Server>(settings);
    // The state is set by hand, so the tests needn't wait for a status query before the server
    // counts as online and has a map list.
    server->update([](korvix::ServerState& s) {
        s.status.online = true;
        s.status.mapList = kMaps;
    });
    m_services->data.servers.append(server);
    m_services->serversChanged();
    // Selects the entry just appended, which is the last one: row 0 for the server from init(),
    // row 1 for a second one added by a test.
    m_windows->mainWindow().selectServer(static_cast<int>(m_services->data.servers.count()) - 1);
    return server;
}

bool RotationEditorTest::open(const std::function<void()>& steps)
{
    WhileShown whileShown(editor(), steps);
    // The emit has to last until the editor is closed again, because whileShown dies on return and
    // would take the pending steps with it. If the editor doesn't open, the steps never run and
    // shown stays false.
    Q_EMIT m_windows->mainWindow().rotationEditorRequested();
    return whileShown.shown;
}

void RotationEditorTest::opensWithTheServersRotationAndMaps()
{
    korvix::MainWindow& main = m_windows->mainWindow();
    // The read runs before the editor is shown: input is blocked, but the busy indicator stays hidden.
    struct DuringRead
    {
        bool seen = false;
        QString indicator;
        // These two start with the values that fail the checks below. The empty indicator text
        // would pass by itself, so "seen" is checked first to prove that the timer fired.
        bool abortShown = true;
        bool menuEnabled = true;
    } during;
    QTimer reading;
    reading.setSingleShot(true);
    connect(&reading, &QTimer::timeout, this, [&] {
        during.seen = true;
        during.indicator = korvix::findDesigned<QLabel>(main, u"Label15"_s)->text();
        during.abortShown = korvix::findDesigned<QPushButton>(main, u"Button15"_s)->isVisible();
        during.menuEnabled = main.menuBar()->isEnabled();
    });
    // A zero timeout fires as soon as events are processed, which first happens while the rotation
    // is being read, before the editor appears.
    reading.start(0);

    bool checked = false;
    QVERIFY(open([&] {
        checked = true;
        QVERIFY(during.seen);
        QCOMPARE(during.indicator, QString());
        QVERIFY(!during.abortShown);
        QVERIFY(!during.menuEnabled);
        // The menu bar was disabled during the read and must be enabled again by the time the
        // editor is shown.
        QVERIFY(main.menuBar()->isEnabled());

        QCOMPARE(korvix::designName(&editor()), u"TForm11"_s);
        QCOMPARE(editor().windowTitle(), u"Maprotation-Editor"_s);
        QVERIFY2(!editor().parent(), "a top-level window of its own, not a child of the main window");
        QCOMPARE(QApplication::activeModalWidget(), &editor());
        QCOMPARE(editor().windowOpacity(), 1.0);
        // center() rounds to whole pixels, so each axis may be off by one without the editor being
        // misplaced.
        const QPoint offset = editor().geometry().center() - main.geometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, "centred on the main window");

        QCOMPARE(rows(steps()), kShownRotation);
        QCOMPARE(selectedRow(steps()), -1);
        QCOMPARE(rows(maps()),
                 (QStringList{u"mp_toujane"_s, u"mp_burgundy"_s, u"mp_carentan"_s, u"mp_harbor"_s, u"mp_dawnville"_s}));
    }));
    QVERIFY(checked);
    // The rotation can still be read after the editor has closed. An entry holds the gametype
    // first and the map second, the other way round from the text in the list.
    QCOMPARE(editor().rotation(),
             (std::vector<korvix::RotationEntry>{{"sd", "mp_carentan"}, {"", "mp_harbor"}, {"", "mp_dawnville"}}));
    // The variable's name alone, without a value, asks for its content. It was the last rcon
    // command to reach the server.
    QCOMPARE(m_game->rconLog().back().command, std::string("sv_maprotation"));
}

void RotationEditorTest::sendsAnUnchangedRotationBackAsItCame()
{
    QVERIFY(open([this] { click("Button3"); }));
    QVERIFY(!editor().isVisible());
    // Each step is written with a blank after it, so the line ends in a blank before the closing
    // quote that the server's own text didn't have.
    QCOMPARE(queued(), std::vector<std::string>{
                           "set sv_maprotation \"gametype sd map mp_carentan map mp_harbor map mp_dawnville \""});
}

void RotationEditorTest::aRotationLongerThanOneDatagramIsReadWhole()
{
    // Real servers print long rotations over several datagrams; sending back a cut list would lose maps.
    std::string rotation = "gametype tdm";
    // Gives 12 + 10 * 10 + 50 * 11 = 662 characters, so at 200 per print the answer needs at least
    // four datagrams. The line sent back has 684 characters and stays below the limit tested in
    // the next function.
    for (int i = 0; i < 60; ++i)
        rotation += " map mp_c" + std::to_string(i);
    m_game->setVariable("sv_mapRotation", rotation);
    m_game->setPrintChunkSize(200);
    QVERIFY(open([this] {
        QCOMPARE(steps()->count(), 60);
        click("Button3");
    }));
    QCOMPARE(queued(), std::vector<std::string>{"set sv_maprotation \"" + rotation + " \""});
}

void RotationEditorTest::aRotationTheServerWouldCutIsNotSent()
{
    // The games keep 1023 bytes of an rcon line: a longer one would lose the last maps.
    std::string rotation = "gametype tdm";
    // Gives 12 + 10 * 20 + 50 * 21 = 1262 characters. With the command, the quotes and the last
    // blank the line would be 1284 long, well over 1023.
    for (int i = 0; i < 60; ++i)
        rotation += " map mp_custom_map_" + std::to_string(i);
    m_game->setVariable("sv_mapRotation", rotation);
    // Drops boxes recorded earlier, so that the count of one below stands for this refusal alone.
    korvix::MessageBox::clearShown();
    QVERIFY(open([this] {
        QCOMPARE(steps()->count(), 60);
        click("Button3");
        // The refusal leaves the editor open with its steps, so the user can shorten the rotation
        // and try again.
        QVERIFY(editor().isVisible());
        QCOMPARE(korvix::MessageBox::shown().size(), 1);
        QVERIFY(korvix::MessageBox::shown().first().contains(u"Maps abschneiden"_s));
        // Removing steps until it fits sends it.
        for (int i = 0; i < 15; ++i) {
            // Deleting leaves no row selected, so the first row has to be picked anew each time.
            // The 45 steps left, 15 to 59, take 21 characters each: 945 + 21 for the command and
            // quotes = 966, which fits.
            steps()->setCurrentRow(0);
            click("Button2");
        }
        click("Button3");
    }));
    QVERIFY(!editor().isVisible());
    const auto lines = queued();
    QCOMPARE(lines.size(), std::size_t(1));
    QVERIFY(lines[0].size() <= 1023);
}

void RotationEditorTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("maps") << u"Label1"_s << u"Verfügbare Maps auf Server"_s;
    QTest::newRow("rotation") << u"Label2"_s << u"Aktuelle Maprotation"_s;
    QTest::newRow("gametype") << u"Label3"_s << u"Spieletyp"_s;
    QTest::newRow("add") << u"Button1"_s << u"-->"_s;
    QTest::newRow("delete") << u"Button2"_s << u"Sel. Map &löschen"_s;
    QTest::newRow("apply") << u"Button3"_s << u"Ü&bernehmen"_s;
    QTest::newRow("cancel") << u"Button4"_s << u"&Abbruch"_s;
    QTest::newRow("up") << u"Button5"_s << u"Nach &oben versch."_s;
    QTest::newRow("down") << u"Button6"_s << u"Nach &unten Versch."_s;
}

void RotationEditorTest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QVERIFY(open([&] {
        // Looked up as a plain QWidget because the rows name both labels and buttons; the cast
        // below then decides which text() to read.
        QWidget* widget = korvix::findDesigned<QWidget>(editor(), name);
        QVERIFY2(widget && widget->isVisible(), qPrintable(name));
        if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), caption);
        else
            QCOMPARE(qobject_cast<QLabel*>(widget)->text(), caption);
    }));
}

void RotationEditorTest::editing_data()
{
    // Each step: "add MAP TYPE" or "dblclick-left MAP TYPE" picks the map ("-": none) and the
    // gametype; "delete", "dblclick-right", "up" and "down" act on a row of the rotation ("-": none
    // selected, ".": the selection left by the step before).
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("sent");

    const QString start = u"gametype sd map mp_carentan map mp_harbor map mp_dawnville "_s;
    const auto line = [](const QString& text) -> QString { return u"set sv_maprotation \""_s + text + u'"'; };
    // "---" stands for no gametype: the new row ends after the separator and the line gets no
    // "gametype" word for it. Adding leaves the rotation without a selection.
    QTest::newRow("add without gametype")
        << QStringList{u"add mp_toujane ---"_s} << kShownRotation + QStringList{u"mp_toujane / "_s} << -1
        << line(start + u"map mp_toujane "_s);
    // The gametype is sent as the list spells it, in capitals, while the "sd" read from the server
    // keeps its small letters.
    QTest::newRow("add with CTF") << QStringList{u"add mp_burgundy CTF"_s}
                                  << kShownRotation + QStringList{u"mp_burgundy / CTF"_s} << -1
                                  << line(start + u"gametype CTF map mp_burgundy "_s);
    QTest::newRow("add by double-click") << QStringList{u"dblclick-left mp_toujane HQ"_s}
                                         << kShownRotation + QStringList{u"mp_toujane / HQ"_s} << -1
                                         << line(start + u"gametype HQ map mp_toujane "_s);
    QTest::newRow("add without a map picked") << QStringList{u"add - DM"_s} << kShownRotation << -1 << line(start);
    QTest::newRow("delete by button") << QStringList{u"delete 1"_s}
                                      << QStringList{u"mp_carentan / sd"_s, u"mp_dawnville / "_s} << -1
                                      << line(u"gametype sd map mp_carentan map mp_dawnville "_s);
    // The first step takes its "sd" along when it goes. The next one doesn't inherit it, so the
    // line starts with "map".
    QTest::newRow("delete by double-click")
        << QStringList{u"dblclick-right 0"_s} << QStringList{u"mp_harbor / "_s, u"mp_dawnville / "_s} << -1
        << line(u"map mp_harbor map mp_dawnville "_s);
    QTest::newRow("delete with nothing selected") << QStringList{u"delete -"_s} << kShownRotation << -1 << line(start);
    QTest::newRow("move up") << QStringList{u"up 2"_s}
                             << QStringList{u"mp_carentan / sd"_s, u"mp_dawnville / "_s, u"mp_harbor / "_s} << 1
                             << line(u"gametype sd map mp_carentan map mp_dawnville map mp_harbor "_s);
    // The gametype moves with its map: mp_carentan keeps "sd" in row 1, and mp_harbor now stands
    // before any gametype. The selection follows the moved step.
    QTest::newRow("move down") << QStringList{u"down 0"_s}
                               << QStringList{u"mp_harbor / "_s, u"mp_carentan / sd"_s, u"mp_dawnville / "_s} << 1
                               << line(u"map mp_harbor gametype sd map mp_carentan map mp_dawnville "_s);
    QTest::newRow("first up does nothing") << QStringList{u"up 0"_s} << kShownRotation << 0 << line(start);
    QTest::newRow("last down does nothing") << QStringList{u"down 2"_s} << kShownRotation << 2 << line(start);
    QTest::newRow("moves with nothing selected")
        << QStringList{u"up -"_s, u"down -"_s} << kShownRotation << -1 << line(start);
    // "up 2" brings mp_dawnville to row 1, and "up ." takes it on to row 0. That works only if the
    // first move left the moved step selected.
    QTest::newRow("moved step moves on") << QStringList{u"up 2"_s, u"up ."_s}
                                         << QStringList{u"mp_dawnville / "_s, u"mp_carentan / sd"_s, u"mp_harbor / "_s}
                                         << 0 << line(u"map mp_dawnville gametype sd map mp_carentan map mp_harbor "_s);
    // The rows below move up after each deletion, so row 0 is right three times. An emptied
    // rotation is still sent, as an empty pair of quotes.
    QTest::newRow("all deleted") << QStringList{u"delete 0"_s, u"delete 0"_s, u"dblclick-right 0"_s} << QStringList{}
                                 << -1 << line(QString());
}

void RotationEditorTest::editing()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, shown);
    QFETCH(int, selected);
    QFETCH(QString, sent);

    bool done = false;
    QVERIFY(open([&] {
        for (const QString& action : actions) {
            const QStringList words = action.split(u' ');
            const QString& verb = words[0];
            if (verb == u"add"_s || verb == u"dblclick-left"_s) {
                // A gametype missing from the list gives index -1 and thus an empty text, which
                // the check on the next line catches.
                gametypes()->setCurrentIndex(gametypes()->findText(words[2]));
                QVERIFY(gametypes()->currentText() == words[2]);
                // No map is called "-", so that word finds nothing and Button1 is clicked with no
                // map selected.
                const auto found = maps()->findItems(words[1], Qt::MatchExactly);
                if (verb == u"add"_s) {
                    maps()->clearSelection();
                    if (!found.isEmpty())
                        found.first()->setSelected(true);
                    click("Button1");
                } else {
                    QVERIFY(!found.isEmpty());
                    doubleClick(maps(), maps()->row(found.first()));
                }
                continue;
            }
            // "dblclick-right" selects no row beforehand because the double-click has to pick its
            // row by itself. "." also changes nothing here, so the selection from the step before
            // counts.
            if (words[1] == u"-"_s)
                steps()->clearSelection();
            else if (words[1] != u"."_s && verb != u"dblclick-right"_s)
                steps()->setCurrentRow(words[1].toInt());
            if (verb == u"delete"_s)
                click("Button2");
            else if (verb == u"dblclick-right"_s)
                doubleClick(steps(), words[1].toInt());
            else if (verb == u"up"_s)
                click("Button5");
            else if (verb == u"down"_s)
                click("Button6");
            else
                QFAIL(qPrintable(verb));
        }
        QCOMPARE(rows(steps()), shown);
        QCOMPARE(selectedRow(steps()), selected);
        done = true;
        click("Button3");
    }));
    // A failed check leaves only the lambda, not this function. The flag ends the test here,
    // before the queue is compared.
    QVERIFY(done);
    QCOMPARE(queued(), std::vector<std::string>{sent.toStdString()});
}

void RotationEditorTest::abbruchQueuesNothingAndTheNextOpeningReadsAgain()
{
    QVERIFY(open([this] {
        steps()->setCurrentRow(0);
        click("Button2");
        QCOMPARE(steps()->count(), 2);
        click("Button4");
        QVERIFY(!editor().isVisible());
    }));
    QVERIFY(queued().empty());

    // Changed between the openings: an editor that kept its old steps, or the two left after the
    // deletion, would not show this single map. These steps leave the editor open, so WhileShown
    // rejects it, which must queue nothing either.
    m_game->setVariable("sv_mapRotation", "map mp_toujane");
    QVERIFY(open([this] { QCOMPARE(rows(steps()), QStringList{u"mp_toujane / "_s}); }));
    QVERIFY(queued().empty());
}

void RotationEditorTest::gametypeChoiceStaysBetweenOpenings()
{
    QVERIFY(open([this] {
        QStringList items;
        for (int i = 0; i < gametypes()->count(); ++i)
            items << gametypes()->itemText(i);
        QCOMPARE(items, (QStringList{u"---"_s, u"DM"_s, u"TDM"_s, u"SD"_s, u"CTF"_s, u"HQ"_s, u"BEL"_s, u"BAS"_s,
                                     u"DOM"_s, u"RE"_s}));
        QVERIFY(!gametypes()->isEditable());
        QCOMPARE(gametypes()->currentText(), u"---"_s);
        gametypes()->setCurrentIndex(gametypes()->findText(u"TDM"_s));
        click("Button4");
    }));
    QVERIFY(open([this] {
        QCOMPARE(gametypes()->currentText(), u"TDM"_s);
        // Item 0 is mp_toujane, the first map of kMaps. It is added with the gametype kept from
        // the first opening, without touching the combo box again.
        maps()->item(0)->setSelected(true);
        click("Button1");
        click("Button3");
    }));
    QCOMPARE(queued(), std::vector<std::string>{"set sv_maprotation \"gametype sd map mp_carentan map mp_harbor map "
                                                "mp_dawnville gametype TDM map mp_toujane \""});
}

void RotationEditorTest::withoutRconPasswordTheListsAreEmptyAndNothingIsQueued()
{
    // Opened first for a server with rcon rights: nothing of that opening may remain.
    QVERIFY(open());
    auto guest = addServer("");
    // addServer() fills in kMaps for any server, so the list is emptied afterwards to have a
    // server that reported no maps.
    guest->update([](korvix::ServerState& s) { s.status.mapList.clear(); });
    // The opening above has already read the rotation over rcon. With the log cleared here, an
    // empty log at the end proves that the server without a password was sent no rcon command.
    m_game->clearRconLog();
    QVERIFY(open([this] {
        QCOMPARE(steps()->count(), 0);
        QCOMPARE(maps()->count(), 0);
        // Unlike the rotation emptied by hand in editing(), which is sent as empty quotes, an
        // empty list that was never read must not be sent.
        click("Button3");
    }));
    QVERIFY(guest->takeCommands().empty());
    QVERIFY(m_game->rconLog().empty());
}

void RotationEditorTest::withoutASelectedServerTheEditorStaysClosed()
{
    // The only server is in row 0, so row 5 doesn't exist and the selection ends up empty.
    m_windows->mainWindow().selectServer(5);
    QVERIFY(!m_windows->mainWindow().selectedServer());
    QVERIFY(!open());
    QVERIFY(!editor().isVisible());
}

QTEST_MAIN(RotationEditorTest)
#include "RotationEditorTest.moc"
