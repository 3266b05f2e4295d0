#pragma once

#include "history/PlayerHistory.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace korvix {

// A player's sessions on a shared time line: one row per server, a bar from each session's start
// to its end, the newest time at the right.
class SessionTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit SessionTimeline(QWidget* parent = nullptr);

    void setSessions(std::vector<history::Session> sessions);
    // The servers of the rows, top to bottom (the one played on last first).
    const std::vector<std::string>& servers() const { return m_servers; }
    const std::vector<history::Session>& sessions() const { return m_sessions; }
    // The rectangle a session's bar takes; empty for a session not shown.
    QRect barOf(std::size_t session) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A bar's tool tip: its server, start and end.
    bool event(QEvent* event) override;

private:
    int rowHeight() const;
    int labelWidth() const;

    std::vector<history::Session> m_sessions;
    std::vector<std::string> m_servers;
    history::Seconds m_first = 0;
    history::Seconds m_last = 0;
};

} // namespace korvix
