#include "core/VisibleServers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace korvix;

namespace {

// The scheduler refills the list while rotating workers read it: a reader sees the old list or the
// new one, never a part of either.
TEST(VisibleServersConcurrencyTest, ReadersNeverSeeAPartialList)
{
    VisibleServers visible;
    std::vector<int> all;
    for (int i = 0; i < 40; ++i)
        all.push_back(i);
    visible.assign(all);

    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        std::size_t cursor = 0;
        while (!done) {
            const auto size = visible.entries().size();
            if (size != all.size())
                ++partial;
            if (visible.rotationChoice(cursor, -1) < 0)
                ++partial;
            ++reads;
        }
    });
    for (int round = 0; round < 3000 || reads < 100; ++round)
        visible.assign(all);
    done = true;
    reader.join();
    EXPECT_EQ(partial.load(), 0) << "of " << reads.load() << " reads";
}

} // namespace
