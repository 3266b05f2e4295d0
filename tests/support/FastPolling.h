#pragma once

#include "core/PollingEngine.h"

namespace korvix::test {

// Short pauses of the polling workers, so that a test sees a server online within a second or two.
inline PollTiming fastPollTiming()
{
    PollTiming timing;
    timing.cycleSleepMs = 100;
    timing.rotationSleepMs = 100;
    timing.idleSleepMs = 50;
    return timing;
}

} // namespace korvix::test
