#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace korvix::test {

// A bare UDP socket on 127.0.0.1 that speaks to the test server the way any game client would:
// four 0xFF bytes and a text out, whole datagrams back. Deliberately independent of the client code.
class TestServerUdpClient
{
public:
    static constexpr std::string_view kOutOfBand = "\xFF\xFF\xFF\xFF";
    static constexpr std::string_view kPrint = "\xFF\xFF\xFF\xFFprint\n";

    TestServerUdpClient()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            throw std::runtime_error("socket");
        // Replies split into many datagrams arrive in one burst.
        const int buffer = 1 << 20;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind");
    }
    ~TestServerUdpClient() { ::close(m_fd); }
    TestServerUdpClient(const TestServerUdpClient&) = delete;
    TestServerUdpClient& operator=(const TestServerUdpClient&) = delete;

    void sendRaw(std::uint16_t port, std::string_view bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void send(std::uint16_t port, std::string_view text) const
    {
        sendRaw(port, std::string(kOutOfBand) + std::string(text));
    }

    // One datagram, or nullopt when none came within the timeout.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        std::string buffer(70000, '\0');
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n < 0)
            return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    // Sends and returns the first reply datagram ("" when none came).
    std::string ask(std::uint16_t port, std::string_view text) const
    {
        send(port, text);
        return receive().value_or(std::string());
    }

    // The rcon framing the administration client uses: rcon "PASSWORD" command.
    std::string rcon(std::uint16_t port, std::string_view password, std::string_view command) const
    {
        return ask(port, "rcon \"" + std::string(password) + "\" " + std::string(command));
    }

    // Datagrams until the printed text joined in arrival order ends with `end` (or a receive times out).
    std::vector<std::string> receiveUntilTextEnds(std::string_view end) const
    {
        std::vector<std::string> datagrams;
        std::string joined;
        while (joined.size() < end.size() || joined.compare(joined.size() - end.size(), end.size(), end) != 0) {
            auto datagram = receive();
            if (!datagram)
                break;
            if (datagram->size() >= kPrint.size())
                joined += datagram->substr(kPrint.size());
            datagrams.push_back(std::move(*datagram));
        }
        return datagrams;
    }

private:
    int m_fd = -1;
};

// The printed text of a print datagram (header removed); empty when it is no print datagram.
inline std::string printText(std::string_view datagram)
{
    if (datagram.substr(0, TestServerUdpClient::kPrint.size()) != TestServerUdpClient::kPrint)
        return {};
    return std::string(datagram.substr(TestServerUdpClient::kPrint.size()));
}

} // namespace korvix::test
