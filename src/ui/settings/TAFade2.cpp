#include "TAFade2.h"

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

} // namespace korvix
