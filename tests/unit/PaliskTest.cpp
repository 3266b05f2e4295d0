// The keyboard hook library against a real X server (the test runs under xvfb-run): keys typed with
// xdotool reach the callback only while typing is recorded.
#include "platform/palisk/Palisk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct Keys
{
    std::mutex lock;
    std::condition_variable arrived;
    std::string seen; // each key as a character: 8 and 13 stay control characters

    static void receive(void* context, int key)
    {
        auto& keys = *static_cast<Keys*>(context);
        std::lock_guard guard(keys.lock);
        keys.seen.push_back(char(key));
        keys.arrived.notify_all();
    }
    // Waits until a Return has been seen, then gives everything up to and including it.
    std::string untilReturn()
    {
        std::unique_lock wait(lock);
        arrived.wait_for(wait, std::chrono::seconds(10), [this] { return seen.find('\r') != std::string::npos; });
        const auto end = seen.find('\r');
        std::string taken = end == std::string::npos ? seen : seen.substr(0, end + 1);
        seen.erase(0, taken.size());
        return taken;
    }
    std::string all()
    {
        std::lock_guard guard(lock);
        return seen;
    }
};

void press(const std::string& xdotoolArguments)
{
    ASSERT_EQ(std::system(("xdotool " + xdotoolArguments).c_str()), 0) << xdotoolArguments;
}

class PaliskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the test is registered under xvfb-run)";
        ASSERT_EQ(CreatekHook(&keys, 1), 1);
        SetkHookCallback(&Keys::receive);
    }
    void TearDown() override { DeletekHook(); }

    Keys keys;
};

TEST_F(PaliskTest, ReportsTypedKeysOnlyWhileTyping)
{
    press("type --delay 5 secret");
    press("key Return");
    ASSERT_EQ(StartkTyping(), 1);
    EXPECT_EQ(kHookRecording(), 1);
    press("type --delay 5 Mp_1");
    press("key BackSpace Return");
    EXPECT_EQ(keys.untilReturn(), "Mp_1\b\r");
    ASSERT_EQ(StopkTyping(), 1);
    EXPECT_EQ(kHookRecording(), 0);

    press("type --delay 5 hidden");
    press("key Return");
    ASSERT_EQ(StartkTyping(), 1);
    press("type --delay 5 dm");
    press("key KP_Enter");
    EXPECT_EQ(keys.untilReturn(), "dm\r") << "keys typed between two recordings were reported";
    StopkTyping();
    EXPECT_EQ(keys.all(), "");
}

// With NumLock on, the keypad's keys are digits; without it they move the cursor and are no text.
TEST_F(PaliskTest, KeypadDigitsCountWithNumLockOn)
{
    press("key Num_Lock"); // on, before the recording starts
    ASSERT_EQ(StartkTyping(), 1);
    press("key KP_End KP_Down KP_Next");
    press("key Num_Lock"); // off, while recording
    press("key KP_End");
    press("key Return");
    EXPECT_EQ(keys.untilReturn(), "123\r");
    StopkTyping();
}

TEST_F(PaliskTest, DeleteEndsRecordingAndAllowsANewHook)
{
    ASSERT_EQ(StartkTyping(), 1);
    EXPECT_EQ(DeletekHook(), 1);
    EXPECT_EQ(kHookRecording(), 0);
    EXPECT_EQ(StartkTyping(), 0) << "no hook after DeletekHook";

    ASSERT_EQ(CreatekHook(&keys, 1), 1);
    SetkHookCallback(&Keys::receive);
    ASSERT_EQ(StartkTyping(), 1);
    press("type --delay 5 x");
    press("key Return");
    EXPECT_EQ(keys.untilReturn(), "x\r");
}

TEST(PaliskWithoutDisplayTest, RefusesWithoutAnXServer)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    Keys keys;
    EXPECT_EQ(CreatekHook(&keys, 1), 0);
    EXPECT_EQ(StartkTyping(), 0);
    EXPECT_EQ(kHookRecording(), 0);
    EXPECT_EQ(DeletekHook(), 1);
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(CreatekHook(&keys, 2), 0) << "only mode 1 is known";
}

} // namespace
