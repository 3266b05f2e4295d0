/*
 * Fades a window in by raising its opacity from 0 to 1 on a timer. fadeIn creates the effect as a
 * child of the window, tick advances it until it deletes itself, and fadeOnEveryShow installs an
 * event filter that calls fadeIn whenever the window is shown.
 */
#include "TAFade2.h"

#include <QEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace korvix {

TAFade2::TAFade2(QWidget& window) : QObject(&window), m_window(window)
{
    setObjectName(u"TAFade2"_s);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TAFade2::tick);
}

TAFade2* TAFade2::fadeIn(QWidget& window, bool enabled)
{
    // A fade still running is deleted first, without finished(), so that two timers never set the
    // opacity in turn.
    for (TAFade2* running : window.findChildren<TAFade2*>(Qt::FindDirectChildrenOnly))
        delete running;
    if (!enabled) {
        window.setWindowOpacity(1.0);
        return nullptr;
    }
    auto* fade = new TAFade2(window);
    window.setWindowOpacity(0.0);
    fade->m_timer.start();
    return fade;
}

void TAFade2::tick()
{
    m_counter += kStep;
    // An overshooting counter still ends at exactly 1.0. The object is inside its own timer's
    // slot, hence deleteLater.
    if (m_counter >= kFull) {
        m_timer.stop();
        m_window.setWindowOpacity(1.0);
        Q_EMIT finished();
        deleteLater();
        return;
    }
    m_window.setWindowOpacity(double(m_counter) / kFull);
    Q_EMIT stepped(m_counter);
}

namespace {

class FadeOnShow : public QObject
{
public:
    FadeOnShow(QWidget& window, std::function<bool()> enabled) : QObject(&window), m_enabled(std::move(enabled))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            TAFade2::fadeIn(*static_cast<QWidget*>(watched), m_enabled());
        // The window must still receive the event itself.
        return false;
    }

private:
    std::function<bool()> m_enabled;
};

} // namespace

void TAFade2::fadeOnEveryShow(QWidget& window, std::function<bool()> enabled)
{
    new FadeOnShow(window, std::move(enabled));
}

} // namespace korvix
