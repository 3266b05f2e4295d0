// Name lookups against a DNS server on loopback: answers, "none", a server that never answers, the
// cache, and the end of the service while lookups hang.
#include "identity/NameService.h"

#include "FakeDnsServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace korvix;
using namespace std::chrono_literals;
using korvix::test::FakeDnsServer;

namespace {

NameServiceOptions through(const FakeDnsServer& dns, int attemptMs = 2000)
{
    return dns.options(attemptMs);
}

TEST(NameServiceTest, AnswersNoneAndTheCache)
{
    FakeDnsServer dns;
    dns.addName("192.0.2.7", "host-7.example");
    dns.addAddress("game.example", "127.0.0.9");
    NameService names(through(dns));

    struct Case
    {
        const char* address;
        const char* name;
    };
    const Case cases[] = {
        {"192.0.2.7", "host-7.example"},
        {"192.0.2.8", "?"},       // the server knows no name
        {"not an address", "?"},  // never asked
        {"192.0.2.7:28960", "?"}, // an address with a port is no address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(names.reverseName(c.address, 30s), c.name);
    }
    const int asked = dns.questions();
    EXPECT_EQ(asked, 2);
    // Found names and "none" are kept for the session.
    EXPECT_EQ(names.reverseName("192.0.2.7", 30s), "host-7.example");
    EXPECT_EQ(names.reverseName("192.0.2.8", 30s), "?");
    EXPECT_EQ(dns.questions(), asked);

    std::string error;
    EXPECT_EQ(names.resolveHost("game.example", 30s, nullptr, &error), "127.0.0.9");
    EXPECT_EQ(names.resolveHost("10.1.2.3", 30s), "10.1.2.3") << "a dotted address answers itself";
    EXPECT_FALSE(names.resolveHost("nowhere.invalid", 30s, nullptr, &error));
    EXPECT_NE(error.find("nowhere.invalid"), std::string::npos) << error;
    EXPECT_FALSE(names.resolveHost("", 30s, nullptr, &error));
}

TEST(NameServiceTest, EqualLookupsAtOnceShareOneQuestion)
{
    FakeDnsServer dns;
    dns.addName("198.51.100.1", "shared.example");
    NameService names(through(dns));
    std::vector<std::thread> askers;
    std::atomic<int> right{0};
    for (int i = 0; i < 16; ++i)
        askers.emplace_back([&] { right += names.reverseName("198.51.100.1", 30s) == "shared.example" ? 1 : 0; });
    for (auto& t : askers)
        t.join();
    EXPECT_EQ(right.load(), 16);
    EXPECT_EQ(names.queriesSent(), 1u);
}

// A name server that never answers: the lookup gives "?" after the service's own timeout, is not
// asked again at once, and is asked again once the retry time has passed.
TEST(NameServiceTest, ATimedOutLookupIsQuestionMarkAndNotRetriedAtOnce)
{
    FakeDnsServer dns;
    dns.setSilent(true);
    NameServiceOptions options = through(dns, 100);
    options.retryAfterFailure = 400ms;
    NameService names(options);
    EXPECT_EQ(names.reverseName("203.0.113.5", 30s), "?");
    const std::size_t sent = names.queriesSent();
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(names.reverseName("203.0.113.5", 30s), "?");
    EXPECT_EQ(names.queriesSent(), sent) << "answered from the cache";

    dns.setSilent(false);
    dns.addName("203.0.113.5", "back.example");
    std::string name = "?";
    for (int i = 0; i < 300 && name == "?"; ++i) {
        std::this_thread::sleep_for(10ms); // the retry time is what this waits for
        name = names.reverseName("203.0.113.5", 30s);
    }
    EXPECT_EQ(name, "back.example") << names.queriesSent() << " sent, " << dns.questions() << " asked";
}

TEST(NameServiceTest, TheEndDoesNotWaitForAHangingServerAndLookupsWorkAfterwards)
{
    FakeDnsServer dns;
    dns.setSilent(true);
    std::mutex lock;
    std::condition_variable answered;
    std::vector<std::string> answers;
    std::atomic<bool> cancel{false};
    std::string waited;
    {
        NameService names(through(dns, 3600000));
        for (const char* address : {"192.0.2.1", "192.0.2.2"})
            names.reverse(address, [&](const std::string& name) {
                std::lock_guard guard(lock);
                answers.push_back(name);
                answered.notify_all();
            });
        std::thread waiter([&] { waited = names.reverseName("192.0.2.3", std::chrono::hours(1), &cancel); });
        while (dns.questions() < 3)
            std::this_thread::yield();
        cancel = true;
        waiter.join();
        EXPECT_EQ(waited, "?") << "the program's end ends a wait";

        const auto before = std::chrono::steady_clock::now();
        names.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
        std::lock_guard guard(lock);
        EXPECT_EQ(answers, (std::vector<std::string>{"?", "?"})) << "every pending lookup is told";
        names.reverse("192.0.2.4", [&](const std::string& name) { answers.push_back(name); });
        EXPECT_EQ(answers.back(), "?") << "an ended service answers at once";
    }
    dns.setSilent(false);
    dns.addName("192.0.2.1", "after.example");
    NameService next(through(dns));
    EXPECT_EQ(next.reverseName("192.0.2.1", 30s), "after.example");
}

TEST(NameServiceTest, AWaitForAHostNameRunsTheIdleHookAndHearsTheCancelFlag)
{
    FakeDnsServer dns;
    dns.setSilent(true);
    NameService names(through(dns, 3600000));
    std::atomic<bool> cancel{false};
    int idles = 0;
    std::string error;
    const auto address = names.resolveHost("slow.example", std::chrono::hours(1), &cancel, &error, [&] {
        if (++idles == 5)
            cancel = true;
    });
    EXPECT_FALSE(address);
    EXPECT_GE(idles, 5);
    EXPECT_NE(error.find("slow.example"), std::string::npos) << error;
}

} // namespace
