#include "ServerGraphWindow.h"

#include "storage/Trace.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <chrono>
#include <iterator>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

constexpr history::Seconds kHour = 3600;

const QColor kPlayersColour(31, 95, 191);
const QColor kSlotsColour(140, 140, 140);
const QColor kPingColour(214, 112, 0);
const QColor kMapChangeColour(176, 32, 32);

// A scale from 0 that holds `value` in at most eight steps of 1, 2 or 5 times a power of ten.
struct Scale
{
    int max = 0;
    int ticks = 0;
};

Scale niceScale(int value)
{
    value = std::max(value, 4);
    for (int power = 1;; power *= 10) {
        for (int step : {power, 2 * power, 5 * power}) {
            const int steps = (value + step - 1) / step;
            if (steps <= 8)
                return {steps * step, steps + 1};
        }
    }
}

// How a range's time axis is labelled: times of day for a day, days and times for a week, days for
// a month; the ticks fall on whole hours.
struct TimeLabels
{
    QString format;
    int ticks = 0;
};

TimeLabels timeLabels(ServerGraphModel::Range range)
{
    switch (range) {
    case ServerGraphModel::Range::Day:
        return {u"HH:mm"_s, 7}; // every 4 hours
    case ServerGraphModel::Range::Week:
        return {u"dd.MM. HH:mm"_s, 8}; // every day
    case ServerGraphModel::Range::Month:
        return {u"dd.MM."_s, 7}; // every 5 days
    }
    return {u"HH:mm"_s, 7};
}

} // namespace

// The chart with a tip for the sample under the mouse.
class GraphChartView : public QChartView
{
public:
    using Tip = std::function<QString(const QPoint&)>;

    GraphChartView(QChart* chart, Tip tip, QWidget* parent) : QChartView(chart, parent), m_tip(std::move(tip))
    {
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint pos = event->position().toPoint();
        const QString tip = m_tip(pos);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(mapToGlobal(pos), tip, this);
        QChartView::mouseMoveEvent(event);
    }

private:
    Tip m_tip;
};

ServerGraphWindow::ServerGraphWindow(Store store, Clock clock, QWidget* parent)
    : QDialog(parent)
    , m_store(std::move(store))
    , m_clock(clock ? std::move(clock) : Clock(history::secondsNow))
{
    setObjectName(u"serverGraphWindow"_s);
    own::bind(this, own::Role::Title, "graph.caption");
    setWindowFlag(Qt::WindowMinMaxButtonsHint);

    auto* rangeLabel = new QLabel(this);
    rangeLabel->setObjectName(u"graphRangeLabel"_s);
    own::bind(rangeLabel, own::Role::Text, "graph.range");
    m_rangeBox = new QComboBox(this);
    m_rangeBox->setObjectName(u"graphRangeBox"_s);
    for ([[maybe_unused]] Range range : ServerGraphModel::kRanges)
        m_rangeBox->addItem(QString());
    own::bind(m_rangeBox, own::Role::Items, "graph.range");
    rangeLabel->setBuddy(m_rangeBox);
    m_status = new QLabel(this);
    m_status->setObjectName(u"graphStatusLabel"_s);

    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QDateTimeAxis(chart);
    m_timeAxis->setObjectName(u"graphTimeAxis"_s);
    m_playersAxis = new QValueAxis(chart);
    m_playersAxis->setObjectName(u"graphPlayersAxis"_s);
    m_playersAxis->setLabelFormat(u"%d"_s);
    m_playersAxis->setLinePenColor(kPlayersColour);
    m_playersAxis->setLabelsColor(kPlayersColour);
    m_pingAxis = new QValueAxis(chart);
    m_pingAxis->setObjectName(u"graphPingAxis"_s);
    m_pingAxis->setLabelFormat(u"%d"_s);
    m_pingAxis->setLinePenColor(kPingColour);
    m_pingAxis->setLabelsColor(kPingColour);
    m_pingAxis->setGridLineVisible(false);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_playersAxis, Qt::AlignLeft);
    chart->addAxis(m_pingAxis, Qt::AlignRight);
    m_view = new GraphChartView(
        chart, [this](const QPoint& pos) { return tipAt(pos); }, this);
    m_view->setObjectName(u"serverGraphView"_s);
    m_view->setMinimumSize(480, 280);

    auto* head = new QHBoxLayout;
    head->addWidget(rangeLabel);
    head->addWidget(m_rangeBox);
    head->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_view, 1);
    resize(820, 480);

    connect(m_rangeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        constexpr int kLast = int(std::size(ServerGraphModel::kRanges)) - 1;
        setRange(ServerGraphModel::kRanges[std::clamp(index, 0, kLast)]);
    });
    m_refreshTimer.setInterval(kRefreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ServerGraphWindow::refresh);
    drawModel();
}

ServerGraphWindow::~ServerGraphWindow() = default;

QChart& ServerGraphWindow::chart() const
{
    return *m_view->chart();
}

QChartView& ServerGraphWindow::chartView() const
{
    return *m_view;
}

void ServerGraphWindow::showServer(const std::string& address, const QString& title)
{
    m_server = address;
    m_title = title;
    if (isVisible())
        refresh();
}

void ServerGraphWindow::setRange(Range range)
{
    const int index = static_cast<int>(range);
    if (m_rangeBox->currentIndex() != index) {
        m_rangeBox->setCurrentIndex(index); // comes back here
        return;
    }
    m_range = range;
    refresh();
}

void ServerGraphWindow::refresh()
{
    // The range ends at the next whole hour, so that the time axis's ticks fall on whole hours.
    const history::Seconds now = m_clock();
    const history::Seconds to = (now + kHour - 1) / kHour * kHour;
    const history::Seconds from = to - ServerGraphModel::span(m_range);
    std::vector<history::ServerSample> samples;
    history::PlayerHistory* store = m_server.empty() || !m_store ? nullptr : m_store();
    if (m_server.empty()) {
        showStatus(QString());
    } else if (!store) {
        showStatus(own::text("msg.history.nostore"));
    } else if (auto read = store->samples(m_server, from); !read) {
        trace::failure("serverGraph", read.error());
        showStatus(own::text("msg.history.failed").arg(fromGameText(read.error())));
    } else {
        samples = std::move(*read);
        showStatus(samples.empty() ? own::text("graph.empty") : QString());
    }
    m_model.setSamples(std::move(samples), from, to);
    drawModel();
}

void ServerGraphWindow::textsChanged()
{
    own::refreshBound(*this);
    if (!m_server.empty())
        refresh();
    else
        drawModel();
}

void ServerGraphWindow::showStatus(const QString& text)
{
    m_status->setText(text);
}

void ServerGraphWindow::drawModel()
{
    QChart& chart = this->chart();
    chart.removeAllSeries();
    chart.setTitle(m_title.toHtmlEscaped());

    // One series per unbroken stretch, all of a line in one look; the legend names each line once.
    const auto addLine = [&chart](const ServerGraphModel::Line& runs, const QString& objectName, const QString& name,
                                  const QPen& pen, QValueAxis* valueAxis, QAbstractAxis* timeAxis) {
        const qsizetype count = std::max<qsizetype>(qsizetype(runs.size()), 1);
        for (qsizetype i = 0; i < count; ++i) {
            auto* series = new QLineSeries(&chart);
            series->setObjectName(objectName);
            series->setName(name);
            series->setPen(pen);
            if (i < qsizetype(runs.size()))
                series->replace(runs[std::size_t(i)]);
            // A lone sample between two gaps has no line to show it: its point does.
            series->setPointsVisible(series->count() == 1);
            chart.addSeries(series);
            series->attachAxis(timeAxis);
            series->attachAxis(valueAxis);
            if (i > 0) {
                for (QLegendMarker* marker : chart.legend()->markers(series))
                    marker->setVisible(false);
            }
        }
    };
    QPen players(kPlayersColour, 2);
    QPen slots(kSlotsColour, 1, Qt::DashLine);
    QPen ping(kPingColour, 1);
    addLine(m_model.maxClients(), u"maxClientsLine"_s, own::text("graph.maxclients"), slots, m_playersAxis, m_timeAxis);
    addLine(m_model.players(), u"playersLine"_s, own::text("graph.players"), players, m_playersAxis, m_timeAxis);
    addLine(m_model.ping(), u"pingLine"_s, own::text("graph.ping"), ping, m_pingAxis, m_timeAxis);

    auto* changes = new QScatterSeries(&chart);
    changes->setObjectName(u"mapChangeMarks"_s);
    changes->setName(own::text("graph.mapchange"));
    changes->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    changes->setMarkerSize(10);
    changes->setColor(kMapChangeColour);
    changes->setBorderColor(kMapChangeColour.darker());
    changes->replace(m_model.mapChangePoints());
    chart.addSeries(changes);
    changes->attachAxis(m_timeAxis);
    changes->attachAxis(m_playersAxis);

    const TimeLabels labels = timeLabels(m_range);
    m_timeAxis->setFormat(labels.format);
    m_timeAxis->setTickCount(labels.ticks);
    const history::Seconds to = m_model.to() != 0 ? m_model.to() : m_clock();
    const history::Seconds from = m_model.to() != 0 ? m_model.from() : to - ServerGraphModel::span(m_range);
    m_timeAxis->setRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(to));
    const Scale playersScale = niceScale(m_model.playersMax());
    m_playersAxis->setRange(0, playersScale.max);
    m_playersAxis->setTickCount(playersScale.ticks);
    m_playersAxis->setTitleText(own::text("graph.players"));
    const Scale pingScale = niceScale(m_model.pingMax());
    m_pingAxis->setRange(0, pingScale.max);
    m_pingAxis->setTickCount(pingScale.ticks);
    m_pingAxis->setTitleText(own::text("graph.ping"));
}

QString ServerGraphWindow::tipAt(const QPoint& viewportPos) const
{
    QChart& chart = this->chart();
    const QPointF inChart = chart.mapFromScene(m_view->mapToScene(viewportPos));
    if (!chart.plotArea().contains(inChart) || chart.series().isEmpty())
        return {};
    const QPointF value = chart.mapToValue(inChart, chart.series().constFirst());
    const auto sample = m_model.nearest(static_cast<history::Seconds>(value.x() / 1000.0));
    return sample ? m_model.tipText(*sample) : QString();
}

void ServerGraphWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    refresh();
    m_refreshTimer.start();
}

void ServerGraphWindow::hideEvent(QHideEvent* event)
{
    m_refreshTimer.stop();
    QDialog::hideEvent(event);
}

} // namespace korvix
