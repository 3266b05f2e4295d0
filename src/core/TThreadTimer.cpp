/*
 * Runs a tick on its own thread, first at once and then after each pause, with the mutex free
 * during the tick, until stop sets a flag, wakes the pause and joins.
 */
#include "TThreadTimer.h"

#include "storage/Trace.h"

namespace korvix {

TThreadTimer::TThreadTimer(int intervalMs, std::function<void()> tick, Dispatcher runInMainThread)
    : m_intervalMs(intervalMs), m_tick(std::move(tick)), m_dispatch(std::move(runInMainThread))
{
}

TThreadTimer::~TThreadTimer()
{
    stop();
}

void TThreadTimer::start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard guard(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this] { run(); });
}

// Must not be called from within the tick, since the join waits for a thread still busy with it.
void TThreadTimer::stop()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TThreadTimer::run()
{
    for (;;) {
        {
            std::lock_guard guard(m_mutex);
            if (m_stopping)
                return;
        }
        if (m_tick) {
            try {
                if (m_dispatch)
                    m_dispatch(m_tick);
                else
                    m_tick();
            } catch (const std::exception& e) {
                trace::failure("TThreadTimer", e.what());
            }
        }
        std::unique_lock lock(m_mutex);
        // The predicate is tested under the lock before sleeping, so a stop during the tick ends
        // the pause at once.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stopping; }))
            return;
    }
}

} // namespace korvix
