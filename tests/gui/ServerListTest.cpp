#include "core/Server.h"
#include "ui/widgets/DesignNames.h"
#include "storage/DataFolder.h"
#include "storage/SecretBox.h"
#include "ui/main/AppServices.h"
#include "ui/widgets/ColourText.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui/main/ServerGridDelegate.h"
#include "ui/main/ServerGridHeader.h"
#include "ui/main/ServerGridModel.h"
#include "ui/main/ServerGridView.h"
#include "ui/main/ServerListCommands.h"
#include "ui/main/MainWindow.h"
#include "ui/main/AddServerDialog.h"
#include "ui/main/EditServerDialog.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using korvix::ServerGridModel;

namespace {

// A run of visible characters in one colour. A list of them says what drawColourText must leave on
// screen once the codes are gone.
struct Segment
{
    QString text;
    QColor colour;
};
using Segments = QList<Segment>;

struct ServerFixture
{
    std::string ip;
    int port = 28960;
    std::string name{};
    int ping = 0;
    int statusPlayers = 0;
    std::string countryCode{};
    bool online = true;
    bool killcam = false;
};

const QColor kBlack(0, 0, 0);
const QColor kRed(210, 0, 0);
const QColor kGreen(0, 159, 80);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
// Must differ from all the text colours above, because inkColours tells text from ground by this
// value alone.
const QColor kBackground(40, 80, 120);
constexpr QRect kCell(0, 0, 240, 30);

// Without smoothing a glyph pixel has exactly the pen's colour. Blended edge pixels would add
// colours to the set that inkColours collects.
QFont sharpFont()
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Paints on an image of the cell's size with the shared font and ground, so that the drawn and the
// expected picture can differ only by what the paint callback does.
template <typename Paint>
QImage renderCell(Paint paint)
{
    QImage image(kCell.size(), QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(sharpFont());
    paint(painter);
    return image;
}

// What a colour-coded text must look like, built from the visible characters and their colours.
QImage expectedCell(bool plain, const QString& raw, const Segments& segments, int spacing)
{
    // Plain text is drawn in one call with its baseline at 1 + ascent. Coded text sits one pixel
    // lower and goes character by character: with spacing 1, a character 9 pixels wide moves x
    // from 2 to 12.
    return renderCell([&](QPainter& painter) {
        const QFontMetrics metrics(painter.font());
        if (plain) {
            painter.setPen(kBlack);
            painter.drawText(QPoint(2, 1 + metrics.ascent()), raw);
            return;
        }
        int x = 2;
        for (const Segment& segment : segments) {
            painter.setPen(segment.colour);
            for (const QChar c : segment.text) {
                painter.drawText(QPoint(x, 2 + metrics.ascent()), QString(c));
                x += metrics.horizontalAdvance(c) + spacing;
            }
        }
    });
}

// Collects the colours that are not the ground. The alpha byte is set to 0xFF because
// QColor::rgb() returns opaque values and the sets are compared as plain numbers.
QSet<QRgb> inkColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
            if (pixel != kBackground.rgb())
                colours.insert(pixel);
        }
    }
    return colours;
}

// Delivers the event at once, without moving the real pointer. The button is the one that caused
// the event, the buttons are those held afterwards: a drag move has NoButton and LeftButton, a
// release has LeftButton and NoButton.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Needed to pass Segments through a test data column. The macro specialises a Qt template and
// therefore has to stand outside the unnamed namespace and before the first use in addColumn.
Q_DECLARE_METATYPE(Segments)

class ServerListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the tests through these private slots. initTestCase runs once, init and
    // cleanup run around every test and data row, and a slot ending in _data supplies the rows for
    // its namesake.
    void initTestCase();
    void init();
    void cleanup();

    void entryLine_data();
    void entryLine();
    void entryLineHintRule();
    void runtimeTextsShownWhenUsed();
    void newServersGoOnTop();
    void providerLookedUpInBackground();
    void addDialog();
    void editDialog_data();
    void editDialog();
    void editWithoutSelectionDoesNothing();
    void editKeepsAPasswordThatCannotBeRead();
    void deleteServer();
    void deleteAll_data();
    void deleteAll();
    void clipboard();
    void sortByColumn_data();
    void sortByColumn();
    void sortStateToggles();
    void dragRowMovesServer();
    void hoverCursorAndSelection();
    void visibleRowsFollowScrolling();
    void gridPainting();
    void rowsKeepTheirHeightWhateverTheFonts_data();
    void rowsKeepTheirHeightWhateverTheFonts();
    void pingScale_data();
    void pingScale();
    void drawColourText_data();
    void drawColourText();
    void stripForSearch_data();
    void stripForSearch();
    void modelTester();
    void modelSignalsAreMinimal();

private:
    // Looks a widget or action up by its design name in the current window. The result can be
    // null, and it dies with m_form, so it must not be kept across a new window.
    template <typename T>
    T* widget(const QString& name) const
    {
        return korvix::findDesigned<T>(*m_form, name);
    }
    korvix::ServerListCommands& commands() const { return m_form->serverList(); }
    korvix::ServerGridView* grid() const { return commands().view(); }
    // The live list that the window and the engine work with, not a copy. Changing it directly
    // tells neither of them.
    korvix::ServerList& servers() const { return m_services->data.servers; }
    QString serversFile() const { return m_dataDir->filePath(u"servers.cfg"_s); }
    QByteArray savedList() const;
    QStringList addresses() const;
    void addServers(const std::vector<ServerFixture>& fixtures);
    void trigger(const QString& action);
    QPoint cellCentre(int row, int column) const;

    // Lives for the whole run, unlike the data folder, because the environment variable set in
    // initTestCase keeps pointing to it.
    std::unique_ptr<QTemporaryDir> m_configDir;
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<korvix::AppServices> m_services;
    // Built from *m_services and declared after it, so that even without cleanup the window is
    // destroyed before the services it refers to.
    std::unique_ptr<korvix::MainWindow> m_form;
};

void ServerListTest::initTestCase()
{
    // Protected passwords need a key; it must not land in the user's real configuration.
    m_configDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_configDir->isValid());
    // Has to be set before the first window or password is used, since the key's place depends on
    // it.
    qputenv("XDG_CONFIG_HOME", m_configDir->path().toLocal8Bit());
    // From here on boxes do not wait for a click: their texts are collected in shown() and
    // questions get the answer given to setNextAnswer.
    korvix::MessageBox::setTestMode(true);
}

void ServerListTest::init()
{
    korvix::MessageBox::clearShown();
    // "Yes" is the prepared answer for each row; a test that wants another one sets it after init.
    korvix::MessageBox::setNextAnswer(QMessageBox::Yes);
    m_dataDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataDir->isValid());
    const std::filesystem::path dir = m_dataDir->path().toStdString();
    // The same temporary folder serves for both paths, so whatever the program reads or writes
    // there disappears with the row.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    commands().setProviderLookup([](const std::string& ip) { return "host-" + ip + ".example"; });
    m_form->show();
    // Cell positions, focus and grabbed pictures depend on a window that is really laid out on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void ServerListTest::cleanup()
{
    // The order matters: the window refers to the services, and the folder they use is removed
    // last.
    m_form.reset();
    m_services.reset();
    m_dataDir.reset();
}

QByteArray ServerListTest::savedList() const
{
    QFile file(serversFile());
    // A missing file gives an empty array, so a test that needs to tell "missing" from "empty"
    // asks QFile::exists instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the list itself, in its current order, as "ip:port". Tests compare this with the grid and
// the engine to see whether the three agree.
QStringList ServerListTest::addresses() const
{
    QStringList list;
    for (std::size_t i = 0; i < servers().count(); ++i) {
        const korvix::ServerSettings settings = servers().at(i)->settings();
        list << QString::fromStdString(settings.ip) + u':' + QString::number(settings.port);
    }
    return list;
}

// Appends at the end without going through the commands: nothing is saved, and the given order is
// the list order. Servers added with commands().addServer go on top instead.
void ServerListTest::addServers(const std::vector<ServerFixture>& fixtures)
{
    for (const ServerFixture& fixture : fixtures) {
        korvix::ServerSettings settings;
        settings.ip = fixture.ip;
        settings.port = fixture.port;
        settings.name = fixture.name;
        settings.countryCode = fixture.countryCode;
        auto server = std::make_shared<korvix::Server>(settings);
        server->update([&fixture](korvix::ServerState& s) {
            s.status.ping = fixture.ping;
            // Default-made players are enough here, since the tests using this value look at their
            // number.
            s.status.statusPlayers.resize(static_cast<std::size_t>(fixture.statusPlayers));
            s.status.online = fixture.online;
            s.status.killcam = fixture.killcam;
        });
        servers().append(server);
    }
    // The list was changed directly, so both followers have to be told: serversChanged brings the
    // engine up to date, and the redraw makes the grid show the new rows.
    m_services->serversChanged();
    m_form->redrawServerGrid();
}

void ServerListTest::trigger(const QString& action)
{
    auto* item = widget<QAction>(action);
    // A failed check leaves just this helper. The calling test is marked as failed but runs on to
    // its next line.
    QVERIFY2(item, qPrintable(action));
    item->trigger();
}

QPoint ServerListTest::cellCentre(int row, int column) const
{
    // visualRect counts from the viewport's corner, so events at this point have to be sent to
    // grid()->viewport(), not to the grid.
    return grid()->visualRect(grid()->model()->index(row, column)).center();
}

void ServerListTest::entryLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");

    // The address is cut out of whatever surrounds it, and an empty expected address means that
    // the text must be refused.
    QTest::newRow("text around the address") << u"bla43.23.55.100:23445blablubb"_s << u"43.23.55.100:23445"_s;
    QTest::newRow("plain address") << u"53.223.12.80:28961"_s << u"53.223.12.80:28961"_s;
    // The letters between the 8 and the 33 separate them, so the address begins at 33, and the
    // text after the port is dropped.
    QTest::newRow("four digits before the first dot") << u"ds8af33.23.100.25:29384dsid93"_s << u"33.23.100.25:29384"_s;
    // A port takes five digits at most; the sixth is left over like any other text behind the
    // address.
    QTest::newRow("six-digit port is cut") << u"1.2.3.4:123456"_s << u"1.2.3.4:12345"_s;
    QTest::newRow("no port") << u"53.223.12.80"_s << QString();
    QTest::newRow("no address") << u"hello"_s << QString();
}

void ServerListTest::entryLine()
{
    QFETCH(QString, text);
    QFETCH(QString, address);

    auto* edit9 = widget<QLineEdit>(u"Edit9"_s);
    QVERIFY(edit9);
    edit9->setText(text);
    // Return in the line adds the server, just as Button8 does in entryLineHintRule.
    QTest::keyClick(edit9, Qt::Key_Return);

    if (address.isEmpty()) {
        QCOMPARE(servers().count(), std::size_t(0));
        QCOMPARE(korvix::MessageBox::shown(),
                 QStringList{u"Fehler: Der Server konnte nicht hinzugefügt werden!\n\n"
                             u"Server muss im Format \"IP:Port\" angegeben werden.\n"
                             u"Beispiel: 53.223.12.80:28961 oder bla43.23.55.100:23445blablubb\n"
                             u"Die IP:Port Kombination wird selbstständig herausgefiltert."_s});
        // After a refusal the typed text stays for correction, and no list file comes into being.
        QCOMPARE(edit9->text(), text);
        QVERIFY(!QFile::exists(serversFile()));
        return;
    }
    QVERIFY(korvix::MessageBox::shown().isEmpty());
    QCOMPARE(addresses(), QStringList{address});
    QCOMPARE(grid()->model()->rowCount(), 1);
    QCOMPARE(grid()->model()->index(0, ServerGridModel::HostPort).data().toString(), address);
    // After a success the line shows its hint again and is ready for the next address.
    QCOMPARE(edit9->text(), u"Hier IP:PORT eingeben, um einen Server hinzuzufügen"_s);
    // Saved at once.
    QVERIFY(savedList().contains(address.section(u':', 0, 0).toLatin1()));
}

void ServerListTest::entryLineHintRule()
{
    auto* edit9 = widget<QLineEdit>(u"Edit9"_s);
    QWidget* other = grid();
    QVERIFY(edit9);
    const QString hint = u"Hier IP:PORT eingeben, um einen Server hinzuzufügen"_s;
    QCOMPARE(edit9->text(), hint);

    m_form->activateWindow();
    // A widget gets the keyboard focus only in an active window; without waiting here the focus
    // checks below would depend on the window system's timing.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    edit9->setFocus();
    QTRY_VERIFY(edit9->hasFocus());
    QCOMPARE(edit9->text(), QString());

    // Leaving the empty field brings the hint back, so the hint is ordinary text in the field and
    // not a placeholder.
    other->setFocus();
    QTRY_VERIFY(!edit9->hasFocus());
    QCOMPARE(edit9->text(), hint);

    // Entering the field always empties it; leaving it with text keeps the text.
    edit9->setFocus();
    QTRY_VERIFY(edit9->hasFocus());
    QTest::keyClicks(edit9, u"x 10.1.2.3:500"_s);
    other->setFocus();
    QTRY_VERIFY(!edit9->hasFocus());
    QCOMPARE(edit9->text(), u"x 10.1.2.3:500"_s);

    QTest::mouseClick(widget<QPushButton>(u"Button8"_s), Qt::LeftButton);
    QCOMPARE(addresses(), QStringList{u"10.1.2.3:500"_s});
    QCOMPARE(edit9->text(), hint);
}

// Replaced texts must appear without building a new window. The headings and the busy label are
// therefore checked with the built-in texts, the replaced ones and the built-in ones again.
void ServerListTest::runtimeTextsShownWhenUsed()
{
    // Other cases expect the built-in texts, also when a check here fails.
    const auto restore = qScopeGuard([] { korvix::runtime::reset(); });
    korvix::ServerGridModel* model = commands().model();
    auto* header = grid()->header();
    auto* busy = widget<QLabel>(u"Label15"_s);
    QVERIFY(busy);
    QCOMPARE(header->paintedTitle(ServerGridModel::Servername), u"Servername"_s);

    korvix::runtime::set(korvix::runtime::Text::ServerNameHeading, u"Server name"_s);
    korvix::runtime::set(korvix::runtime::Text::TransferActive, u"Transfer active"_s);

    // Listens before the refresh. One signal has to cover the whole header: orientation, first
    // column 0 and last column ColumnCount - 1, which is 6 for the seven columns.
    QSignalSpy headings(model, &QAbstractItemModel::headerDataChanged);
    QVERIFY(headings.isValid());
    korvix::refreshGridHeadings(*m_form);
    QCOMPARE(headings.count(), 1);
    QCOMPARE(headings.first().at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(headings.first().at(1).toInt(), 0);
    QCOMPARE(headings.first().at(2).toInt(), ServerGridModel::ColumnCount - 1);
    QCOMPARE(header->paintedTitle(ServerGridModel::Servername), u"Server name"_s);
    // Only the replaced key changes.
    QCOMPARE(header->paintedTitle(ServerGridModel::Ping), u"Ping"_s);

    m_form->showTransferActive();
    QCOMPARE(busy->text(), u"Transfer active"_s);
    m_form->hideTransferActive();

    // No heading refresh follows this reset, and yet the next line expects the old title: the text
    // is looked up when it is painted, not stored in the header.
    korvix::runtime::reset();
    QCOMPARE(header->paintedTitle(ServerGridModel::Servername), u"Servername"_s);
    m_form->showTransferActive();
    QCOMPARE(busy->text(), u"Datenübertragung aktiv"_s);
    m_form->hideTransferActive();
}

void ServerListTest::newServersGoOnTop()
{
    QVERIFY(commands().addServer(u"10.0.0.1:1"_s, {}));
    QVERIFY(commands().addServer(u"10.0.0.2:2"_s, {}));
    // An address already in the list is accepted again as a separate entry, which is why three
    // rows are expected below.
    QVERIFY(commands().addServer(u"10.0.0.1:1"_s, {}));
    QCOMPARE(addresses(), (QStringList{u"10.0.0.1:1"_s, u"10.0.0.2:2"_s, u"10.0.0.1:1"_s}));
    QCOMPARE(grid()->model()->rowCount(), 3);
    QCOMPARE(m_services->engine->serverCount(), 3);
    const QByteArray saved = savedList();
    // indexOf gives -1 for a missing text, so this asks for the address somewhere after the first
    // byte.
    QVERIFY(saved.indexOf("10.0.0.2") > 0);
}

void ServerListTest::providerLookedUpInBackground()
{
    QVERIFY(commands().addServer(u"192.0.2.9:28960"_s, {}));
    const auto server = servers().at(0);
    // A callable, because QTRY_COMPARE evaluates it again and again while the event loop runs, and
    // a value read once would stay the same.
    const auto provider = [&] { return server->settings().provider; };
    QTRY_COMPARE(provider(), std::string("host-192.0.2.9.example"));
    // The result reaches the server first. Saving the list and refreshing the grid are waited for
    // separately, as they may follow later.
    QTRY_VERIFY(savedList().contains("host-192.0.2.9.example"));
    QTRY_COMPARE(grid()->model()->index(0, ServerGridModel::Hostinfo).data(ServerGridModel::ProviderRole).toString(),
                 u"host-192.0.2.9.example"_s);

    // A server deleted before its lookup ends is not written back.
    commands().setProviderLookup([](const std::string&) { return std::string("late.example"); });
    QVERIFY(commands().addServer(u"192.0.2.10:28960"_s, {}));
    // This pointer of its own keeps the server alive after it leaves the list, so that the late
    // result can still be observed on it.
    auto deleted = servers().at(0);
    m_form->selectServer(0);
    trigger(u"Serverlschen1"_s);
    QCOMPARE(servers().count(), std::size_t(1));
    QTRY_VERIFY(deleted->settings().provider == "late.example");
    // Runs what the finished lookup may have queued, so that an unwanted save would have happened
    // before the file is read.
    QCoreApplication::processEvents();
    QVERIFY(!savedList().contains("late.example"));
}

void ServerListTest::addDialog()
{
    trigger(u"Serverhinzufgen1"_s);
    auto* dialog = m_form->serverList().addDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowTitle(), u"Neuen Server hinzufügen"_s);
    QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->passwordField()->placeholderText(), u"leer lassen, falls nicht bekannt!"_s);
    auto* ok = korvix::findDesigned<QPushButton>(*dialog, u"Button1"_s);
    auto* cancel = korvix::findDesigned<QPushButton>(*dialog, u"Button2"_s);
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), u"&OK"_s);
    QCOMPARE(cancel->text(), u"&Abbruch"_s);

    // An unrecognised address keeps the dialog open.
    dialog->addressField()->setText(u"kein Server"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(korvix::MessageBox::shown().size(), 1);
    QVERIFY(
        korvix::MessageBox::shown().first().startsWith(u"Fehler: Der Server konnte nicht hinzugefügt werden!\n\n"_s));
    QVERIFY(dialog->isVisible());
    QCOMPARE(servers().count(), std::size_t(0));

    const std::string password = "Geheim-7391";
    dialog->addressField()->setText(u"x 192.0.2.7:28960 y"_s);
    dialog->passwordField()->setText(QString::fromStdString(password));
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(addresses(), QStringList{u"192.0.2.7:28960"_s});
    QCOMPARE(servers().at(0)->settings().rconPassword, password);
    QVERIFY(grid()->model()->index(0, ServerGridModel::Info).data(ServerGridModel::RconPasswordRole).toBool());
    const QByteArray saved = savedList();
    QVERIFY(saved.contains("192.0.2.7"));
    QVERIFY(!saved.contains(QByteArray::fromStdString(password)));

    // The fields keep their text for the next use; "Abbruch" closes without adding.
    trigger(u"Serverhinzufgen1"_s);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->addressField()->text(), u"x 192.0.2.7:28960 y"_s);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(servers().count(), std::size_t(1));
}

void ServerListTest::editDialog_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<bool>("message");

    QTest::newRow("new address") << u"10.9.8.7:1234"_s << u"10.9.8.7:1234"_s << false;
    QTest::newRow("address in text") << u"neu: 10.9.8.7:1234 ok"_s << u"10.9.8.7:1234"_s << false;
    QTest::newRow("no address") << u"kaputt"_s << u"192.0.2.2:2"_s << true;
}

void ServerListTest::editDialog()
{
    QFETCH(QString, address);
    QFETCH(QString, expectedAddress);
    QFETCH(bool, message);

    QVERIFY(commands().addServer(u"192.0.2.1:1"_s, u"alt"_s));
    QVERIFY(commands().addServer(u"192.0.2.2:2"_s, u"alt2"_s));
    const QByteArray savedBefore = savedList();
    m_form->selectServer(0);

    trigger(u"Servereditieren1"_s);
    auto* dialog = m_form->serverList().editDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), u"Server ändern"_s);
    QCOMPARE(dialog->addressField()->text(), u"192.0.2.2:2"_s);
    QCOMPARE(dialog->passwordField()->text(), u"alt2"_s);
    QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Password);

    // The dialog keeps to the server it was opened for.
    m_form->selectServer(1);
    dialog->addressField()->setText(address);
    dialog->passwordField()->setText(u"neu"_s);
    QTest::mouseClick(korvix::findDesigned<QPushButton>(*dialog, u"Button1"_s), Qt::LeftButton);
    // The dialog closes in all three rows, also after the message. The add dialog, in contrast,
    // stays open on a refused address.
    QTRY_VERIFY(!dialog->isVisible());

    QCOMPARE(korvix::MessageBox::shown().size(), message ? 1 : 0);
    QCOMPARE(addresses(), (QStringList{expectedAddress, u"192.0.2.1:1"_s}));
    // Address and password are changed together or not at all.
    QCOMPARE(servers().at(0)->settings().rconPassword, std::string(message ? "alt2" : "neu"));
    QCOMPARE(grid()->model()->index(0, ServerGridModel::HostPort).data().toString(), expectedAddress);
    // Written only at the next save.
    QCOMPARE(savedList(), savedBefore);
}

void ServerListTest::editKeepsAPasswordThatCannotBeRead()
{
    // Stored under a key this user does not have (another user's, a lost key file).
    const std::string foreign = std::string(korvix::secret::kPrefix) + "c29tZW9uZSBlbHNlcyBrZXk=";
    auto server = std::make_shared<korvix::Server>();
    server->fromRecord({foreign, std::string("192.0.2.9"), std::int32_t(28960)});
    QVERIFY(server->settings().rconPassword.empty());
    QCOMPARE(server->unreadableRconPassword(), foreign);
    servers().append(server);
    m_services->serversChanged();
    m_form->selectServer(0);

    const auto editAndApply = [this](const QString& address, const std::function<void(QLineEdit*)>& typing) {
        trigger(u"Servereditieren1"_s);
        auto* dialog = m_form->serverList().editDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->passwordField()->text().isEmpty());
        QVERIFY(!dialog->passwordField()->placeholderText().isEmpty());
        dialog->addressField()->setText(address);
        typing(dialog->passwordField());
        QTest::mouseClick(korvix::findDesigned<QPushButton>(*dialog, u"Button1"_s), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
    };
    // Only the port changes: the stored password stays and is saved as it was.
    editAndApply(u"192.0.2.9:28961"_s, [](QLineEdit*) {});
    QCOMPARE(server->settings().port, 28961);
    QCOMPARE(server->unreadableRconPassword(), foreign);
    QVERIFY(servers().save(serversFile().toStdString()).ok);
    QVERIFY(savedList().contains(QByteArray::fromStdString(foreign)));

    // Typed and deleted again: cleared on purpose.
    editAndApply(u"192.0.2.9:28961"_s, [](QLineEdit* field) {
        QTest::keyClicks(field, u"x"_s);
        QTest::keyClick(field, Qt::Key_Backspace);
    });
    QVERIFY(server->unreadableRconPassword().empty());
    QVERIFY(server->settings().rconPassword.empty());
}

void ServerListTest::editWithoutSelectionDoesNothing()
{
    QVERIFY(commands().addServer(u"192.0.2.1:1"_s, {}));
    // There is one server, so index 5 points behind the list and stands for "nothing usable
    // selected".
    m_form->selectServer(5);
    trigger(u"Servereditieren1"_s);
    const auto* dialog = m_form->serverList().editDialog();
    // Both outcomes are fine: no dialog has been made yet, or there is one that stays hidden.
    QVERIFY(!dialog || !dialog->isVisible());
}

void ServerListTest::deleteServer()
{
    addServers({{"10.0.0.1"}, {"10.0.0.2"}, {"10.0.0.3"}});
    QVERIFY(servers().save(serversFile().toStdString()).ok);
    const QByteArray savedBefore = savedList();

    m_form->selectServer(1);
    trigger(u"Serverlschen1"_s);
    QCOMPARE(addresses(), (QStringList{u"10.0.0.1:28960"_s, u"10.0.0.3:28960"_s}));
    QCOMPARE(m_form->selectedIndex(), 1);
    QCOMPARE(grid()->model()->rowCount(), 2);
    QCOMPARE(m_services->engine->serverCount(), 2);
    QVERIFY(korvix::MessageBox::shown().isEmpty());
    // A single deletion asks no question and leaves the file as it was until the next save.
    QCOMPARE(savedList(), savedBefore);

    // Two servers are left with the indexes 0 and 1, so 2 is just past the end and nothing may be
    // deleted.
    m_form->selectServer(2);
    trigger(u"Serverlschen1"_s);
    QCOMPARE(servers().count(), std::size_t(2));
}

void ServerListTest::deleteAll_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("remaining");

    QTest::newRow("yes") << int(QMessageBox::Yes) << 0;
    QTest::newRow("no") << int(QMessageBox::No) << 3;
    // The shipped program's unattended run (KORVIX2_NO_MODAL): no box, and never a "Yes".
    QTest::newRow("unattended") << -1 << 3;
}

void ServerListTest::deleteAll()
{
    QFETCH(int, answer);
    QFETCH(int, remaining);

    addServers({{"10.0.0.1"}, {"10.0.0.2"}, {"10.0.0.3"}});
    const bool unattended = answer < 0;
    if (unattended) {
        // Test mode would answer the question itself, so it has to be off for the unattended path
        // to be reached.
        korvix::MessageBox::setTestMode(false);
        korvix::MessageBox::setUnattended(true);
    } else {
        korvix::MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    }
    trigger(u"AlleServerlschen1"_s);
    if (unattended) {
        // Both switches are process-wide and are put back before the first check, because a
        // failing check leaves the function and the following tests would run with the wrong mode.
        korvix::MessageBox::setUnattended(false);
        korvix::MessageBox::setTestMode(true);
        QVERIFY(korvix::MessageBox::shown().isEmpty());
    } else {
        QCOMPARE(korvix::MessageBox::shown(), QStringList{u"Willst du wirklich alle Server in der Liste löschen?"_s});
    }
    // List, grid and engine must agree, whether the servers were deleted or kept.
    QCOMPARE(int(servers().count()), remaining);
    QCOMPARE(grid()->model()->rowCount(), remaining);
    QCOMPARE(m_services->engine->serverCount(), remaining);
}

void ServerListTest::clipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"Server: 203.0.113.5:28962 (CoD2)"_s);
    trigger(u"ServerausZwischenablagehinzufgen1"_s);
    QCOMPARE(addresses(), QStringList{u"203.0.113.5:28962"_s});
    QVERIFY(savedList().contains("203.0.113.5"));

    // Text without an address adds nothing and brings up one message, as in the entry line.
    clipboard->setText(u"nichts"_s);
    trigger(u"ServerausZwischenablagehinzufgen1"_s);
    QCOMPARE(servers().count(), std::size_t(1));
    QCOMPARE(korvix::MessageBox::shown().size(), 1);

    addServers({{"198.51.100.4", 1234}});
    // addServers appends, so the new server is at index 1, below the one from the clipboard.
    m_form->selectServer(1);
    trigger(u"ServernachZwischenablagekopieren1"_s);
    QCOMPARE(clipboard->text(), u"198.51.100.4:1234"_s);
}

void ServerListTest::sortByColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");

    // Servers a, b, c, d in list order; the expected ascending order of their addresses' last byte.
    QTest::newRow("Info flags as text") << int(ServerGridModel::Info) << QStringList{u"3"_s, u"4"_s, u"1"_s, u"2"_s};
    // Alpha, beta, Gamma, zulu. A comparison by character code would put Gamma before beta.
    QTest::newRow("name ignoring case") << int(ServerGridModel::Servername)
                                        << QStringList{u"2"_s, u"1"_s, u"4"_s, u"3"_s};
    // The pings are 9, 20, 100 and 120. Compared as text, 100 and 120 would come before 20 and 9.
    QTest::newRow("ping as number") << int(ServerGridModel::Ping) << QStringList{u"3"_s, u"4"_s, u"1"_s, u"2"_s};
    QTest::newRow("map") << int(ServerGridModel::MapMode) << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s};
    // 0, 1, 3 and 12 players; as text, 12 would come before 3.
    QTest::newRow("players as number") << int(ServerGridModel::Players) << QStringList{u"3"_s, u"4"_s, u"1"_s, u"2"_s};
    QTest::newRow("address as text") << int(ServerGridModel::HostPort) << QStringList{u"3"_s, u"4"_s, u"2"_s, u"1"_s};
    QTest::newRow("country code ignoring case")
        << int(ServerGridModel::Hostinfo) << QStringList{u"3"_s, u"1"_s, u"2"_s, u"4"_s};
}

void ServerListTest::sortByColumn()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);

    // The last byte of each address names the server; the first byte orders them as text.
    addServers({{"9.0.0.1", 1, "beta", 100, 3, "BE", true, false},
                {"80.0.0.2", 1, "Alpha", 120, 12, "de", true, true},
                {"10.0.0.3", 1, "zulu", 9, 0, "AT", false, false},
                {"20.0.0.4", 1, "Gamma", 20, 1, "FR", false, true}});
    for (std::size_t i = 0; i < servers().count(); ++i)
        servers().at(i)->update(
            [i](korvix::ServerState& s) { s.status.mapName = "mp_" + std::string(1, char('a' + i)); });
    const auto order = [this] {
        QStringList names;
        for (const QString& address : addresses())
            names << address.section(u':', 0, 0).section(u'.', 3, 3);
        return names;
    };

    commands().sortByColumn(column);
    QCOMPARE(commands().SortState(), 1);
    QCOMPARE(order(), ascending);
    QCOMPARE(grid()->model()->index(0, ServerGridModel::HostPort).data().toString(), addresses().first());

    // The same column again turns the order round: state 1 is ascending, state 2 descending.
    commands().sortByColumn(column);
    QCOMPARE(commands().SortState(), 2);
    QStringList descending = ascending;
    // Simply reversing is correct because no two of the four servers are equal in a tested column.
    // A fixture with ties would need its own descending list.
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(order(), descending);
}

void ServerListTest::sortStateToggles()
{
    addServers({{"10.0.0.1", 1, "b", 50}, {"10.0.0.2", 1, "a", 5}, {"10.0.0.3", 1, "c", 500}});
    auto* header = grid()->header();
    QCOMPARE(header->paintedTitle(ServerGridModel::Ping), u"Ping"_s);

    // The column under the mouse is the one sorted.
    sendMouse(grid()->viewport(), QEvent::MouseMove, cellCentre(0, ServerGridModel::Ping), Qt::NoButton, Qt::NoButton);
    QCOMPARE(grid()->mouseColumn(), int(ServerGridModel::Ping));
    QVERIFY(commands().contextMenu()->actions().contains(widget<QAction>(u"Spaltesortieren1"_s)));
    QVERIFY(!commands().contextMenu()->actions().contains(widget<QAction>(u"AlleServerlschen1"_s)));

    const QStringList up{u"10.0.0.2:1"_s, u"10.0.0.1:1"_s, u"10.0.0.3:1"_s};
    const QStringList down{u"10.0.0.3:1"_s, u"10.0.0.1:1"_s, u"10.0.0.2:1"_s};
    // Three calls in a row go through ascending, descending and ascending again. Pings of 50, 5
    // and 500 give the order 2, 1, 3 and its reverse.
    for (const auto& [state, expected] : {std::pair{1, up}, std::pair{2, down}, std::pair{1, up}}) {
        trigger(u"Spaltesortieren1"_s);
        QCOMPARE(commands().SortColumn(), int(ServerGridModel::Ping));
        QCOMPARE(commands().SortState(), state);
        QCOMPARE(addresses(), expected);
        QCOMPARE(header->sortState(), state);
        // The heading of the sorted column is painted with five leading spaces, the others
        // without.
        QCOMPARE(header->paintedTitle(ServerGridModel::Ping), u"     Ping"_s);
        QCOMPARE(header->paintedTitle(ServerGridModel::Servername), u"Servername"_s);
        // Compares the server objects themselves: the engine has to follow the new order and not
        // just the same number of servers.
        QCOMPARE(m_services->engine->serverAt(0), servers().at(0));
    }

    // The state is shared: the first sort of another column after an ascending one is descending.
    sendMouse(grid()->viewport(), QEvent::MouseMove, cellCentre(0, ServerGridModel::Servername), Qt::NoButton,
              Qt::NoButton);
    trigger(u"Spaltesortieren1"_s);
    // The loop ended in state 1, so the next sort gets state 2 although the column is new. By name
    // this gives c, b, a, which is 3, 1, 2.
    QCOMPARE(commands().SortState(), 2);
    QCOMPARE(addresses(), (QStringList{u"10.0.0.3:1"_s, u"10.0.0.1:1"_s, u"10.0.0.2:1"_s}));
    QCOMPARE(header->paintedTitle(ServerGridModel::Ping), u"Ping"_s);

    // The sorted order is the list order from now on and is saved with it.
    QVERIFY(m_services->data.saveAtExit().ok());
    const QByteArray saved = savedList();
    QVERIFY(saved.indexOf("10.0.0.3") < saved.indexOf("10.0.0.1"));
    QVERIFY(saved.indexOf("10.0.0.1") < saved.indexOf("10.0.0.2"));
}

void ServerListTest::dragRowMovesServer()
{
    addServers({{"10.0.0.1"}, {"10.0.0.2"}, {"10.0.0.3"}, {"10.0.0.4"}});
    QWidget* viewport = grid()->viewport();

    // Column 0 is where a row can be gripped. The drag passes over row 1 to row 2, so server 1
    // ends at index 2 and servers 2 and 3 move up by one.
    sendMouse(viewport, QEvent::MouseButtonPress, cellCentre(0, 0), Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, cellCentre(1, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, cellCentre(2, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, cellCentre(2, 0), Qt::LeftButton, Qt::NoButton);

    const QStringList moved{u"10.0.0.2:28960"_s, u"10.0.0.3:28960"_s, u"10.0.0.1:28960"_s, u"10.0.0.4:28960"_s};
    QCOMPARE(addresses(), moved);
    QCOMPARE(grid()->model()->index(2, ServerGridModel::HostPort).data().toString(), u"10.0.0.1:28960"_s);
    QCOMPARE(m_services->engine->serverAt(2), servers().at(2));
    // Neither adding through addServers nor dragging writes the list; the new order reaches the
    // file with saveAtExit below.
    QVERIFY(!QFile::exists(serversFile()));

    // Dragging from another column selects; it moves nothing.
    sendMouse(viewport, QEvent::MouseButtonPress, cellCentre(3, 1), Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, cellCentre(0, 1), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, cellCentre(0, 1), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(addresses(), moved);

    QVERIFY(m_services->data.saveAtExit().ok());
    const QByteArray saved = savedList();
    QVERIFY(saved.indexOf("10.0.0.2") < saved.indexOf("10.0.0.3"));
    QVERIFY(saved.indexOf("10.0.0.3") < saved.indexOf("10.0.0.1"));
    QVERIFY(saved.indexOf("10.0.0.1") < saved.indexOf("10.0.0.4"));
}

void ServerListTest::hoverCursorAndSelection()
{
    addServers({{"10.0.0.1"}, {"10.0.0.2"}, {"10.0.0.3"}});
    QWidget* viewport = grid()->viewport();

    sendMouse(viewport, QEvent::MouseMove, cellCentre(2, 0), Qt::NoButton, Qt::NoButton);
    QCOMPARE(grid()->hoverIndex(), 2);
    QCOMPARE(grid()->mouseColumn(), 0);
    // The move cursor shows that a row can be gripped in column 0; over other columns it must
    // change back to the arrow.
    QCOMPARE(grid()->cursor().shape(), Qt::DragMoveCursor);
    sendMouse(viewport, QEvent::MouseMove, cellCentre(1, 3), Qt::NoButton, Qt::NoButton);
    QCOMPARE(grid()->hoverIndex(), 1);
    QCOMPARE(grid()->mouseColumn(), 3);
    QCOMPARE(grid()->cursor().shape(), Qt::ArrowCursor);

    // Clicks in column 4, away from the grip column, so that the click selects and cannot be taken
    // for the start of a drag.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 4));
    QCOMPARE(m_form->selectedIndex(), 2);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 4));
    QCOMPARE(m_form->selectedIndex(), 1);
    // Clicking the current row again selects it again, whatever was selected meanwhile.
    m_form->selectServer(0);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 4));
    QCOMPARE(m_form->selectedIndex(), 1);

    QSignalSpy enter(widget<QAction>(u"Serverbetreten1"_s), &QAction::triggered);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cellCentre(1, 4));
    // A double click also contains ordinary clicks, and the whole gesture must trigger the action
    // once.
    QCOMPARE(enter.count(), 1);
}

void ServerListTest::visibleRowsFollowScrolling()
{
    std::vector<ServerFixture> fixtures;
    // Far more rows than fit into the grid, so the first and the last can't both be in view.
    for (int i = 0; i < 60; ++i)
        fixtures.push_back({"10.0.1." + std::to_string(i)});
    addServers(fixtures);

    const auto visible = [this] {
        QSet<int> rows;
        // The engine keeps the visible rows as texts; they are turned into numbers to compare them
        // with the rows found by geometry.
        for (const std::string& entry : m_services->engine->visibleServers().entries())
            rows.insert(std::stoi(entry));
        return rows;
    };
    const auto shownRows = [this] {
        QSet<int> rows;
        for (int row = 0; row < 60; ++row) {
            const QRect cell = grid()->visualRect(grid()->model()->index(row, 0));
            // A row counts as shown if a single line of pixels is in view. An 18 pixel cell with
            // its top at -17 has its bottom at 0 and still counts.
            if (cell.bottom() >= 0 && cell.top() < grid()->viewport()->height())
                rows.insert(row);
        }
        return rows;
    };
    QVERIFY(visible().contains(0));
    QVERIFY(!visible().contains(59));
    QCOMPARE(visible(), shownRows());

    grid()->verticalScrollBar()->setValue(grid()->verticalScrollBar()->maximum());
    QVERIFY(visible().contains(59));
    QVERIFY(!visible().contains(0));
    QCOMPARE(visible(), shownRows());

    // A taller grid shows more rows at once.
    const qsizetype before = visible().size();
    grid()->verticalScrollBar()->setValue(0);
    auto* splitter2 = widget<QSplitter>(u"Splitter2"_s);
    QVERIFY(splitter2);
    // Gives the lower part 100 pixels and the rest to the upper one. The grid may get its new size
    // later, so the result is waited for.
    splitter2->setSizes({splitter2->height() - 100, 100});
    QTRY_VERIFY(visible().size() > before);
    QCOMPARE(visible(), shownRows());
}

void ServerListTest::gridPainting()
{
    // A flag picture larger than 16x16: only its top left corner is shown.
    const QString flagDir = m_dataDir->filePath(u"flags"_s);
    QVERIFY(QDir().mkpath(flagDir));
    QImage flag(32, 32, QImage::Format_RGB32);
    flag.fill(QColor(0, 0, 255));
    // The top left quarter is green and the rest blue, so a shrunken or shifted picture shows up
    // as the wrong colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            flag.setPixelColor(x, y, QColor(0, 200, 0));
    QVERIFY(flag.save(flagDir + u"/DE.bmp"_s, "BMP"));
    // The pictures are found by country code, "DE" for DE.bmp, and are loaded before a server with
    // that code is drawn.
    m_services->data.flags.load(flagDir.toStdString());

    addServers({{"10.0.0.1", 1, "one", 10, 0, "DE", true},
                {"10.0.0.2", 1, "two", 200, 0, "", false},
                {"10.0.0.3", 1, "", 0, 0, "", false}});
    // Wide enough for every column.
    m_form->setInfoPanelVisible(false);
    // A grabbed picture holds just what is inside the viewport, so the last column has to be in
    // view far enough for the flag.
    QTRY_VERIFY(grid()->viewport()->width() > grid()->columnViewportPosition(ServerGridModel::Hostinfo) + 40);
    servers().at(0)->update([](korvix::ServerState& s) { s.status.passwordProtected = true; });
    servers().at(0)->setRconPassword("x");
    m_form->selectServer(0);
    // The hover look belongs to the row under the pointer, here row 1, while row 0 is the selected
    // one.
    sendMouse(grid()->viewport(), QEvent::MouseMove, cellCentre(1, 3), Qt::NoButton, Qt::NoButton);
    m_form->redrawServerGrid();
    QCOMPARE(grid()->horizontalHeader()->height(), korvix::ServerGridHeader::kHeight);
    // The pixel positions below rely on these sizes; if one changes, the offsets have to be
    // checked too.
    QCOMPARE(grid()->verticalHeader()->defaultSectionSize(), 18);
    QCOMPARE(grid()->columnWidth(0), 36);
    QCOMPARE(grid()->columnWidth(1), 100);
    QCOMPARE(grid()->font().pixelSize(), 12);

    const QImage image = grid()->viewport()->grab().toImage();
    const auto pixel = [&](int row, int column, int dx, int dy) {
        const QRect cell = grid()->visualRect(grid()->model()->index(row, column));
        return image.pixelColor(cell.left() + dx, cell.top() + dy);
    };
    // Reads a point near the top right corner of the cell, away from text and icons, so that it
    // gives the background colour.
    const auto corner = [&](int row, int column) {
        const QRect cell = grid()->visualRect(grid()->model()->index(row, column));
        return pixel(row, column, cell.width() - 4, 2);
    };
    // Selected and online; hovered and offline; neither and offline (a new server has not answered).
    QCOMPARE(corner(0, ServerGridModel::MapMode), QColor(24, 193, 0));
    QCOMPARE(corner(0, ServerGridModel::Servername), QColor(183, 255, 224));
    QCOMPARE(corner(1, ServerGridModel::MapMode), QColor(255, 183, 183));
    QCOMPARE(corner(1, ServerGridModel::Ping), QColor(198, 221, 255));
    QCOMPARE(corner(2, ServerGridModel::Players), QColor(255, 151, 151));
    QCOMPARE(corner(2, ServerGridModel::Servername), QColor(183, 211, 255));
    // The icons of column 0 and the flag's top left corner.
    QCOMPARE(pixel(0, 0, 2 + 5, 1 + 9), QColor(240, 200, 40));
    QCOMPARE(pixel(0, 0, 20 + 2, 1 + 3), QColor(200, 160, 20));
    QCOMPARE(corner(1, 0), QColor(255, 183, 183));
    // The sums are the picture's start in the cell plus a point inside it. At (8, 8) the cropped
    // flag is green; shrunk from 32 to 16 pixels, its green part would end at 7 and blue would
    // appear.
    QCOMPARE(pixel(0, ServerGridModel::Hostinfo, 2 + 8, 3 + 8), QColor(0, 200, 0));

    const QImage header = grid()->horizontalHeader()->grab().toImage();
    QCOMPARE(header.pixelColor(grid()->columnViewportPosition(2) + 50, 4), QColor(254, 189, 54));
}

void ServerListTest::rowsKeepTheirHeightWhateverTheFonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    // Desktops differ in the fonts behind "Arial" and in their default font's size.
    QTest::newRow("small default font") << u"DejaVu Sans"_s << 9;
    QTest::newRow("Arial-compatible") << u"Arial"_s << 16;
    QTest::newRow("large default font") << u"DejaVu Sans"_s << 24;
}

void ServerListTest::rowsKeepTheirHeightWhateverTheFonts()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    const QFont before = QApplication::font();
    QFont font(family);
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
    // A window made under that font, as on such a desktop.
    m_form.reset();
    // The lookup set in init belonged to the window just destroyed. The servers are therefore
    // added through addServers below, not through the commands.
    m_form = std::make_unique<korvix::MainWindow>(*m_services);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The application font is process-wide and has to be put back for the tests that follow.
    QApplication::setFont(before);

    addServers({{"10.0.0.1", 1, "one", 10, 0, "", true}, {"10.0.0.2", 1, "two", 20, 0, "", true}});
    servers().at(0)->update([](korvix::ServerState& s) { s.status.passwordProtected = true; });
    m_form->selectServer(1);
    m_form->redrawServerGrid();
    QCOMPARE(grid()->rowHeight(0), 18);
    // Row 1 begins exactly where the 18 pixels of row 0 end, with no gap between them.
    QCOMPARE(grid()->visualRect(grid()->model()->index(1, 0)).top(), 18);
    // The key icon of a password-protected server is drawn inside its own row.
    const QImage image = grid()->viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(2 + 5, 1 + 9), QColor(240, 200, 40));
    const auto infoRows = m_form->infogrid()->verticalHeader();
    QCOMPARE(infoRows->defaultSectionSize(), 16);
    // A header does not make a section smaller than its minimum, so a minimum above 16 would
    // override the wanted height.
    QVERIFY(infoRows->minimumSectionSize() <= 16);
}

void ServerListTest::pingScale_data()
{
    QTest::addColumn<int>("ping");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("0") << 0 << QColor(0, 170, 0);
    // The upper end of a step still belongs to it: 20 has the colour of 0, and 21 is the first
    // value of the next step.
    QTest::newRow("20") << 20 << QColor(0, 170, 0);
    QTest::newRow("21") << 21 << QColor(145, 170, 0);
    QTest::newRow("40") << 40 << QColor(145, 170, 0);
    QTest::newRow("41") << 41 << QColor(185, 148, 0);
    QTest::newRow("61") << 61 << QColor(198, 94, 0);
    QTest::newRow("90") << 90 << QColor(198, 94, 0);
    QTest::newRow("91") << 91 << QColor(213, 43, 0);
    QTest::newRow("130") << 130 << QColor(213, 43, 0);
    QTest::newRow("131") << 131 << QColor(255, 0, 0);
    QTest::newRow("no answer") << 999 << QColor(255, 0, 0);
}

void ServerListTest::pingScale()
{
    QFETCH(int, ping);
    QFETCH(QColor, colour);
    QCOMPARE(korvix::HostInfoPainter::pingColour(ping), colour);
}

void ServerListTest::drawColourText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("coloured");
    QTest::addColumn<bool>("blackWhenOff");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<Segments>("segments");

    // With plain set, the raw text must appear in one piece in black, codes included, and the
    // segments stay empty.
    QTest::newRow("no caret: one piece") << u"Plain Name"_s << true << false << 1 << true << Segments{};
    QTest::newRow("red") << u"^1Red"_s << true << false << 1 << false << Segments{{u"Red"_s, kRed}};
    QTest::newRow("no spacing") << u"^1Red"_s << true << false << 0 << false << Segments{{u"Red"_s, kRed}};
    QTest::newRow("caret at the end") << u"abc^"_s << true << false << 1 << false << Segments{{u"abc"_s, kBlack}};
    // Both carets disappear and the digit still sets the colour.
    QTest::newRow("two carets then code") << u"^^1text"_s << true << false << 1 << false << Segments{{u"text"_s, kRed}};
    // A caret with a letter behind it is dropped together with that letter, and the colour goes
    // on: the x is gone and b is still red.
    QTest::newRow("caret and letter keep colour")
        << u"^1a^xb"_s << true << false << 1 << false << Segments{{u"a"_s, kRed}, {u"b"_s, kRed}};
    QTest::newRow("caret and letter at start")
        << u"^xab"_s << true << false << 1 << false << Segments{{u"ab"_s, kBlack}};
    // Text before the first code is black. The digits 1, 2, 4 and 7 stand for red, green, blue and
    // white here.
    QTest::newRow("several codes") << u"A^2G^4B^7W"_s << true << false << 1 << false
                                   << Segments{{u"A"_s, kBlack}, {u"G"_s, kGreen}, {u"B"_s, kBlue}, {u"W"_s, kWhite}};
    QTest::newRow("off: as stored") << u"^1Red"_s << false << false << 1 << true << Segments{};
    QTest::newRow("off, black: codes hidden")
        << u"^1R^2ed"_s << false << true << 1 << false << Segments{{u"Red"_s, kBlack}};
}

void ServerListTest::drawColourText()
{
    QFETCH(QString, text);
    QFETCH(bool, coloured);
    QFETCH(bool, blackWhenOff);
    QFETCH(int, spacing);
    QFETCH(bool, plain);
    QFETCH(Segments, segments);

    const QImage drawn = renderCell([&](QPainter& painter) {
        korvix::ColourText::drawColourText(painter, kCell, text, spacing, coloured, blackWhenOff);
    });
    // The colours are compared before the pictures, so a wrong colour fails at the first check and
    // a wrong position at the second.
    QSet<QRgb> colours;
    if (plain)
        colours.insert(kBlack.rgb());
    for (const Segment& segment : segments)
        colours.insert(segment.colour.rgb());
    QCOMPARE(inkColours(drawn), colours);
    QCOMPARE(drawn, expectedCell(plain, text, segments, spacing));
}

void ServerListTest::stripForSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("codes") << u"^1Red^7Fox"_s << u"RedFox"_s;
    // Digits go even without a caret. That leaves two spaces after "Player" and one at the end.
    QTest::newRow("every digit") << u"Player 1 of 2"_s << u"Player  of "_s;
    QTest::newRow("double caret") << u"^^00Name"_s << u"Name"_s;
    // The letter stays here, unlike in drawColourText, which drops it with the caret.
    QTest::newRow("caret and letter") << u"a^bc"_s << u"abc"_s;
    QTest::newRow("only codes") << u"^1^2^"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void ServerListTest::stripForSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(korvix::ColourText::stripColourCodes(text), plain);
}

void ServerListTest::modelTester()
{
    korvix::ServerList list;
    ServerGridModel model(list);
    // Listens to the model's signals and checks its structure on each change, so every refresh
    // below is a test in itself, even without a comparison after it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    for (int i = 0; i < 5; ++i) {
        korvix::ServerSettings settings;
        settings.ip = "10.0.0." + std::to_string(i);
        settings.name = "^1Name" + std::to_string(i);
        list.append(std::make_shared<korvix::Server>(settings));
    }
    model.refresh();
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.index(1, ServerGridModel::Servername).data().toString(), u"^1Name1"_s);
    // The sort value is in lower case but keeps the colour codes, so a name beginning with a code
    // is sorted by its caret.
    QCOMPARE(model.index(1, ServerGridModel::Servername).data(ServerGridModel::SortRole).toString(), u"^1name1"_s);
    QCOMPARE(model.index(1, ServerGridModel::Ping).data(ServerGridModel::SortRole).toLongLong(), 0);
    // One character per flag, compared as text; a new server has none of the six set.
    QCOMPARE(model.index(1, ServerGridModel::Info).data(ServerGridModel::SortRole).toString(), u"000000"_s);
    list.remove(2);
    model.refresh();
    QCOMPARE(model.rowCount(), 4);
    list.clear();
    model.refresh();
    QCOMPARE(model.rowCount(), 0);
}

void ServerListTest::modelSignalsAreMinimal()
{
    korvix::ServerList list;
    for (int i = 0; i < 6; ++i) {
        korvix::ServerSettings settings;
        settings.ip = "10.0.0." + std::to_string(i);
        list.append(std::make_shared<korvix::Server>(settings));
    }
    // Made after the list was filled and already holding its rows, so that the first refresh has
    // nothing to report.
    ServerGridModel model(list);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.refresh();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 0);

    // Runs of changed rows: 1-2 and 4; the model holds its copy until the next refresh.
    for (const std::size_t i : {1, 2, 4})
        list.at(i)->update([](korvix::ServerState& s) { s.status.ping = 77; });
    // The server already has ping 77, but the model still shows its copy, "0".
    QCOMPARE(model.index(1, ServerGridModel::Ping).data().toString(), u"0"_s);
    model.refresh();
    QCOMPARE(resets.count(), 0);
    // Row 3 is unchanged and separates the runs, so there is one signal for rows 1 to 2 and
    // another for row 4. The arguments are the first and last index of the run.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>().row(), 2);
    QCOMPARE(changes.at(1).at(0).value<QModelIndex>().row(), 4);
    QCOMPARE(changes.at(1).at(1).value<QModelIndex>().row(), 4);
    QCOMPARE(model.index(1, ServerGridModel::Ping).data().toString(), u"77"_s);

    list.append(std::make_shared<korvix::Server>());
    model.refresh();
    // A different number of rows is reported as a reset, while changed values alone left this
    // count at 0.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 7);
}

// Creates the QApplication and runs the tests. The generated moc file is included afterwards
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ServerListTest)
#include "ServerListTest.moc"
