#pragma once

#include "history/PlayerHistory.h"
#include "ui/history/ServerGraphModel.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QValueAxis;

namespace korvix {

class GraphChartView;

// "Serververlauf": one server's players, slots and ping over the last 24 hours, 7 days or 30 days,
// from the history's five-minute samples, with its map changes marked; hovering shows the exact
// values of the nearest sample. The samples are read when the window is shown, when the range
// changes and every five minutes while it is shown.
class ServerGraphWindow : public QDialog
{
    Q_OBJECT

public:
    // The store, asked for at each reading; null when no history could be opened.
    using Store = std::function<history::PlayerHistory*()>;
    // The time now, in seconds since the epoch.
    using Clock = std::function<history::Seconds()>;
    using Range = ServerGraphModel::Range;

    static constexpr int kRefreshInterval = 5 * 60 * 1000;

    explicit ServerGraphWindow(Store store, Clock clock = {}, QWidget* parent = nullptr);
    ~ServerGraphWindow() override;

    // The server with that address ("IP:PORT", as the server list holds it) from now on; `title` names it
    // above the graph.
    void showServer(const std::string& address, const QString& title);
    const std::string& server() const { return m_server; }
    void setRange(Range range);
    Range range() const { return m_range; }
    // Reads the server's samples of the range anew and draws them.
    void refresh();
    // Draws the graph again in the texts of the language now applied.
    void textsChanged();

    const ServerGraphModel& model() const { return m_model; }
    QChart& chart() const;
    QChartView& chartView() const;
    const QTimer& refreshTimer() const { return m_refreshTimer; }
    // Tests read again sooner than every five minutes.
    void setRefreshInterval(int milliseconds) { m_refreshTimer.setInterval(milliseconds); }
    // The tip for a point of the chart view's viewport: the nearest sample's values, or nothing where
    // the point is outside the plot or there are no samples.
    QString tipAt(const QPoint& viewportPos) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void drawModel();
    void showStatus(const QString& text);

    Store m_store;
    Clock m_clock;
    std::string m_server;
    QString m_title;
    Range m_range = Range::Day;
    ServerGraphModel m_model;
    QTimer m_refreshTimer;

    QComboBox* m_rangeBox = nullptr;
    QLabel* m_status = nullptr;
    GraphChartView* m_view = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_playersAxis = nullptr;
    QValueAxis* m_pingAxis = nullptr;
};

} // namespace korvix
