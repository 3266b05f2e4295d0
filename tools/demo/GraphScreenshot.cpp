// korvix2-graph-screenshot OUT.png [LANGUAGE.ml [TIP.png]]: the window "Serververlauf" of a busy
// server's day, from a store filled with that day's five-minute samples, with the tip of an evening
// map change as the mouse shows it; the texts from the language file where one is given; and the
// server grid's tool tip of that server with its sparkline.
#include "core/Server.h"
#include "core/ServerList.h"
#include "history/SqliteHistory.h"
#include "ui/main/ServerGridModel.h"
#include "ui/main/ServerSparklines.h"
#include "ui/history/ServerGraphWindow.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace korvix;
using korvix::history::Seconds;
using korvix::history::ServerSample;

namespace {

constexpr Seconds kNow = 1'799'100'000; // a Monday evening, 22:00 UTC
const std::string kServer = "203.0.113.7:28960";

// Evenings are full, nights nearly empty.
double dayShare(Seconds time)
{
    const double hour = double(time % 86400) / 3600.0;
    // Hours from `peak` either way round the clock.
    const auto from = [hour](double peak) { return std::min(std::abs(hour - peak), 24.0 - std::abs(hour - peak)); };
    const double evening = std::exp(-std::pow(from(21.0) / 3.2, 2.0));
    const double afternoon = 0.35 * std::exp(-std::pow(from(15.5) / 2.5, 2.0));
    return 0.06 + 0.9 * std::max(evening, afternoon);
}

std::vector<ServerSample> busyDay()
{
    static const char* const kMaps[] = {"mp_toujane",  "mp_carentan",  "mp_harbor",
                                        "mp_burgundy", "mp_dawnville", "mp_matmata"};
    std::vector<ServerSample> samples;
    unsigned noise = 12345;
    const auto next = [&noise](int range) {
        noise = noise * 1103515245u + 12345u;
        return int((noise >> 16) % unsigned(range));
    };
    std::size_t map = 0;
    int sinceChange = 0;
    for (Seconds t = kNow - 86400 + 300; t <= kNow; t += 300) {
        const double hour = double(t % 86400) / 3600.0;
        // The program did not run from three to five; the server did not answer for a while at seven.
        if (hour >= 3.0 && hour < 5.0)
            continue;
        if (hour >= 7.0 && hour < 7.4) {
            samples.push_back({t, kServer, 0, 0, 999, "", ""});
            continue;
        }
        if (++sinceChange > 6 + next(3)) {
            map = (map + 1) % std::size(kMaps);
            sinceChange = 0;
        }
        int players = int(std::lround(24 * dayShare(t))) + next(3) - 1;
        if (sinceChange == 0)
            players -= 2 + next(3); // some leave at a map change
        players = std::clamp(players, 0, 24);
        const int ping = 38 + next(9) + (players > 18 ? 6 : 0) + (next(40) == 0 ? 60 : 0);
        samples.push_back({t, kServer, players, 24, ping, kMaps[map], "tdm"});
    }
    return samples;
}

// The program's own texts as a language file gives them.
void applyLanguage(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    while (!in.atEnd()) {
        const QString line = fromGameText(in.readLine().trimmed().toStdString());
        const qsizetype bar = line.indexOf(u'|');
        if (bar <= 0)
            continue;
        const std::string key = line.left(bar).toStdString();
        for (const own::Entry* entry = own::begin(); entry != own::end(); ++entry) {
            if (entry->key == key)
                own::set(entry->key, line.mid(bar + 1).replace(u"\\n"_s, u"\n"_s));
        }
    }
}

// The tool tip the server grid shows for the server, as a picture.
bool saveGridTip(history::PlayerHistory& store, const QString& file)
{
    ServerSettings settings;
    settings.ip = "203.0.113.7";
    settings.port = 28960;
    settings.name = "^1Clan ^7Night TDM";
    auto server = std::make_shared<Server>(settings);
    server->update([](ServerState& s) {
        s.status.online = true;
        s.status.mapName = "mp_toujane";
        s.status.gametype = "tdm";
        s.status.maxClients = 24;
        for (int slot = 0; slot < 20; ++slot)
            s.status.players.push_back(MergedPlayer{});
    });
    ServerList servers;
    servers.append(server);
    ServerGridModel model(servers);
    ServerSparklines sparklines([&store] { return &store; }, [] { return kNow; });
    model.setTipPicture([&sparklines](const std::string& address) { return sparklines.tipHtml(address); });
    QToolTip::showText(QPoint(100, 100), model.toolTip(0));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible())
            return top->grab().save(file, "PNG");
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvix2-graph-screenshot OUT.png [LANGUAGE.ml]\n");
        return 2;
    }
    if (argc > 2)
        applyLanguage(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    auto opened = history::openSqliteHistory(dir.filePath(u"history.sqlite"_s).toStdString());
    if (!opened || !(*opened)->recordSamples(busyDay())) {
        std::fprintf(stderr, "korvix2-graph-screenshot: cannot fill the history\n");
        return 1;
    }
    std::unique_ptr<history::PlayerHistory> store = std::move(opened).value();
    ServerGraphWindow window([&store] { return store.get(); }, [] { return kNow; });
    window.showServer(kServer, u"Clan Night TDM (%1)"_s.arg(QString::fromStdString(kServer)));
    window.resize(960, 540);
    window.show();

    int status = 1;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(300, &app, [&] {
        // The mouse on the map change nearest to 21:00.
        const ServerGraphModel& model = window.model();
        const Seconds evening = kNow - kNow % 86400 + 21 * 3600 - (kNow % 86400 < 21 * 3600 ? 86400 : 0);
        std::size_t shown = 0;
        for (const history::MapChange& change : model.mapChanges()) {
            if (std::abs(model.samples()[change.sample].time - evening) <
                std::abs(model.samples()[shown].time - evening))
                shown = change.sample;
        }
        QChart& chart = window.chart();
        const ServerSample& sample = model.samples()[shown];
        const QPointF inChart = chart.mapToPosition({ServerGraphModel::graphTime(sample.time), double(sample.players)},
                                                    chart.series().constFirst());
        QChartView& view = window.chartView();
        const QPoint at = view.mapFromScene(chart.mapToScene(inChart));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QTimer::singleShot(300, &app, [&, at] {
            QImage picture = window.grab().toImage();
            // The tip is a window of its own: painted where it shows, beside the pointer.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->inherits("QTipLabel") && top->isVisible()) {
                    QPainter painter(&picture);
                    const QPoint place = window.mapFromGlobal(top->pos());
                    const QPoint inside = view.mapTo(&window, at) + QPoint(12, 16);
                    painter.drawPixmap(place.x() < 0 || place.y() < 0 ? inside : place, top->grab());
                }
            }
            status = picture.save(out, "PNG") ? 0 : 1;
            if (status == 0 && argc > 3 && !saveGridTip(*store, QString::fromLocal8Bit(argv[3])))
                status = 1;
            app.quit();
        });
    });
    app.exec();
    if (status != 0)
        std::fprintf(stderr, "korvix2-graph-screenshot: cannot write %s\n", argv[1]);
    return status;
}
