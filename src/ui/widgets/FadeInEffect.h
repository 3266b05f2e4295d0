#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace korvix {

// Fades a window in when it is shown: opacity 0, then 20/255 more every 10 ms until it is opaque.
// A window creates one each time it is shown; it belongs to the window and deletes itself when done.
class FadeInEffect : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStep = 20;
    static constexpr int kFull = 255;
    static constexpr int kIntervalMs = 10;

    // Starts the fade of `window` when `enabled`; otherwise the window is left alone and null returned.
    // A fade still running on the window is ended first.
    static FadeInEffect* fadeIn(QWidget& window, bool enabled);

    // Fades `window` in every time it is shown, while `enabled()` says so (the setting can change).
    static void fadeOnEveryShow(QWidget& window, std::function<bool()> enabled);

    int counter() const { return m_counter; }

Q_SIGNALS:
    // The counter was applied as the window's opacity (of kFull).
    void stepped(int counter);
    // The window is opaque again.
    void finished();

private:
    explicit FadeInEffect(QWidget& window);
    void tick();

    QWidget& m_window;
    QTimer m_timer;
    int m_counter = 0;
};

} // namespace korvix
