#pragma once

#include "core/CommandLines.h"
#include "core/Exchange.h"
#include "core/PlayerMerge.h"
#include "core/PollPolicy.h"
#include "core/ServerList.h"
#include "core/VisibleServers.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvix {

// What the workers report around each queued command, for the busy label and "Abbruch". Called from
// the workers' threads; an implementation hands the news to the user interface and never waits for it.
// A queued line the worker dropped because the player it was meant for had left his slot.
struct NotSentNotice
{
    std::string server; // "ip:port"
    std::string serverName;
    HolderCheck meant;
    std::string line;
    HolderChange change;
};

class TransferIndicator
{
public:
    virtual ~TransferIndicator() = default;
    virtual void showTransferActive() = 0;
    virtual void hideTransferActive() = 0;
    // Called on the worker's thread; the admin is to be told.
    virtual void lineNotSent(const NotSentNotice&) { }
};

// Told on the worker's thread each time a poll of a server is complete: the status reply and, where
// the server has rcon, the rcon table are merged into its player table. It reads what it needs from
// the server through its snapshot calls and must never wait long: the worker waits for it.
class PollObserver
{
public:
    virtual ~PollObserver() = default;
    virtual void serverPolled(const Server& server) = 0;
};

// Waits of the worker loop. The defaults are the program's; tests shorten them.
struct PollTiming
{
    int pausedSleepMs = 1000;
    int idleSleepMs = 300;
    int cycleSleepMs = 2200;
    int rotationSleepMs = 3200;
    int cycleJitterMs = 200;
    int statusRetryPauseMs = 600;
    int statusAttempts = 21;
    std::chrono::milliseconds joinPasswordAge = std::chrono::minutes(1);
    ExchangeTiming exchange;
};

// The sixty background workers and the words they share with the main thread. The main thread owns
// the server list; after every change of it, it publishes the list here, and the workers take their
// own reference to a server for a whole cycle, so a deleted server is freed only after that cycle.
class PollingEngine
{
public:
    static constexpr int kSlots = 60;
    static constexpr int kIdle = -1;
    static constexpr int kRotation = -2;

    // The indicator, when given, must outlive the engine's workers.
    explicit PollingEngine(PlayerLookups lookups = {}, PollTiming timing = {}, TransferIndicator* indicator = nullptr);
    ~PollingEngine();
    PollingEngine(const PollingEngine&) = delete;
    PollingEngine& operator=(const PollingEngine&) = delete;

    // Before start(): who is told of every completed poll (null: nobody). It must outlive the workers.
    void setPollObserver(PollObserver* observer) { m_observer = observer; }

    // Creates and starts the workers, all slots idle.
    void start(int workers = kSlots);
    // Ends every wait and exchange of the workers and joins them.
    void stop();

    // Main thread: the list as it is now (after loading, adding, moving, deleting, clearing).
    void publish(const ServerList& servers);
    std::shared_ptr<Server> serverAt(int index) const;
    int serverCount() const;

    // Main thread: queues a line for a server that has an rcon password; "sleepN" pauses N ms.
    void queueCommand(int serverIndex, const std::string& line);
    // Main thread: the lines of one action, queued in one step.
    void queueCommands(int serverIndex, const std::vector<std::string>& lines);

    // The scheduler tick's slot filling by the policy, from the visible servers.
    void fillPollSlots(PollPolicy policy);
    // What slot k holds: a server index, kIdle or kRotation.
    int pollSlot(int k) const { return m_pollSlots.at(static_cast<std::size_t>(k)).load(); }

    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    void setSelectedIndex(int index) { m_control.selectedIndex = index; }
    int selectedIndex() const { return m_control.selectedIndex; }
    void requestAbort() { m_control.abortFlag = true; }
    // The words every exchange shares: direct exchanges of the window use them too.
    ExchangeControl& control() { return m_control; }
    // The shared words with the engine's exchange timing, for the window's direct exchanges too.
    ExchangeContext exchangeContext();
    // The rows the grid shows, which the "all visible" policy and the rotation poll.
    VisibleServers& visibleServers() { return m_visible; }
    const VisibleServers& visibleServers() const { return m_visible; }
    // Workers inside a poll cycle right now.
    int busyWorkers() const { return m_busy.load(); }

private:
    struct Worker;
    void workerLoop(int slot);
    void pollCycle(UdpEndpoint& endpoint, Server& server, int index);
    void sendQueuedCommands(UdpEndpoint& endpoint);
    void pollWithRcon(UdpEndpoint& endpoint, Server& server, int index, bool passwordProtected, bool newName);
    // Sleeps unless the engine stops first; false when it stops.
    bool sleepFor(int ms);

    PlayerLookups m_lookups;
    PollTiming m_timing;
    TransferIndicator* const m_indicator;
    PollObserver* m_observer = nullptr;
    std::atomic<int> m_busy{0};
    std::array<std::atomic<int>, kSlots> m_pollSlots;
    std::atomic<bool> m_paused{false};
    ExchangeControl m_control; // abortFlag, selectedIndex, shutdown
    VisibleServers m_visible;

    mutable std::mutex m_listLock;
    std::vector<std::shared_ptr<Server>> m_servers;

    std::mutex m_stopLock;
    std::condition_variable m_stopWake;
    std::vector<std::thread> m_threads;
};

} // namespace korvix
