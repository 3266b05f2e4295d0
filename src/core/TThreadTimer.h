#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvix {

// A thread that hands a tick to the main thread at a fixed interval: it runs the tick through
// `runInMainThread` (which must wait until the tick has run) and then sleeps the interval.
// A failing tick is swallowed.
class TThreadTimer
{
public:
    using Dispatcher = std::function<void(const std::function<void()>&)>;

    TThreadTimer(int intervalMs, std::function<void()> tick, Dispatcher runInMainThread);
    ~TThreadTimer();
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    void start();
    // Ends the thread after its current pause; waits for it.
    void stop();
    bool running() const { return m_thread.joinable(); }

private:
    void run();

    int m_intervalMs;
    std::function<void()> m_tick;
    Dispatcher m_dispatch;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace korvix
