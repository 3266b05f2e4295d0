#pragma once

#include "history/PlayerHistory.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvix {

// One server's player counts of the last 24 hours, as a small picture for the server grid's tool
// tip: a line per unbroken stretch of samples, scaled to the server's slots.
struct PlayerSparkline
{
    static constexpr history::Seconds kSpan = 86400;
    static constexpr QSize kSize{120, 24};

    history::Seconds from = 0;
    history::Seconds to = 0;
    int scaleMax = 1; // the most slots or players of the samples, at least 1
    // Per stretch: (seconds after `from`, players).
    std::vector<QList<QPointF>> runs;

    bool empty() const { return runs.empty(); }
    static PlayerSparkline fromSamples(const std::vector<history::ServerSample>& samples, history::Seconds from,
                                       history::Seconds to);
    // Drawn at `scale` pixels per point, so that a high-density screen shows it sharp at `size` points.
    QImage image(QSize size = kSize, qreal scale = 1) const;
};

// The server grid's sparklines, each read from the history at most once a minute: a tool tip asks
// again at every move of the mouse over the row.
class ServerSparklines
{
public:
    // The store, asked for at each reading; null when no history could be opened.
    using Store = std::function<history::PlayerHistory*()>;
    // The time now, in seconds since the epoch.
    using Clock = std::function<history::Seconds()>;

    static constexpr history::Seconds kKeep = 60;

    explicit ServerSparklines(Store store, Clock clock = {});

    // The sparkline of the server with that address ("IP:PORT").
    const PlayerSparkline& sparkline(const std::string& server);
    // The sparkline as an HTML image for a tool tip; empty when the server has no samples.
    QString tipHtml(const std::string& server);

private:
    struct Cached
    {
        history::Seconds read = 0;
        PlayerSparkline line;
        QString html;
        bool drawn = false;
    };
    Cached& cached(const std::string& server);

    Store m_store;
    Clock m_clock;
    std::unordered_map<std::string, Cached> m_cache;
};

} // namespace korvix
