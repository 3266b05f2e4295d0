#include "SessionTimeline.h"

#include <QDateTime>
#include <QPainter>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QToolTip>

#include <algorithm>

namespace korvix {

SessionTimeline::SessionTimeline(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void SessionTimeline::setSessions(std::vector<history::Session> sessions)
{
    m_sessions = std::move(sessions);
    m_servers.clear();
    m_first = m_last = 0;
    // Newest first as the store gives them: the first server met is the one played on last.
    for (const history::Session& session : m_sessions) {
        if (std::find(m_servers.begin(), m_servers.end(), session.server) == m_servers.end())
            m_servers.push_back(session.server);
        m_first = m_first == 0 ? session.start : std::min(m_first, session.start);
        m_last = std::max(m_last, std::max(session.end, session.start));
    }
    updateGeometry();
    update();
}

int SessionTimeline::rowHeight() const
{
    return fontMetrics().height() + 6;
}

int SessionTimeline::labelWidth() const
{
    int widest = 0;
    for (const std::string& server : m_servers)
        widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(server)));
    return widest + 8;
}

QRect SessionTimeline::barOf(std::size_t session) const
{
    if (session >= m_sessions.size())
        return {};
    const history::Session& s = m_sessions[session];
    const auto row = std::find(m_servers.begin(), m_servers.end(), s.server) - m_servers.begin();
    const int left = labelWidth();
    const int span = std::max(1, width() - left - 4);
    const double range = std::max<history::Seconds>(1, m_last - m_first);
    const int x0 = left + static_cast<int>(span * double(s.start - m_first) / range);
    const int x1 = left + static_cast<int>(span * double(std::max(s.end, s.start) - m_first) / range);
    // A session of one sighting is still a visible mark.
    return QRect(x0, int(row) * rowHeight() + 3, std::max(3, x1 - x0), rowHeight() - 6);
}

QSize SessionTimeline::sizeHint() const
{
    return {400, std::max<int>(1, int(m_servers.size())) * rowHeight()};
}

QSize SessionTimeline::minimumSizeHint() const
{
    return {200, rowHeight()};
}

void SessionTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    for (std::size_t row = 0; row < m_servers.size(); ++row) {
        const QRect label(2, int(row) * rowHeight(), labelWidth() - 4, rowHeight());
        painter.setPen(palette().text().color());
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_servers[row]));
    }
    for (std::size_t i = 0; i < m_sessions.size(); ++i)
        painter.fillRect(barOf(i), m_sessions[i].open ? QColor(40, 160, 60) : QColor(60, 100, 200));
}

bool SessionTimeline::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    for (std::size_t i = 0; i < m_sessions.size(); ++i) {
        if (barOf(i).adjusted(-2, 0, 2, 0).contains(help->pos())) {
            const history::Session& s = m_sessions[i];
            const auto when = [](history::Seconds t) {
                return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            };
            QToolTip::showText(help->globalPos(), QString::fromStdString(s.server) + QStringLiteral("\n") +
                                                      when(s.start) + QStringLiteral(" - ") + when(s.end));
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace korvix
