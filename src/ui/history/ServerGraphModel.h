#pragma once

#include "history/PlayerHistory.h"
#include "history/SampleSeries.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace korvix {

// What a server's history graph shows, without painting it: the players, the slots and the ping as
// lines broken wherever the samples have a gap or the server gave no answer, the map changes as
// marks on the players' line, the scales, and the tip for the sample nearest a point in time.
// Times on the graph are milliseconds since the epoch, as the chart's time axis takes them.
class ServerGraphModel
{
public:
    enum class Range { Day, Week, Month };
    static constexpr Range kRanges[] = {Range::Day, Range::Week, Range::Month};
    static history::Seconds span(Range range);

    using Line = std::vector<QList<QPointF>>; // one list of points per unbroken stretch

    // The samples of one server from `from` to `to`, oldest first.
    void setSamples(std::vector<history::ServerSample> samples, history::Seconds from, history::Seconds to);

    const std::vector<history::ServerSample>& samples() const { return m_samples; }
    history::Seconds from() const { return m_from; }
    history::Seconds to() const { return m_to; }

    const Line& players() const { return m_players; }
    const Line& maxClients() const { return m_maxClients; }
    const Line& ping() const { return m_ping; }
    // Each map change at its sample's time and player count.
    const QList<QPointF>& mapChangePoints() const { return m_mapChangePoints; }
    const std::vector<history::MapChange>& mapChanges() const { return m_mapChanges; }

    // The largest values the scales must hold: players or slots, and ping; at least 1.
    int playersMax() const { return m_playersMax; }
    int pingMax() const { return m_pingMax; }

    // The sample nearest to `time`; none without samples.
    std::optional<std::size_t> nearest(history::Seconds time) const;
    // The exact values of one sample for its tool tip: time, players of slots, ping, map and
    // gametype, and the map it came from where it changed the map.
    QString tipText(std::size_t sample) const;

    static double graphTime(history::Seconds time) { return double(time) * 1000.0; }

private:
    std::vector<history::ServerSample> m_samples;
    history::Seconds m_from = 0;
    history::Seconds m_to = 0;
    Line m_players;
    Line m_maxClients;
    Line m_ping;
    QList<QPointF> m_mapChangePoints;
    std::vector<history::MapChange> m_mapChanges;
    int m_playersMax = 1;
    int m_pingMax = 1;
};

} // namespace korvix
