/*
 * Wraps one IPv4 UDP socket for request and reply exchanges with a remembered destination.
 * setDestination resolves the host and must succeed before send; receive then waits for one
 * datagram, and receiveFromDestination and drain repeat it against a deadline of their own. Waits
 * are cut into short slices when a hook or cancel flag is set, so both are served while nothing
 * arrives. Socket errors in send and receive come back as false or an empty result with their text
 * in m_error, which a later success there does not clear.
 */
#include "UdpEndpoint.h"

#include "identity/NameService.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvix {
namespace {

constexpr int kIdleSliceMs = 30;

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

UdpEndpoint::UdpEndpoint(std::size_t receiveBufferSize, Senders senders)
    : m_bufferSize(receiveBufferSize)
    , m_senders(senders)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = errnoText("socket");
        return;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0, left by the zeroed struct, lets the kernel pick a free one.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        m_error = errnoText("bind");
        ::close(m_fd);
        // Keeps isOpen false and the destructor from closing the descriptor a second time.
        m_fd = -1;
    }
}

UdpEndpoint::~UdpEndpoint()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int UdpEndpoint::localPort() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

std::optional<std::string> UdpEndpoint::resolve(std::string_view host, std::string* error)
{
    // Static, so neither the cancel flag nor the idle hook of an endpoint reaches this lookup.
    return NameService::shared().resolveHost(host, kHostLookupTimeout, nullptr, error);
}

bool UdpEndpoint::setDestination(std::string_view host, int port)
{
    // A failure here or in the lookup leaves the earlier destination in place.
    if (port < 1 || port > 65535) {
        m_error = "port " + std::to_string(port) + " is out of range";
        return false;
    }
    // Through the name service's own thread: the idle hook keeps a window painting meanwhile, and the
    // program's end does not wait for a dead name server.
    const auto address = NameService::shared().resolveHost(host, kHostLookupTimeout, m_cancel, &m_error, m_idle);
    if (!address)
        return false;
    in_addr ip{};
    ::inet_pton(AF_INET, address->c_str(), &ip);
    if (m_senders == Senders::Destination && m_fd >= 0) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<std::uint16_t>(port));
        peer.sin_addr = ip;
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            m_error = errnoText("connect");
            // With the destination cleared, hasDestination no longer matches, so the next query
            // sets it again, and send refuses meanwhile.
            m_destHost.clear();
            m_destPort = 0;
            return false;
        }
    }
    const std::string name(host);
    const char* text = address->c_str();
    m_destHost = name;
    m_destPort = port;
    m_destIp = ip.s_addr;
    m_destAddress = text;
    return true;
}

bool UdpEndpoint::send(std::string_view bytes)
{
    if (m_fd < 0 || m_destPort == 0) {
        m_error = "no socket or no destination";
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(m_destPort));
    to.sin_addr.s_addr = m_destIp;
    ssize_t n = ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // A connected socket reports an earlier datagram's "port unreachable" at the next send; that was
    // another attempt's fate, and this one still goes out.
    if (n < 0 && errno == ECONNREFUSED)
        n = ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n != static_cast<ssize_t>(bytes.size())) {
        m_error = errnoText("sendto");
        return false;
    }
    return true;
}

std::optional<UdpEndpoint::Datagram> UdpEndpoint::receive(int timeoutMs)
{
    if (m_fd < 0)
        return std::nullopt;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (cancelled())
            return std::nullopt;
        // With 100 ms left and a hook set, the polls last 30, 30, 30 and 10 ms; without hook and
        // flag one poll takes the whole rest.
        const bool sliced = m_idle || m_cancel;
        const int slice = sliced ? static_cast<int>(std::min<long long>(std::max<long long>(left, 0), kIdleSliceMs))
                                 : static_cast<int>(std::max<long long>(left, 0));
        pollfd pfd{m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, slice);
        // A signal's EINTR counts as an empty slice: the loop goes on until the deadline.
        if (ready < 0 && errno != EINTR) {
            m_error = errnoText("poll");
            return std::nullopt;
        }
        if (ready > 0)
            break;
        if (m_idle) {
            m_idle();
            // Noted so that idleIfDue counts from this run too.
            m_lastIdle = steady_clock::now();
        }
        if (steady_clock::now() >= deadline)
            return std::nullopt;
    }
    // One uninitialised buffer for the endpoint's life: zeroing 100 KB per datagram costs more than the
    // whole exchange, and only the bytes the kernel writes are ever read.
    if (!m_buffer)
        m_buffer.reset(new char[m_bufferSize + 1]);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's real length: with a buffer of 1000 bytes, a
    // datagram of 1500 gives n = 1500 and is refused below rather than passed on cut.
    const ssize_t n =
        ::recvfrom(m_fd, m_buffer.get(), m_bufferSize + 1, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
        m_error = errnoText("recvfrom");
        return std::nullopt;
    }
    if (static_cast<std::size_t>(n) > m_bufferSize) {
        m_error = "datagram of " + std::to_string(n) + " bytes exceeds the receive buffer";
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return Datagram{std::string(m_buffer.get(), static_cast<std::size_t>(n)), text, ntohs(from.sin_port)};
}

std::string UdpEndpoint::receiveFromDestination(int timeoutMs)
{
    using namespace std::chrono;
    // One deadline for the whole call, so foreign datagrams use up the time instead of renewing
    // it.
    const auto deadline = steady_clock::now() + milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        // A rest of 0 still gets one receive, which takes a datagram already queued.
        if (left < 0)
            return {};
        auto datagram = receive(static_cast<int>(left));
        if (!datagram) {
            // An oversized or failed datagram ends nothing: the real reply may still come.
            if (steady_clock::now() >= deadline || cancelled())
                return {};
            continue;
        }
        // Needed on a connected socket too: datagrams queued before a change of destination are
        // still delivered.
        if (datagram->address == m_destAddress && datagram->port == m_destPort)
            return std::move(datagram->bytes);
        idleIfDue();
        if (cancelled())
            return {};
    }
}

// A poll that finds data skips the hook in receive, so receiveFromDestination calls this after
// each foreign datagram.
void UdpEndpoint::idleIfDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_idle || now - m_lastIdle < std::chrono::milliseconds(kIdleSliceMs))
        return;
    m_lastIdle = now;
    m_idle();
}

std::size_t UdpEndpoint::discardPending()
{
    if (m_fd < 0)
        return 0;
    // Bounded, so that a sender as fast as this loop cannot keep it going for ever.
    constexpr std::size_t kMostDiscarded = 100000;
    std::size_t discarded = 0;
    char byte = 0;
    // Reading one byte removes the whole datagram; an empty one returns 0 and counts too, hence >=
    // 0. The loop ends at the first error, normally an empty queue.
    while (discarded < kMostDiscarded && ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0)
        ++discarded;
    return discarded;
}

// Uses its full time even when nothing comes, unless cancelled; fetchStatus relies on that when it
// subtracts the drain from the ping.
void UdpEndpoint::drain(int ms)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(std::max(ms, 0));
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || cancelled())
            return;
        receive(static_cast<int>(left));
    }
}

} // namespace korvix
