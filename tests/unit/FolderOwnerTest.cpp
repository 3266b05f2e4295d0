/*
 * Checks that one holder at a time has a folder's lock and that others can reach that holder
 * through a socket in the folder. tryTake() returns a result whose held() tells whether the lock
 * was won, and localchannel::ask() sends one line and waits for one back. reachFolderOwner() joins
 * the two: it ends with an answer, with the lock, or with an error. Listener plays the running
 * program, with a thread that serves a single client.
 */
#include "storage/FolderOwner.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korvix;
using namespace std::chrono_literals;
using korvix::test::TempDir;

namespace {

// A listener on a path, as the program's socket is; `answer` decides what it does with each line.
class Listener
{
public:
    // Silent keeps the connection open without a reply until the listener is destroyed; HangUp
    // closes it once the line is read.
    enum class Behaviour { Answer, Silent, HangUp };

    // The socket is bound and listening before the thread starts, so a client can connect as soon
    // as the constructor returns; it waits in the queue until accept().
    Listener(const std::filesystem::path& path, Behaviour behaviour) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and one byte is left over, so the path stays terminated; a longer
        // one would be cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 4), 0);
        m_thread = std::thread([this, behaviour] {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            std::string line;
            char c = 0;
            // Reading stops at the newline, but also when the client closes or recv() fails.
            while (::recv(client, &c, 1, 0) == 1 && c != '\n')
                line += c;
            if (behaviour == Behaviour::Answer) {
                // The newline ends the reply for the asker, which returns the text without it.
                // MSG_NOSIGNAL keeps a client that has already left from raising SIGPIPE and
                // ending the test program.
                const std::string reply = "got " + line + "\n";
                (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            } else if (behaviour == Behaviour::Silent) {
                while (!m_stop)
                    std::this_thread::sleep_for(10ms);
            }
            ::close(client);
        });
    }
    ~Listener()
    {
        // The flag must be set before the join, or a Silent thread would never end. The shutdown
        // wakes a thread still in accept() when no client came, and the descriptor is closed only
        // after the thread has stopped using it.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

private:
    int m_fd;
    // Written by the destructor while the thread reads it, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(FolderOwnerTest, TheLockIsExclusiveAndEndsWithItsHolder)
{
    TempDir dir;
    auto first = FolderLock::tryTake(dir.path());
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->held());
    auto second = FolderLock::tryTake(dir.path());
    ASSERT_TRUE(second);
    // The attempt itself succeeds and only held() is false: the lock excludes a second taker even
    // within the same process.
    EXPECT_FALSE(second->held());
    first.value().release();
    auto third = FolderLock::tryTake(dir.path());
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->held());
}

TEST(FolderOwnerTest, AProgramStartedByTheHolderDoesNotKeepTheLock)
{
    TempDir dir;
    auto lock = FolderLock::tryTake(dir.path());
    ASSERT_TRUE(lock && lock->held());
    // The pipe's end closes at the exec: until then the child is a copy of this process.
    int execed[2];
    ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
    // The lock is already held here, so the child starts with copies of the descriptors open in
    // this process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(execed[1]);
    char byte = 0;
    // The read gives 0, end of file, once no write end is open. This process has closed its own,
    // without which the read would block for good, and the child's closes at the exec.
    EXPECT_EQ(::read(execed[0], &byte, 1), 0);
    ::close(execed[0]);
    lock.value().release();
    // Tried while the child still sleeps, as a lock it had inherited would show only then. The
    // child is killed before the assertions, so a failure does not leave it running.
    auto again = FolderLock::tryTake(dir.path());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->held()) << "the started program inherited the folder's lock";
}

TEST(FolderOwnerTest, AskingReachesOnlyAListenerThatAnswers)
{
    TempDir dir;
    const auto socket = dir / "korvix2.socket";
    EXPECT_EQ(localchannel::ask(socket, "x", 1s).reach, localchannel::Reach::NoListener);
    {
        Listener listener(socket, Listener::Behaviour::Answer);
        const auto asked = localchannel::ask(socket, "{\"command\":\"show\"}", 5s);
        EXPECT_EQ(asked.reach, localchannel::Reach::Answered) << asked.error;
        EXPECT_EQ(asked.answer, "got {\"command\":\"show\"}");
    }
    // The listener has gone and left its socket file: nobody listens there.
    ASSERT_TRUE(std::filesystem::exists(socket));
    EXPECT_EQ(localchannel::ask(socket, "x", 1s).reach, localchannel::Reach::NoListener);
    // bind() fails on a path that exists, so the old socket file has to go before the next
    // Listener; the loop below does the same after each case.
    std::filesystem::remove(socket);

    struct Case
    {
        Listener::Behaviour behaviour;
        const char* error;
    };
    for (const Case c : {Case{Listener::Behaviour::Silent, "did not answer in time"},
                         Case{Listener::Behaviour::HangUp, "without an answer"}}) {
        Listener listener(socket, c.behaviour);
        // The limit is what ends the Silent case; with HangUp the closed connection ends it.
        const auto asked = localchannel::ask(socket, "x", 300ms);
        EXPECT_EQ(asked.reach, localchannel::Reach::Failed);
        EXPECT_NE(asked.error.find(c.error), std::string::npos) << asked.error;
        std::filesystem::remove(socket);
    }
}

TEST(FolderOwnerTest, ReachingTheOwnerWaitsForAShortWriterAndGivesUpOnASilentOne)
{
    TempDir dir;
    // A program holds the folder and takes no commands.
    auto holder = FolderLock::tryTake(dir.path());
    ASSERT_TRUE(holder && holder->held());
    const auto refused = reachFolderOwner(dir.path(), "x", 300ms);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("takes no commands"), std::string::npos) << refused.error();

    // A command line run ends its write: the lock is ours next.
    std::thread writer([&holder] {
        // Well inside the ten seconds allowed below, so the waiting call should see the lock come
        // free.
        std::this_thread::sleep_for(200ms);
        holder.value().release();
    });
    auto turn = reachFolderOwner(dir.path(), "x", 10s);
    // The thread refers to holder and must be joined before an assertion can leave the test, since
    // destroying a joinable std::thread terminates the program.
    writer.join();
    ASSERT_TRUE(turn) << turn.error();
    EXPECT_FALSE(turn->answer);
    EXPECT_TRUE(turn->lock.held());
    // The lock really lies with turn: a fresh attempt on the folder fails while turn lives.
    EXPECT_FALSE(FolderLock::tryTake(dir.path())->held());
}

TEST(FolderOwnerTest, ReachingARunningProgramHandsTheRequestOver)
{
    TempDir dir;
    auto program = FolderLock::tryTake(dir.path());
    ASSERT_TRUE(program && program->held());
    Listener listener(dir / "korvix2.socket", Listener::Behaviour::Answer);
    auto turn = reachFolderOwner(dir.path(), "servers", 5s);
    ASSERT_TRUE(turn) << turn.error();
    ASSERT_TRUE(turn->answer);
    EXPECT_EQ(*turn->answer, "got servers");
    // An answer comes without the lock, which the running program still holds.
    EXPECT_FALSE(turn->lock.held());
}

} // namespace
