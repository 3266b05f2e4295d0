/*
 * Answers UDP datagrams on a loopback port of the kernel's choice from one thread: a fixed text
 * for getstatus, a fixed table for rcon, nothing for other requests. The thread wakes at least
 * every 50 ms to look at the stop flag, which the destructor sets before it joins the thread and
 * closes the socket. The flag and the rcon counter are atomic because they change while the test's
 * thread and the serving thread both run.
 */
#pragma once

// A server of another engine of the same protocol family, shaped as the ioquake3 games answer: its
// status names no protocol and a game of its own, its rcon status table has other columns (no GUID,
// bots with the address "bot"). It can keep silent for rcon while it answers status queries.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace korvix::test {

class OtherEngineServer
{
public:
    explicit OtherEngineServer(bool answerRcon = true) : m_answerRcon(answerRcon)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("bind");
        socklen_t length = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket is bound and the port is known.
        m_thread = std::thread([this] { serve(); });
    }
    ~OtherEngineServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    OtherEngineServer(const OtherEngineServer&) = delete;
    OtherEngineServer& operator=(const OtherEngineServer&) = delete;

    int port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Counts the requests left unanswered too, so a test can tell a silent server from one that
    // was never asked.
    int rconRequests() const { return m_rcon.load(); }

private:
    void serve()
    {
        const std::string oob = "\xFF\xFF\xFF\xFF";
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // An empty datagram gives zero and is ignored like an error.
            if (n <= 0)
                continue;
            const std::string request(buffer, static_cast<std::size_t>(n));
            std::string reply;
            if (request.starts_with(oob + "getstatus")) {
                // A line of key and value pairs, then one line per player: score 5, ping 0 and the
                // quoted name.
                reply = oob + "statusResponse\n\\sv_hostname\\Other Arena\\gamename\\baseoa\\mapname\\oa_dm1"
                              "\\sv_maxclients\\8\\g_gametype\\0\\version\\ioq3 1.36\n5 0 \"Angelyss\"\n";
            } else if (request.starts_with(oob + "rcon ")) {
                ++m_rcon;
                if (!m_answerRcon)
                    continue;
                // Password and command are not looked at; each rcon request gets this same table.
                reply = oob + "print\nmap: oa_dm1\n"
                              "num score ping name            lastmsg address               qport rate\n"
                              "--- ----- ---- --------------- ------- --------------------- ----- -----\n"
                              "  0     5    0 Angelyss^7            0 bot                       0 25000\n\n";
            }
            // Still empty when the request was of neither kind.
            if (!reply.empty())
                ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    bool m_answerRcon;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rcon{0};
    std::thread m_thread;
};

} // namespace korvix::test
