#pragma once

// Debian's openarena-server (ioquake3 underneath) as a test peer nobody here wrote: started on loopback
// with HOME and the working folder in a throwaway folder, its console written to a file there, and
// ended with this object - or with the test process, should that die first.
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvix::test {

inline constexpr const char* kArenaServerProgram = "/usr/games/openarena-server";

inline bool arenaServerInstalled()
{
    return ::access(kArenaServerProgram, X_OK) == 0;
}

// A UDP port nobody holds at the moment it is asked for.
inline std::uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class ArenaServerProcess
{
public:
    // Starts the server on oa_dm1; it answers a few seconds later, once the map is loaded.
    ArenaServerProcess(std::filesystem::path home, const std::string& password, const std::string& hostname)
        : m_home(std::move(home))
        , m_port(freeUdpPort())
    {
        const std::string folder = m_home.string();
        const std::string console = this->console().string();
        const std::string port = std::to_string(m_port);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(125);
            ::setenv("HOME", folder.c_str(), 1);
            if (::chdir(folder.c_str()) != 0)
                ::_exit(126);
            std::freopen(console.c_str(), "w", stdout);
            std::freopen(console.c_str(), "a", stderr);
            ::execl(kArenaServerProgram, kArenaServerProgram, "+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1",
                    "+set", "net_port", port.c_str(), "+set", "rconpassword", password.c_str(), "+set", "sv_hostname",
                    hostname.c_str(), "+map", "oa_dm1", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ArenaServerProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ArenaServerProcess(const ArenaServerProcess&) = delete;
    ArenaServerProcess& operator=(const ArenaServerProcess&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::filesystem::path console() const { return m_home / "console.txt"; }

    // The rcon command lines the server took, as its console names them ("Rcon from IP: LINE").
    std::vector<std::string> rconLines() const
    {
        std::ifstream in(console(), std::ios::binary);
        std::vector<std::string> lines;
        const std::string mark = "Rcon from ";
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(mark) && line.find(": ") != std::string::npos)
                lines.push_back(line.substr(line.find(": ") + 2));
        }
        return lines;
    }

private:
    std::filesystem::path m_home;
    std::uint16_t m_port;
    pid_t m_pid = -1;
};

} // namespace korvix::test
