// korvix2-testserver as scripts run it: options, the "listening" lines, passwords, signals.

#include "TestServerUdpClient.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/syscall.h>
#include <sys/wait.h>

using korvix::test::printText;
using korvix::test::TestServerUdpClient;
using namespace std::chrono_literals;

namespace {

// The path is fixed at build time by a macro. Tests that talk to servers first read the
// "listening" lines through Child, because these carry the ports, then send UDP requests, and only
// after stop or waitExit judge the exit status and the captured output.
constexpr const char* kProgram = KORVIX2_TESTSERVER_EXE;
// The blank matters: the password reaches the program whole only if the environment, the first
// line of the file and the rcon request each keep both words together.
constexpr const char* kPassword = "pr0gram pass";

// The program with its stdout and stderr on pipes.
class Child
{
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& environment)
    {
        int out[2];
        int err[2];
        // With O_CLOEXEC the four original descriptors vanish in the program at execve, while the
        // copies that dup2 puts on 1 and 2 do not inherit the flag and stay open.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::vector<std::string> env = environment;
        // Leaves out the program's own variables found in the test's environment, so a setting
        // exported in the calling shell cannot change a result. Those passed in are already in env
        // and stay.
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).rfind("KORVIX2_TESTSERVER_", 0) != 0)
                env.emplace_back(*e);
        }
        std::vector<char*> argv{const_cast<char*>(kProgram)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Pointers are taken only once env has its final size, since a growing vector could move
        // its strings and leave them dangling.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // The argument lists are ready before fork, so the child only redirects and executes; 127
        // reports a failed execve. The parent must close its write ends, or the pipes would never
        // reach end of file.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(kProgram, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    // Kills and reaps a program still running, for example when a failed ASSERT leaves the test
    // before stop. Once waitExit has reaped it, the pid may belong to another process and must not
    // be signalled.
    ~Child()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // Lines of stdout until `count` of them start with `prefix`, or the program ends, or 10 s pass.
    std::vector<std::string> linesStartingWith(std::string_view prefix, std::size_t count)
    {
        // Lines are cut from the front of m_stdout, matching or not, so they are missing from
        // allOutput afterwards. An unfinished line stays buffered until its newline arrives.
        std::vector<std::string> found;
        const auto deadline = Clock::now() + 10s;
        while (found.size() < count && Clock::now() < deadline) {
            const auto newline = m_stdout.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_stdout.substr(0, newline);
                m_stdout.erase(0, newline + 1);
                if (line.rfind(prefix, 0) == 0)
                    found.push_back(line);
                continue;
            }
            // A quiet 200 ms only leads to another round; end of file or a read error ends the
            // search early.
            if (!readSome(m_out, m_stdout, 200))
                break;
        }
        return found;
    }

    // Sends the signal and returns the exit status (-1 when it did not end within 10 s).
    int stop(int signal)
    {
        ::kill(m_pid, signal);
        return waitExit();
    }

    // Waits for the program to end (its pidfd turns readable), reading stderr meanwhile so it cannot
    // block on a full pipe. -1 when it did not end within 10 s.
    int waitExit()
    {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
        const auto deadline = Clock::now() + 10s;
        bool errOpen = true;
        while (pidfd >= 0 && Clock::now() < deadline) {
            // The pidfd comes first so that a finished stderr can be dropped by passing a count of
            // 1. A closed pipe reports its hangup on each poll and would make this loop spin.
            std::array<pollfd, 2> fds{pollfd{pidfd, POLLIN, 0}, pollfd{m_err, POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (::poll(fds.data(), errOpen ? 2 : 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                break;
            // Looks at more than POLLIN because a closed, empty pipe reports POLLHUP alone;
            // readSome then meets end of file and returns false.
            if (fds[1].revents)
                errOpen = readSome(m_err, m_stderr, 0);
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            // A last look without waiting serves both ways out of the loop. After -1 the process
            // is still unreaped and m_exited false, so the destructor ends it.
            const bool ended = ::poll(&p, 1, 0) > 0;
            ::close(pidfd);
            if (!ended)
                return -1;
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_exited = true;
        drain();
        // Death by a signal reads as in a shell: SIGTERM is 15 and gives 143. An expected 0
        // therefore means that the program caught the signal and ended by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string allOutput() const { return m_stdout + m_stderr; }
    const std::string& errors() const { return m_stderr; }

private:
    using Clock = std::chrono::steady_clock;

    // False means end of file or a read error. A timeout returns true with nothing appended, so
    // true does not promise new data.
    static bool readSome(int fd, std::string& into, int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return true;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // After the program ended its pipes reach end of file.
    void drain()
    {
        for (int i = 0; i < 1000; ++i) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0 || !readSome(m_out, m_stdout, 0))
                break;
        }
        for (int i = 0; i < 1000; ++i) {
            pollfd p{m_err, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0 || !readSome(m_err, m_stderr, 0))
                break;
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_exited = false;
    std::string m_stdout;
    std::string m_stderr;
};

struct Listening
{
    std::string address;
    std::uint16_t port = 0;
    std::string what; // edition or "master"
};

Listening parseListening(const std::string& line)
{
    // "listening 127.0.0.1:PORT EDITION"
    Listening l;
    const auto colon = line.find(':');
    const auto blank = line.find(' ', colon);
    l.address = line.substr(10, colon - 10);
    l.port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1, blank - colon - 1)));
    l.what = line.substr(blank + 1);
    return l;
}

// A base port with `count` free ports after it, found by binding them.
std::uint16_t freeBasePort(int count)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The pid spreads parallel test runs over different ranges, and the modulo keeps the base
        // within 20000 to 49999. Pid 1000 tries 27000 first, then 27331.
        const auto base = static_cast<std::uint16_t>(20000 + (::getpid() * 7 + attempt * 331) % 30000);
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(base + i));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // A port in use makes bind fail and ends the inner loop. Each socket is closed at
            // once, because the program itself has to bind the port later.
            free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
        }
        if (free)
            return base;
    }
    return 0;
}

TEST(TestServerProgram, ServesUntilSignalledWithThePasswordFromItsSource)
{
    const auto dir = std::filesystem::temp_directory_path() / ("korvix2-testserver-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto passwordFile = dir / "rcon.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a child reads it.
    std::ofstream(passwordFile) << kPassword << "\nsecond line is ignored\n";
    const std::uint16_t base = freeBasePort(3);
    ASSERT_NE(base, 0);

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::vector<std::string> editions;
        bool consecutivePorts;
        bool quiet;
        int signal;
    };
    const Case cases[] = {
        {"environment, mixed editions, fixed ports",
         {"--count", "3", "--base-port", std::to_string(base), "--edition", "mixed", "--players", "4", "--seed", "5"},
         {std::string("KORVIX2_TESTSERVER_RCON_PASSWORD=") + kPassword},
         {"cod1", "uo", "cod2"},
         true,
         false,
         SIGTERM},
        {"password file, ephemeral ports, master",
         {"--count", "2", "--base-port", "0", "--edition", "uo", "--rcon-password-file", passwordFile.string(),
          "--master-port", "0", "--quiet", "--delay", "5", "--jitter", "5", "--churn", "0.05"},
         {},
         {"uo", "uo", "master"},
         false,
         true,
         SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(c.args, c.env);
        const auto lines = child.linesStartingWith("listening ", c.editions.size());
        ASSERT_EQ(lines.size(), c.editions.size()) << child.allOutput();
        TestServerUdpClient client;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Listening l = parseListening(lines[i]);
            SCOPED_TRACE(lines[i]);
            EXPECT_EQ(l.address, "127.0.0.1");
            EXPECT_EQ(l.what, c.editions[i]);
            if (c.consecutivePorts) {
                EXPECT_EQ(l.port, base + i);
            }
            if (l.what == "master") {
                // Two game servers are registered, so the size must be 24 + 14 + 4 = 42 bytes.
                EXPECT_EQ(client.ask(l.port, "getservers 22 empty full").size(), 24u + 7u * 2u + 4u);
                continue;
            }
            EXPECT_EQ(client.ask(l.port, "getstatus").substr(4, 15), "statusResponse\n");
            const std::string table = printText(client.rcon(l.port, kPassword, "status"));
            EXPECT_EQ(table.rfind("map: ", 0), 0u) << table;
            EXPECT_EQ(printText(client.rcon(l.port, "wrong", "status")),
                      l.what == "cod2" ? "Invalid password.\n" : "Bad rconpassword.\n");
        }
        // Stopping comes before the output checks because it also drains both pipes.
        EXPECT_EQ(child.stop(c.signal), 0);
        EXPECT_EQ(child.allOutput().find("pr0gram"), std::string::npos) << "the password is never printed";
        // Activity lines name the command, not the password.
        EXPECT_EQ(child.errors().find("executed: status") != std::string::npos, !c.quiet) << child.errors();
    }
    std::filesystem::remove_all(dir);
}

TEST(TestServerProgram, SilentServersAndNoPassword)
{
    Child child({"--count", "2", "--base-port", "0", "--silent-every", "2", "--quiet"}, {});
    const auto lines = child.linesStartingWith("listening ", 2);
    ASSERT_EQ(lines.size(), 2u) << child.allOutput();
    TestServerUdpClient client;
    const auto answering = parseListening(lines[0]).port;
    const auto silent = parseListening(lines[1]).port;
    // The silent server is asked first, so a reply from it would have the whole next exchange plus
    // 300 ms to show up.
    client.send(silent, "getinfo silent");
    // Four 0xFF bytes and the 13 of "infoResponse\n" make 17, so the challenge is the first key.
    EXPECT_EQ(client.ask(answering, "getinfo loud").find("\\challenge\\loud\\"), 17u);
    EXPECT_FALSE(client.receive(300ms)) << "the second server stays silent";
    EXPECT_EQ(printText(client.rcon(answering, "anything", "status")),
              "The server must set 'rcon_password' for clients to use 'rcon'.\n");
    EXPECT_EQ(child.stop(SIGTERM), 0);
}

TEST(TestServerProgram, RejectsBadOptions)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
    };
    // A password is never taken as a plain argument.
    const Case cases[] = {
        {"password argument", {"--rcon-password", "x"}},
        {"unknown edition", {"--edition", "quake3"}},
        {"drop rate above 1", {"--drop", "1.5"}},
        {"ports past 65535", {"--count", "10", "--base-port", "65530"}},
        {"missing password file", {"--rcon-password-file", "/nonexistent/korvix2/pw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(c.args, {});
        // No signal is sent: the program must refuse the options and end by itself. Ten ports from
        // 65530, for instance, would reach 65539.
        EXPECT_EQ(child.waitExit(), 2);
        EXPECT_EQ(child.allOutput().find("listening"), std::string::npos);
    }
}

} // namespace
