#include "core/Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace korvix;

namespace {

// A worker takes the queue while the window queues actions of three lines (message, pause, kick):
// whatever it takes holds whole actions, in order, never the message without its kick.
TEST(ServerQueueConcurrencyTest, AWorkerTakesAllLinesOfAnActionOrNone)
{
    Server server;
    server.update([](ServerState& s) { s.settings.rconPassword = "secret"; });
    constexpr int actions = 3000;
    std::atomic<bool> done{false};
    std::vector<std::string> taken;
    std::atomic<int> partial{0};
    std::thread worker([&] {
        for (;;) {
            const bool last = done;
            const auto batch = server.takeCommands();
            if (batch.size() % 3 != 0)
                ++partial;
            taken.insert(taken.end(), batch.begin(), batch.end());
            // Everything queued before `done` was seen is in this batch or an earlier one.
            if (last)
                break;
        }
    });
    for (int i = 0; i < actions; ++i) {
        const std::string slot = std::to_string(i % 64);
        EXPECT_TRUE(server.queueCommands({"tell " + slot + " ^9Kor^4vix: ^1go", "sleep6000", "clientkick " + slot}));
    }
    done = true;
    worker.join();
    EXPECT_EQ(partial, 0);
    ASSERT_EQ(taken.size(), std::size_t(actions) * 3);
    for (std::size_t i = 0; i < taken.size(); i += 3) {
        const std::string slot = std::to_string((i / 3) % 64);
        EXPECT_EQ(taken[i], "tell " + slot + " ^9Kor^4vix: ^1go");
        EXPECT_EQ(taken[i + 1], "sleep6000");
        EXPECT_EQ(taken[i + 2], "clientkick " + slot);
    }

    Server noPassword;
    EXPECT_FALSE(noPassword.queueCommands({"clientkick 1"}));
    EXPECT_TRUE(noPassword.takeCommands().empty());
}

} // namespace
