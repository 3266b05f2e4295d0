#pragma once

// A server of the ioquake3 family, answering as Debian's openarena-server does (the replies recorded
// in tests/fixtures/ioq3 are its model): its status names "com_protocol" and the game "baseoa", its
// rcon status table has the columns "cl score ping name address rate" (no GUID, bots with the
// address "bot"), maps are listed by "dir maps bsp". It keeps a small state: clientkick removes the
// slot's player, map changes the map, and every rcon line is kept for the test to read. It can keep
// silent for rcon while it answers status queries; `oldTable` answers with the older
// "num score ping name lastmsg address qport rate" layout of Quake III 1.32.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvix::test {

class OtherEngineServer
{
public:
    struct Client
    {
        int slot;
        std::string name;
        int score;
        int ping;
        std::string address; // "bot" for a bot
    };

    explicit OtherEngineServer(bool answerRcon = true, std::string password = "oa-secret", bool oldTable = false)
        : m_answerRcon(answerRcon)
        , m_password(std::move(password))
        , m_oldTable(oldTable)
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
    const std::string& password() const { return m_password; }
    int rconRequests() const { return m_rcon.load(); }
    // The rcon command lines received with the right password, in order.
    std::vector<std::string> commands() const
    {
        std::lock_guard guard(m_lock);
        return m_commands;
    }
    std::vector<Client> clients() const
    {
        std::lock_guard guard(m_lock);
        return m_clients;
    }
    std::string map() const
    {
        std::lock_guard guard(m_lock);
        return m_map;
    }

private:
    static constexpr const char* kOob = "\xFF\xFF\xFF\xFF";

    std::string statusReply() const
    {
        std::string reply = std::string(kOob) +
                            "statusResponse\n\\com_protocol\\71\\sv_hostname\\Other Arena\\version\\ioq3 "
                            "1.36+u20221123.70d07d9+dfsg-1/Debian linux-x86_64 Jan  8 2023\\com_gamename\\Quake3Arena"
                            "\\fraglimit\\20\\timelimit\\0\\g_gametype\\0\\mapname\\" +
                            m_map + "\\sv_maxclients\\8\\gamename\\baseoa\\g_needpass\\0\n";
        for (const Client& c : m_clients)
            reply += std::to_string(c.score) + ' ' + std::to_string(c.ping) + " \"" + c.name + "\"\n";
        return reply;
    }

    static std::string padded(std::string text, std::size_t width, bool right = false)
    {
        while (text.size() < width)
            text = right ? ' ' + text : text + ' ';
        return text;
    }

    std::string tableReply() const
    {
        std::string reply = std::string(kOob) + "print\nmap: " + m_map + "\n";
        if (m_oldTable) {
            reply += "num score ping name            lastmsg address               qport rate\n"
                     "--- ----- ---- --------------- ------- --------------------- ----- -----\n";
        } else {
            reply += "cl score ping name            address                                 rate \n"
                     "-- ----- ---- --------------- --------------------------------------- -----\n";
        }
        for (const Client& c : m_clients) {
            reply += padded(std::to_string(c.slot), m_oldTable ? 3 : 2, true) + ' ' +
                     padded(std::to_string(c.score), 5, true) + ' ' + padded(std::to_string(c.ping), 4, true) + ' ';
            if (m_oldTable) {
                reply += padded(c.name + "^7", 16) + padded("0", 7, true) + ' ' + padded(c.address, 22) +
                         padded("1234", 5, true) + ' ' + padded("25000", 5, true) + '\n';
            } else {
                reply += padded(c.name, 16) + "^7" + padded(c.address, 39) + ' ' + padded("16384", 5, true) + '\n';
            }
        }
        return reply + '\n';
    }

    // The reply to one rcon command line, as the real server words it.
    std::string run(const std::string& line)
    {
        const std::string print = std::string(kOob) + "print\n";
        std::lock_guard guard(m_lock);
        m_commands.push_back(line);
        if (line == "status")
            return tableReply();
        if (line == "dir maps bsp")
            return print + "Directory of maps bsp\n---------------\naggressor.bsp\noa_dm1.bsp\noa_dm2.bsp\n";
        if (line.starts_with("clientkick ")) {
            const std::string slot = line.substr(11);
            for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
                if (std::to_string(it->slot) == slot) {
                    const std::string name = it->name;
                    m_clients.erase(it);
                    return print + "broadcast: print \"" + name + "^7 was kicked\\n\"\n";
                }
            }
            return print + "Client " + slot + " is not active\n";
        }
        if (line.starts_with("map ")) {
            const std::string map = line.substr(4);
            if (map != "oa_dm1" && map != "oa_dm2" && map != "aggressor")
                return print + "Can't find map maps/" + map + ".bsp\n";
            m_map = map;
            return print;
        }
        if (line.starts_with("tell "))
            return print + "console_tell: " + line.substr(line.find(' ', 5) + 1) + "\n";
        if (line.starts_with("say "))
            return print + "broadcast: print \"server: " + line.substr(4) + "\\n\"\n";
        if (line == "sv_hostname")
            return print + "\"sv_hostname\" is:\"Other Arena^7\" default:\"noname^7\"\n";
        if (line == "map_restart" || line == "fast_restart")
            return print;
        return print + "unknown command: " + line.substr(0, line.find(' ')) + "\n";
    }

    void serve()
    {
        const std::string oob = kOob;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0)
                continue;
            std::string request(buffer, static_cast<std::size_t>(n));
            while (!request.empty() && (request.back() == '\n' || request.back() == '\0'))
                request.pop_back();
            std::string reply;
            if (request.starts_with(oob + "getstatus")) {
                std::lock_guard guard(m_lock);
                reply = statusReply();
            } else if (request.starts_with(oob + "rcon ")) {
                ++m_rcon;
                if (!m_answerRcon)
                    continue;
                // The password is the first word, quoted or not.
                const std::string rest = request.substr(9);
                const bool quoted = rest.starts_with('"');
                const std::size_t close = quoted ? rest.find('"', 1) : rest.find(' ');
                const std::string given = rest.substr(quoted ? 1 : 0, close - (quoted ? 1 : 0));
                const std::size_t begin =
                    close == std::string::npos ? rest.size() : rest.find_first_not_of(' ', close + 1);
                if (given != m_password)
                    reply = oob + "print\nBad rconpassword.\n";
                else
                    reply = run(begin == std::string::npos ? std::string() : rest.substr(begin));
            }
            if (!reply.empty())
                ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    bool m_answerRcon;
    std::string m_password;
    bool m_oldTable;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rcon{0};
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::string m_map = "oa_dm1";
    std::vector<std::string> m_commands;
    std::vector<Client> m_clients = {
        {0, "Angelyss", 0, 0, "bot"},
        {1, "Gargoyle", 3, 0, "bot"},
        {2, "^1Red^7Fox", 7, 48, "127.0.0.1:27961"},
    };
};

} // namespace korvix::test
