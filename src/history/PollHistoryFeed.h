#pragma once

#include "core/PollingEngine.h"
#include "history/HistoryRecorder.h"

namespace korvix::history {

// The polling engine's link to the recorder: after every completed poll it copies the server's merged
// player set (and its state, for the five-minute samples) and queues it. A server that did not
// answer gives a sample without players and leaves its players' sessions as the last set had them.
class PollHistoryFeed : public PollObserver
{
public:
    explicit PollHistoryFeed(HistoryRecorder& recorder) : m_recorder(recorder) { }

    void serverPolled(const Server& server) override;

    // The ping a sample of a server that did not answer carries, as the grid shows it.
    static constexpr int kOfflinePing = 999;

private:
    HistoryRecorder& m_recorder;
};

} // namespace korvix::history
