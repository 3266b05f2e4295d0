#include "ServerGraphModel.h"

#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvix {

history::Seconds ServerGraphModel::span(Range range)
{
    constexpr history::Seconds kDay = 86400;
    switch (range) {
    case Range::Day:
        return kDay;
    case Range::Week:
        return 7 * kDay;
    case Range::Month:
        return 30 * kDay;
    }
    return kDay;
}

void ServerGraphModel::setSamples(std::vector<history::ServerSample> samples, history::Seconds from,
                                  history::Seconds to)
{
    m_samples = std::move(samples);
    m_from = from;
    m_to = to;
    m_players.clear();
    m_maxClients.clear();
    m_ping.clear();
    m_mapChangePoints.clear();
    m_playersMax = 1;
    m_pingMax = 1;
    for (const history::SampleRun& run : history::sampleRuns(m_samples)) {
        QList<QPointF>& players = m_players.emplace_back();
        QList<QPointF>& slots = m_maxClients.emplace_back();
        QList<QPointF>& ping = m_ping.emplace_back();
        for (std::size_t i = run.first; i < run.last; ++i) {
            const history::ServerSample& s = m_samples[i];
            const double x = graphTime(s.time);
            players.append({x, double(s.players)});
            slots.append({x, double(s.maxClients)});
            ping.append({x, double(s.ping)});
            m_playersMax = std::max({m_playersMax, s.players, s.maxClients});
            m_pingMax = std::max(m_pingMax, s.ping);
        }
    }
    m_mapChanges = history::mapChanges(m_samples);
    for (const history::MapChange& change : m_mapChanges) {
        const history::ServerSample& s = m_samples[change.sample];
        m_mapChangePoints.append({graphTime(s.time), double(s.players)});
    }
}

std::optional<std::size_t> ServerGraphModel::nearest(history::Seconds time) const
{
    return history::nearestSample(m_samples, time);
}

QString ServerGraphModel::tipText(std::size_t sample) const
{
    if (sample >= m_samples.size())
        return {};
    const history::ServerSample& s = m_samples[sample];
    const QString when = QDateTime::fromSecsSinceEpoch(s.time).toString(u"yyyy-MM-dd HH:mm"_s);
    if (!history::answered(s))
        return own::text("graph.tip.offline").arg(when);
    QString tip = own::text("graph.tip")
                      .arg(when)
                      .arg(s.players)
                      .arg(s.maxClients)
                      .arg(s.ping)
                      .arg(fromGameText(s.map), fromGameText(s.gametype));
    const auto change = std::find_if(m_mapChanges.begin(), m_mapChanges.end(),
                                     [sample](const history::MapChange& c) { return c.sample == sample; });
    if (change != m_mapChanges.end())
        tip += u'\n' + own::text("graph.tip.mapchange").arg(fromGameText(s.map), fromGameText(change->previousMap));
    return tip;
}

} // namespace korvix
