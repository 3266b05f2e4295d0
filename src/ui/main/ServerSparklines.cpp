#include "ServerSparklines.h"

#include "history/SampleSeries.h"
#include "storage/Trace.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace korvix {

PlayerSparkline PlayerSparkline::fromSamples(const std::vector<history::ServerSample>& samples, history::Seconds from,
                                             history::Seconds to)
{
    PlayerSparkline line;
    line.from = from;
    line.to = to;
    for (const history::SampleRun& run : history::sampleRuns(samples)) {
        QList<QPointF>& points = line.runs.emplace_back();
        for (std::size_t i = run.first; i < run.last; ++i) {
            const history::ServerSample& s = samples[i];
            if (s.time < from || s.time > to)
                continue;
            points.append({double(s.time - from), double(s.players)});
            line.scaleMax = std::max({line.scaleMax, s.players, s.maxClients});
        }
        if (points.isEmpty())
            line.runs.pop_back();
    }
    return line;
}

QImage PlayerSparkline::image(QSize size, qreal scale) const
{
    // Its own background: tool tips are light on one desktop and dark on another.
    QImage picture((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(250, 250, 246));
    QPainter painter(&picture);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(190, 190, 190));
    painter.drawRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0));
    const double span = double(std::max<history::Seconds>(to - from, 1));
    const double left = 2, width = size.width() - 4.0;
    const double bottom = size.height() - 2.5, height = size.height() - 5.0;
    const auto place = [&](const QPointF& p) {
        return QPointF(left + p.x() / span * width, bottom - p.y() / double(scaleMax) * height);
    };
    const QColor line(31, 95, 191);
    for (const QList<QPointF>& run : runs) {
        painter.setPen(QPen(line, 1.5));
        if (run.size() == 1) {
            painter.drawPoint(place(run.front()));
            continue;
        }
        QPainterPath path(place(run.front()));
        for (qsizetype i = 1; i < run.size(); ++i)
            path.lineTo(place(run[i]));
        // A light area below the line makes a small count readable at this size.
        QPainterPath area = path;
        area.lineTo(place({run.back().x(), 0}));
        area.lineTo(place({run.front().x(), 0}));
        area.closeSubpath();
        painter.fillPath(area, QColor(31, 95, 191, 60));
        painter.drawPath(path);
    }
    return picture;
}

ServerSparklines::ServerSparklines(Store store, Clock clock)
    : m_store(std::move(store))
    , m_clock(clock ? std::move(clock) : Clock(history::secondsNow))
{
}

ServerSparklines::Cached& ServerSparklines::cached(const std::string& server)
{
    const history::Seconds now = m_clock();
    if (const auto found = m_cache.find(server); found != m_cache.end() && now - found->second.read < kKeep)
        return found->second;
    std::erase_if(m_cache, [now](const auto& entry) { return now - entry.second.read >= kKeep; });
    Cached& entry = m_cache[server];
    entry = Cached{now, {}, {}, false};
    const history::Seconds from = now - PlayerSparkline::kSpan;
    std::vector<history::ServerSample> samples;
    if (history::PlayerHistory* store = m_store ? m_store() : nullptr) {
        if (auto read = store->samples(server, from))
            samples = std::move(*read);
        else
            trace::failure("serverSparkline", read.error());
    }
    entry.line = PlayerSparkline::fromSamples(samples, from, now);
    return entry;
}

const PlayerSparkline& ServerSparklines::sparkline(const std::string& server)
{
    return cached(server).line;
}

QString ServerSparklines::tipHtml(const std::string& server)
{
    Cached& entry = cached(server);
    if (!entry.drawn) {
        entry.drawn = true;
        if (!entry.line.empty()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // The tip names the size in points; the picture has the screen's pixels for them.
            entry.line.image(PlayerSparkline::kSize, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0).save(&buffer, "PNG");
            entry.html = u"<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">"_s
                             .arg(QString::fromLatin1(png.toBase64()))
                             .arg(PlayerSparkline::kSize.width())
                             .arg(PlayerSparkline::kSize.height());
        }
    }
    return entry.html;
}

} // namespace korvix
