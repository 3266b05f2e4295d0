// The window "Serververlauf" fed from a store with a known day of samples: the points of each line,
// the lines broken where samples are missing or the server gave no answer, the map changes, ping on
// its own axis, the ranges, the hover tip and the reading while shown; the player sparkline of the
// server grid's tool tip; and the menu items that open the window for the selected server.
#include "QuietPlatform.h"
#include "app/ProgramWindows.h"
#include "history/PlayerHistory.h"
#include "history/SqliteHistory.h"
#include "ui/history/ServerGraphModel.h"
#include "ui/history/ServerGraphWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ServerGridModel.h"
#include "ui/main/ServerGridView.h"
#include "ui/main/ServerListCommands.h"
#include "ui/main/ServerSparklines.h"
#include "ui/settings/LanguageSetup.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/OwnTexts.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace korvix;
using namespace korvix::history;

namespace {

constexpr Seconds kMinute = 60;
constexpr Seconds kHour = 3600;
constexpr Seconds kDay = 86400;
constexpr Seconds kTo = 1'790'002'800; // a whole hour: the day range ends here
constexpr Seconds kNow = kTo - 10 * kMinute;
const std::string kServer = "10.0.0.1:28960";

int playersAt(Seconds time)
{
    return int(time / 300 * 7 % 21);
}

int pingAt(Seconds time)
{
    return 30 + int(time / 300 % 40);
}

// A server answering every five minutes from `first` to `last`.
std::vector<ServerSample> stretch(Seconds first, Seconds last, const std::string& map)
{
    std::vector<ServerSample> samples;
    for (Seconds t = first; t <= last; t += 5 * kMinute)
        samples.push_back({t, kServer, playersAt(t), 20, pingAt(t), map, "tdm"});
    return samples;
}

std::vector<ServerSample> noAnswer(Seconds first, Seconds last)
{
    std::vector<ServerSample> samples;
    for (Seconds t = first; t <= last; t += 5 * kMinute)
        samples.push_back({t, kServer, 0, 0, 999, "", ""});
    return samples;
}

// The known day and two older stretches. The day: toujane and then harbor, an hour the program did
// not run, harbor again, twenty minutes without an answer, carentan until now.
struct Day
{
    std::vector<ServerSample> threeDaysAgo = stretch(kTo - 3 * kDay - kHour, kTo - 3 * kDay, "mp_burgundy");
    std::vector<ServerSample> morning = [] {
        auto samples = stretch(kTo - kDay + 5 * kMinute, kTo - 18 * kHour - 5 * kMinute, "mp_toujane");
        for (const ServerSample& s : stretch(kTo - 18 * kHour, kTo - 12 * kHour, "mp_harbor"))
            samples.push_back(s);
        return samples;
    }();
    std::vector<ServerSample> afternoon = stretch(kTo - 11 * kHour, kTo - 6 * kHour, "mp_harbor");
    std::vector<ServerSample> outage = noAnswer(kTo - 6 * kHour + 5 * kMinute, kTo - 6 * kHour + 15 * kMinute);
    std::vector<ServerSample> evening = stretch(kTo - 6 * kHour + 20 * kMinute, kNow, "mp_carentan");
    std::vector<ServerSample> tenDaysAgo = stretch(kTo - 10 * kDay, kTo - 10 * kDay, "mp_toujane");

    std::vector<ServerSample> all() const
    {
        std::vector<ServerSample> samples;
        for (const auto* part : {&tenDaysAgo, &threeDaysAgo, &morning, &afternoon, &outage, &evening})
            samples.insert(samples.end(), part->begin(), part->end());
        return samples;
    }
};

using Points = QList<QPointF>;

Points points(const std::vector<ServerSample>& samples, int (*value)(const ServerSample&))
{
    Points line;
    for (const ServerSample& s : samples)
        line.append({double(s.time) * 1000.0, double(value(s))});
    return line;
}

int players(const ServerSample& s)
{
    return s.players;
}
int slots(const ServerSample& s)
{
    return s.maxClients;
}
int ping(const ServerSample& s)
{
    return s.ping;
}

QPointF mark(Seconds time)
{
    return {double(time) * 1000.0, double(playersAt(time))};
}

// The chart's series of one line, in the order they were added.
template <typename Series>
QList<Series*> seriesNamed(QChart& chart, const QString& name)
{
    QList<Series*> found;
    for (QAbstractSeries* series : chart.series()) {
        if (series->objectName() == name) {
            if (auto* typed = qobject_cast<Series*>(series))
                found.append(typed);
        }
    }
    return found;
}

std::vector<Points> linePoints(QChart& chart, const QString& name)
{
    std::vector<Points> lines;
    for (QLineSeries* series : seriesNamed<QLineSeries>(chart, name))
        lines.push_back(series->points());
    return lines;
}

} // namespace

class ServerGraphWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void theDayShowsEveryLineBrokenAtGaps();
    void pingHasItsOwnAxis();
    void rangesKeepTheirSamples_data();
    void rangesKeepTheirSamples();
    void hoveringShowsTheNearestSample_data();
    void hoveringShowsTheNearestSample();
    void readsAgainWhileShownAndWhenShown();
    void withoutStoreOrSamplesItSaysSo();
    void sparklineHoldsTheDaysPlayers();
    void sparklineIsReadOnceAMinute();
    void gridToolTipShowsTheSparkline();
    void openedForTheSelectedServer_data();
    void openedForTheSelectedServer();
    void aLanguageReachesTheWindow();

private:
    ServerGraphWindow& makeWindow(PlayerHistory* store);
    void startProgram();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PlayerHistory> m_store;
    Day m_day;
    Seconds m_now = kNow;
    std::unique_ptr<ServerGraphWindow> m_window;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<ProgramWindows> m_windows;
};

void ServerGraphWindowTest::initTestCase()
{
    MessageBox::setTestMode(true);
    quietenPlatformMessages();
}

void ServerGraphWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(u"config"_s).toLocal8Bit());
    qputenv("WINEPREFIX", m_dir->filePath(u"wine"_s).toLocal8Bit());
    auto opened = openSqliteHistory(m_dir->filePath(u"graph.sqlite"_s).toStdString());
    QVERIFY2(opened, opened.error().c_str());
    m_store = std::move(opened).value();
    QVERIFY(m_store->recordSamples(m_day.all()));
    // Another server's samples must not show.
    QVERIFY(m_store->recordSamples({{kNow - kHour, "10.0.0.9:28960", 3, 8, 80, "mp_dawnville", "sd"}}));
    m_now = kNow;
}

void ServerGraphWindowTest::cleanup()
{
    m_windows.reset();
    m_services.reset();
    m_window.reset();
    m_store.reset();
    m_dir.reset();
}

ServerGraphWindow& ServerGraphWindowTest::makeWindow(PlayerHistory* store)
{
    m_window = std::make_unique<ServerGraphWindow>([store] { return store; }, [this] { return m_now; });
    m_window->showServer(kServer, u"Test server"_s);
    m_window->resize(900, 500);
    m_window->show();
    return *m_window;
}

void ServerGraphWindowTest::theDayShowsEveryLineBrokenAtGaps()
{
    ServerGraphWindow& window = makeWindow(m_store.get());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const ServerGraphModel& model = window.model();
    QCOMPARE(model.from(), kTo - kDay);
    QCOMPARE(model.to(), kTo);
    // The stretches: the morning up to the hour without samples, the afternoon up to the outage, the
    // evening. The samples without answer are in no line.
    const std::vector<std::vector<ServerSample>*> runs{&m_day.morning, &m_day.afternoon, &m_day.evening};
    std::vector<Points> expectedPlayers, expectedSlots, expectedPing;
    for (const auto* run : runs) {
        expectedPlayers.push_back(points(*run, players));
        expectedSlots.push_back(points(*run, slots));
        expectedPing.push_back(points(*run, ping));
    }
    QCOMPARE(model.players(), expectedPlayers);
    QCOMPARE(model.maxClients(), expectedSlots);
    QCOMPARE(model.ping(), expectedPing);
    QCOMPARE(model.samples().size(),
             m_day.morning.size() + m_day.afternoon.size() + m_day.outage.size() + m_day.evening.size());

    // The chart draws what the model holds: one series per stretch.
    QChart& chart = window.chart();
    QCOMPARE(linePoints(chart, u"playersLine"_s), expectedPlayers);
    QCOMPARE(linePoints(chart, u"maxClientsLine"_s), expectedSlots);
    QCOMPARE(linePoints(chart, u"pingLine"_s), expectedPing);

    // Harbor came at 18 hours before the end; carentan after the outage, where harbor had been.
    const Points marks{mark(kTo - 18 * kHour), mark(m_day.evening.front().time)};
    QCOMPARE(model.mapChangePoints(), marks);
    const auto scatter = seriesNamed<QScatterSeries>(chart, u"mapChangeMarks"_s);
    QCOMPARE(scatter.size(), 1);
    QCOMPARE(scatter.front()->points(), marks);

    // The legend names each line once, however many stretches it has.
    QStringList legend;
    for (QLegendMarker* marker : chart.legend()->markers()) {
        if (marker->isVisible())
            legend << marker->label();
    }
    QCOMPARE(legend.size(), 4);
    legend.removeDuplicates();
    QCOMPARE(legend.size(), 4);

    auto* time = qobject_cast<QDateTimeAxis*>(chart.axes(Qt::Horizontal).value(0));
    QVERIFY(time);
    QCOMPARE(time->min().toSecsSinceEpoch(), kTo - kDay);
    QCOMPARE(time->max().toSecsSinceEpoch(), kTo);
}

void ServerGraphWindowTest::pingHasItsOwnAxis()
{
    ServerGraphWindow& window = makeWindow(m_store.get());
    QChart& chart = window.chart();
    auto* left = qobject_cast<QValueAxis*>(chart.axes(Qt::Vertical).value(0));
    auto* right = qobject_cast<QValueAxis*>(chart.axes(Qt::Vertical).value(1));
    QVERIFY(left && right);
    QCOMPARE(left->alignment(), Qt::AlignLeft);
    QCOMPARE(right->alignment(), Qt::AlignRight);
    for (QLineSeries* series : seriesNamed<QLineSeries>(chart, u"pingLine"_s)) {
        QVERIFY(series->attachedAxes().contains(right));
        QVERIFY(!series->attachedAxes().contains(left));
    }
    for (const QString& name : {u"playersLine"_s, u"maxClientsLine"_s}) {
        for (QLineSeries* series : seriesNamed<QLineSeries>(chart, name)) {
            QVERIFY(series->attachedAxes().contains(left));
            QVERIFY(!series->attachedAxes().contains(right));
        }
    }
    QVERIFY(seriesNamed<QScatterSeries>(chart, u"mapChangeMarks"_s).front()->attachedAxes().contains(left));
    // Each scale holds its line: the slots (20) on the left, the highest ping (69) on the right; the
    // outage's 999 is no ping.
    QCOMPARE(window.model().playersMax(), 20);
    QCOMPARE(window.model().pingMax(), 69);
    QVERIFY(left->min() == 0 && left->max() >= 20 && left->max() < 30);
    QVERIFY(right->min() == 0 && right->max() >= 69 && right->max() < 100);
}

void ServerGraphWindowTest::rangesKeepTheirSamples_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<Seconds>("span");
    QTest::addColumn<int>("stretches");
    QTest::addColumn<int>("changes");

    QTest::newRow("24 hours") << 0 << kDay << 3 << 2;
    // Burgundy three days ago: a stretch of its own, and toujane of the morning a change from it.
    QTest::newRow("7 days") << 1 << 7 * kDay << 4 << 3;
    // Ten days ago toujane, so burgundy is a change too.
    QTest::newRow("30 days") << 2 << 30 * kDay << 5 << 4;
}

void ServerGraphWindowTest::rangesKeepTheirSamples()
{
    QFETCH(int, index);
    QFETCH(Seconds, span);
    QFETCH(int, stretches);
    QFETCH(int, changes);
    ServerGraphWindow& window = makeWindow(m_store.get());
    auto* box = window.findChild<QComboBox*>(u"graphRangeBox"_s);
    QVERIFY(box);
    QCOMPARE(box->count(), 3);
    // Away and back, so that each row changes the range.
    box->setCurrentIndex(index == 0 ? 2 : 0);
    box->setCurrentIndex(index);
    QCOMPARE(int(window.range()), index);
    const ServerGraphModel& model = window.model();
    QCOMPARE(model.from(), kTo - span);
    QCOMPARE(int(model.players().size()), stretches);
    QCOMPARE(int(linePoints(window.chart(), u"playersLine"_s).size()), stretches);
    // The lone sample of ten days ago shows as a point; the lines show theirs as lines.
    for (const QString& name : {u"playersLine"_s, u"maxClientsLine"_s, u"pingLine"_s}) {
        for (QLineSeries* series : seriesNamed<QLineSeries>(window.chart(), name))
            QCOMPARE(series->pointsVisible(), series->count() == 1);
    }
    QCOMPARE(int(model.mapChangePoints().size()), changes);
    // The day's stretches are the last ones, whatever came before.
    QCOMPARE(model.players().back(), points(m_day.evening, players));
    QCOMPARE(model.players()[std::size_t(stretches - 2)], points(m_day.afternoon, players));
    QCOMPARE(model.players()[std::size_t(stretches - 3)], points(m_day.morning, players));
    if (stretches > 3)
        QCOMPARE(model.players()[std::size_t(stretches - 4)], points(m_day.threeDaysAgo, players));
    for (const ServerSample& s : model.samples()) {
        QCOMPARE(s.server, kServer);
        QVERIFY(s.time >= kTo - span);
    }
    auto* time = qobject_cast<QDateTimeAxis*>(window.chart().axes(Qt::Horizontal).value(0));
    QCOMPARE(time->min().toSecsSinceEpoch(), kTo - span);
}

void ServerGraphWindowTest::hoveringShowsTheNearestSample_data()
{
    QTest::addColumn<Seconds>("pointAt");
    QTest::addColumn<Seconds>("sample");
    QTest::addColumn<QStringList>("shown");

    const Seconds harbor = kTo - 18 * kHour;
    const QString harborValues = u"%1/20"_s.arg(playersAt(harbor));
    QTest::newRow("the map change") << harbor << harbor
                                    << QStringList{harborValues, QString::number(pingAt(harbor)), u"mp_harbor"_s,
                                                   u"tdm"_s, u"mp_toujane"_s};
    const Seconds evening = kTo - 3 * kHour;
    QTest::newRow("a minute after a sample")
        << evening + kMinute << evening
        << QStringList{u"%1/20"_s.arg(playersAt(evening)), QString::number(pingAt(evening)), u"mp_carentan"_s};
    const Seconds outage = kTo - 6 * kHour + 10 * kMinute;
    QTest::newRow("the outage") << outage << outage << QStringList{};
}

void ServerGraphWindowTest::hoveringShowsTheNearestSample()
{
    QFETCH(Seconds, pointAt);
    QFETCH(Seconds, sample);
    QFETCH(QStringList, shown);
    ServerGraphWindow& window = makeWindow(m_store.get());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QChart& chart = window.chart();
    QChartView& view = window.chartView();
    QLineSeries* players = seriesNamed<QLineSeries>(chart, u"playersLine"_s).front();
    const auto at = [&] {
        const QPointF inChart = chart.mapToPosition({double(pointAt) * 1000.0, 5.0}, players);
        return view.mapFromScene(chart.mapToScene(inChart));
    };
    const QString when = QDateTime::fromSecsSinceEpoch(sample).toString(u"yyyy-MM-dd HH:mm"_s);
    // The chart is laid out once the window is shown.
    QTRY_VERIFY(window.tipAt(at()).contains(when));
    const QString tip = window.tipAt(at());
    for (const QString& text : shown)
        QVERIFY2(tip.contains(text), qPrintable(tip));
    // The mark's tip names the map it came from; other samples name one map only.
    QCOMPARE(tip.contains(u"mp_toujane"_s), shown.contains(u"mp_toujane"_s));
    if (shown.isEmpty())
        QCOMPARE(tip, own::text("graph.tip.offline").arg(when));

    // As the mouse gives it.
    QMouseEvent move(QEvent::MouseMove, QPointF(at()), view.viewport()->mapToGlobal(QPointF(at())), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tip);
    // Beside the plot there is nothing to tell.
    QCOMPARE(window.tipAt(QPoint(1, 1)), QString());
    QToolTip::hideText();
}

void ServerGraphWindowTest::readsAgainWhileShownAndWhenShown()
{
    ServerGraphWindow& window = makeWindow(m_store.get());
    QVERIFY(window.refreshTimer().isActive());
    QVERIFY(window.refreshTimer().interval() <= ServerGraphWindow::kRefreshInterval);
    const std::size_t before = window.model().samples().size();

    // A new sample while the window is shown comes with the next reading.
    m_now = kNow + 5 * kMinute;
    QVERIFY(m_store->recordSamples({{m_now, kServer, 19, 20, 33, "mp_carentan", "tdm"}}));
    window.setRefreshInterval(10);
    QTRY_COMPARE(window.model().samples().size(), before + 1);
    QCOMPARE(window.model().players().back().back(), QPointF(double(m_now) * 1000.0, 19.0));

    // Hidden, it reads nothing; shown again, it reads at once.
    window.hide();
    QVERIFY(!window.refreshTimer().isActive());
    m_now += 5 * kMinute;
    QVERIFY(m_store->recordSamples({{m_now, kServer, 4, 20, 33, "mp_carentan", "tdm"}}));
    window.setRefreshInterval(ServerGraphWindow::kRefreshInterval);
    window.show();
    QCOMPARE(window.model().samples().size(), before + 2);
    QCOMPARE(window.model().players().back().back(), QPointF(double(m_now) * 1000.0, 4.0));
}

void ServerGraphWindowTest::withoutStoreOrSamplesItSaysSo()
{
    ServerGraphWindow& window = makeWindow(nullptr);
    auto* status = window.findChild<QLabel*>(u"graphStatusLabel"_s);
    QCOMPARE(status->text(), own::text("msg.history.nostore"));
    QVERIFY(window.model().samples().empty());
    QCOMPARE(linePoints(window.chart(), u"playersLine"_s), std::vector<Points>{Points{}});

    m_window.reset();
    ServerGraphWindow& known = makeWindow(m_store.get());
    known.showServer("10.0.0.8:28960", u"Never polled"_s);
    QCOMPARE(known.findChild<QLabel*>(u"graphStatusLabel"_s)->text(), own::text("graph.empty"));
    QVERIFY(known.model().players().empty());
    QCOMPARE(known.chart().title(), u"Never polled"_s);
    known.showServer(kServer, u"Test server"_s);
    QCOMPARE(known.findChild<QLabel*>(u"graphStatusLabel"_s)->text(), QString());
    QCOMPARE(known.model().players().size(), std::size_t(3));
}

void ServerGraphWindowTest::sparklineHoldsTheDaysPlayers()
{
    ServerSparklines sparklines([this] { return m_store.get(); }, [this] { return m_now; });
    const PlayerSparkline& line = sparklines.sparkline(kServer);
    QCOMPARE(line.from, kNow - kDay);
    QCOMPARE(line.to, kNow);
    QCOMPARE(line.scaleMax, 20);
    std::vector<Points> expected;
    for (const auto* run : {&m_day.morning, &m_day.afternoon, &m_day.evening}) {
        Points& points = expected.emplace_back();
        for (const ServerSample& s : *run)
            points.append({double(s.time - line.from), double(s.players)});
    }
    QCOMPARE(line.runs, expected);

    // A busier server than its slots is scaled to its players.
    QVERIFY(m_store->recordSamples({{kNow - kHour, "10.0.0.7:28960", 14, 12, 50, "mp_brecourt", "dm"}}));
    QCOMPARE(sparklines.sparkline("10.0.0.7:28960").scaleMax, 14);

    const QString html = sparklines.tipHtml(kServer);
    static const QRegularExpression data(u"<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\""_s);
    const auto found = data.match(html);
    QVERIFY2(found.hasMatch(), qPrintable(html));
    const QImage picture = QImage::fromData(QByteArray::fromBase64(found.captured(1).toLatin1()), "PNG");
    QCOMPARE(picture.size(), PlayerSparkline::kSize);
    QCOMPARE(sparklines.tipHtml("10.0.0.8:28960"), QString());
}

void ServerGraphWindowTest::sparklineIsReadOnceAMinute()
{
    int reads = 0;
    ServerSparklines sparklines(
        [this, &reads] {
        ++reads;
        return m_store.get();
        },
        [this] { return m_now; });
    const QString first = sparklines.tipHtml(kServer);
    QVERIFY(!first.isEmpty());
    QCOMPARE(sparklines.tipHtml(kServer), first);
    sparklines.sparkline(kServer);
    QCOMPARE(reads, 1);
    // Another server is a reading of its own.
    sparklines.tipHtml("10.0.0.9:28960");
    QCOMPARE(reads, 2);
    m_now += ServerSparklines::kKeep - 1;
    sparklines.tipHtml(kServer);
    QCOMPARE(reads, 2);
    // A minute on, a new sample shows.
    QVERIFY(m_store->recordSamples({{m_now, kServer, 0, 20, 33, "mp_carentan", "tdm"}}));
    m_now += 1;
    QCOMPARE(sparklines.sparkline(kServer).runs.back().back().y(), 0.0);
    QCOMPARE(reads, 3);
}

void ServerGraphWindowTest::startProgram()
{
    const std::filesystem::path dir = m_dir->path().toStdString();
    m_services = std::make_unique<AppServices>(DataFolder(dir, dir));
    m_services->start();
    m_services->settings.fadeIn = false;
    m_services->history = std::move(m_store);
    // The program reads at the time of day it runs: the second server's hour before now.
    const Seconds now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<ServerSample> recent;
    for (Seconds t = now - kHour; t <= now - 10 * kMinute; t += 5 * kMinute)
        recent.push_back({t, "10.0.1.2:28960", 7, 16, 45, "mp_brecourt", "ctf"});
    QVERIFY(m_services->history->recordSamples(recent));
    for (const auto& [ip, name] : {std::pair{"10.0.1.1", "^1First"}, std::pair{"10.0.1.2", "^2Second ^7Server"}}) {
        ServerSettings settings;
        settings.ip = ip;
        settings.port = 28960;
        settings.name = name;
        auto server = std::make_shared<Server>(settings);
        server->update([](ServerState& s) {
            s.status.online = true;
            s.status.mapName = "mp_brecourt";
            s.status.gametype = "ctf";
            s.status.maxClients = 16;
        });
        m_services->data.servers.append(server);
    }
    m_services->serversChanged();
    m_windows = std::make_unique<ProgramWindows>(*m_services);
    MainWindow& main = m_windows->mainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.serverList().refreshRows();
}

void ServerGraphWindowTest::gridToolTipShowsTheSparkline()
{
    startProgram();
    if (QTest::currentTestFailed())
        return;
    MainWindow& main = m_windows->mainWindow();
    ServerGridModel& model = *main.serverList().model();
    QCOMPARE(model.rowCount(), 2);
    const QString withSamples = model.data(model.index(1, ServerGridModel::Servername), Qt::ToolTipRole).toString();
    QVERIFY2(withSamples.contains(u"data:image/png;base64,"_s), qPrintable(withSamples));
    QVERIFY(withSamples.contains(u"Second Server"_s));
    QVERIFY(withSamples.contains(u"10.0.1.2:28960"_s));
    QVERIFY(withSamples.contains(own::text("servers.tip.sparkline")));
    // The day's players: one stretch at 7 of 16.
    const PlayerSparkline& line = main.serverList().sparklines().sparkline("10.0.1.2:28960");
    QCOMPARE(line.runs.size(), std::size_t(1));
    QCOMPARE(line.runs.front().size(), qsizetype(11));
    QCOMPARE(line.scaleMax, 16);
    for (const QPointF& p : line.runs.front())
        QCOMPARE(p.y(), 7.0);
    const QString without = model.data(model.index(0, ServerGridModel::MapMode), Qt::ToolTipRole).toString();
    QVERIFY(without.contains(u"First"_s));
    QVERIFY(!without.contains(u"<img"_s));

    // The grid shows it as the mouse rests on the row.
    ServerGridView* grid = main.serverList().view();
    const QRect cell = grid->visualRect(model.index(1, ServerGridModel::Servername));
    QVERIFY(cell.isValid());
    QHelpEvent rest(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &rest);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(u"data:image/png;base64,"_s));
    QToolTip::hideText();
}

void ServerGraphWindowTest::openedForTheSelectedServer_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("server list menu") << u"menu"_s;
    QTest::newRow("server grid context menu") << u"grid"_s;
}

void ServerGraphWindowTest::openedForTheSelectedServer()
{
    QFETCH(QString, place);
    startProgram();
    if (QTest::currentTestFailed())
        return;
    MainWindow& main = m_windows->mainWindow();
    ServerGraphWindow& window = m_windows->serverGraphWindow();
    QVERIFY(!window.isVisible());
    main.selectServer(1);
    ServerListCommands& list = main.serverList();
    QAction* item = list.serverGraphAction();
    QVERIFY(item && !item->text().isEmpty());
    if (place == u"menu"_s) {
        auto* menu = findDesigned<QMenu>(main, u"Serverliste1"_s);
        QVERIFY(menu && menu != list.contextMenu());
        QVERIFY(menu->actions().contains(item));
        item->trigger();
    } else {
        ServerGridView* grid = list.view();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), grid->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(grid, &menuKey);
        QTRY_VERIFY(list.contextMenu()->isVisible());
        QVERIFY(list.contextMenu()->actions().contains(item));
        list.contextMenu()->close();
        item->trigger();
    }
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.server(), std::string("10.0.1.2:28960"));
    QCOMPARE(window.model().samples().size(), std::size_t(11));
    QCOMPARE(window.model().players().size(), std::size_t(1));
    QVERIFY(window.chart().title().contains(u"Second Server"_s));

    // Another server selected, the window follows when asked again.
    main.selectServer(0);
    item->trigger();
    QCOMPARE(window.server(), std::string("10.0.1.1:28960"));
    QVERIFY(window.model().samples().empty());
}

void ServerGraphWindowTest::aLanguageReachesTheWindow()
{
    for (const QString& file : {u"Deutsch.ml"_s, u"English.ml"_s})
        QVERIFY(QFile::copy(QStringLiteral(KORVIX2_SOURCE_DATA_DIR "/") + file, m_dir->filePath(file)));
    startProgram();
    if (QTest::currentTestFailed())
        return;
    ServerGraphWindow& window = m_windows->serverGraphWindow();
    QAction* item = m_windows->mainWindow().serverList().serverGraphAction();
    const auto legend = [&window] {
        QStringList names;
        for (QLegendMarker* marker : window.chart().legend()->markers()) {
            if (marker->isVisible())
                names << marker->label();
        }
        return names;
    };
    m_windows->openServerGraph(u"10.0.1.2:28960"_s, u"Second Server"_s);
    QTRY_VERIFY(window.isVisible());
    m_windows->language().apply(u"Deutsch.ml"_s);
    QCOMPARE(window.windowTitle(), u"Serververlauf"_s);
    QCOMPARE(item->text(), u"Server&verlauf"_s);
    // The legend lays its new entries out as the chart's scene next updates.
    QTRY_VERIFY(legend().contains(u"Spieler"_s));
    m_windows->language().apply(u"English.ml"_s);
    QCOMPARE(window.windowTitle(), u"Server history"_s);
    QCOMPARE(item->text(), u"Server &history"_s);
    QTRY_VERIFY(legend().contains(u"Players"_s));
    QVERIFY(!legend().contains(u"Spieler"_s));
    QCOMPARE(window.findChild<QComboBox*>(u"graphRangeBox"_s)->itemText(1), u"7 days"_s);
}

QTEST_MAIN(ServerGraphWindowTest)
#include "ServerGraphWindowTest.moc"
