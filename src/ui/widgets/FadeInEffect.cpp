/*
 * Raises a window's opacity by timer ticks, starting either from a direct fadeIn() call or from an
 * event filter that calls it at each show event. The effect is a child of the window, which is how
 * fadeIn() finds an earlier one and replaces it.
 */
#include "FadeInEffect.h"
#include "ui/widgets/DesignNames.h"

#include <QEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace korvix {

FadeInEffect::FadeInEffect(QWidget& window) : QObject(&window), m_window(window)
{
    nameControl(this, u"fadeInEffect"_s, u"TAFade2"_s);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FadeInEffect::tick);
}

FadeInEffect* FadeInEffect::fadeIn(QWidget& window, bool enabled)
{
    // Deleted at once, not with deleteLater(), so that two timers never set the same window's
    // opacity. An effect removed here emits no finished().
    for (FadeInEffect* running : window.findChildren<FadeInEffect*>(Qt::FindDirectChildrenOnly))
        delete running;
    if (!enabled) {
        // An effect just removed may have left the window half transparent.
        window.setWindowOpacity(1.0);
        return nullptr;
    }
    auto* fade = new FadeInEffect(window);
    window.setWindowOpacity(0.0);
    fade->m_timer.start();
    return fade;
}

void FadeInEffect::tick()
{
    m_counter += kStep;
    // Twelve ticks reach 240; the thirteenth gives 260 and ends the fade without a stepped().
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
            FadeInEffect::fadeIn(*static_cast<QWidget*>(watched), m_enabled());
        return false;
    }

private:
    std::function<bool()> m_enabled;
};

} // namespace

void FadeInEffect::fadeOnEveryShow(QWidget& window, std::function<bool()> enabled)
{
    new FadeOnShow(window, std::move(enabled));
}

} // namespace korvix
