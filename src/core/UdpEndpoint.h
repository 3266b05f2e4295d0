#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvix {

// One UDP socket bound to any local port, with a destination. It keeps its socket for its whole life
// and serves all servers in turn; a late datagram stays queued for the next receive.
class UdpEndpoint
{
public:
    struct Datagram
    {
        std::string bytes;
        std::string address; // dotted decimal
        int port = 0;
    };

    // Whom the socket hears. With one destination at a time the socket is connected to it, so the
    // kernel drops every other sender's datagrams before they take room in the receive queue: a flood
    // from elsewhere then cannot crowd out the real reply. A prober that asks many servers from one
    // socket hears anyone and keeps its own list of whom it asked.
    enum class Senders { Destination, Anyone };

    explicit UdpEndpoint(std::size_t receiveBufferSize = 99999, Senders senders = Senders::Destination);
    // The dotted IPv4 address of a dotted address or host name (waits for the name service, at most
    // its timeout); nullopt when none.
    static std::optional<std::string> resolve(std::string_view host, std::string* error = nullptr);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const std::string& lastError() const { return m_error; }
    int localPort() const;

    // A dotted address or a host name (resolved here: the idle hook runs and the cancel flag is heard
    // while the name service answers); false for a port outside 1..65535.
    bool setDestination(std::string_view host, int port);
    bool hasDestination(std::string_view host, int port) const { return m_destHost == host && m_destPort == port; }

    bool send(std::string_view bytes);
    // One datagram within the timeout (from anyone, if the endpoint hears anyone); nullopt on timeout
    // or error (see lastError).
    // A datagram longer than the receive buffer is an error.
    std::optional<Datagram> receive(int timeoutMs);
    // One datagram from the destination within the timeout; datagrams from any other sender are
    // dropped and the wait goes on until the same deadline. Empty text when none came.
    std::string receiveFromDestination(int timeoutMs);
    // Drops every datagram that arrives within `ms`, from whoever sends it; a sender that keeps
    // sending cannot make the wait longer.
    void drain(int ms);
    // Throws away every datagram already queued, without waiting; returns how many. Called before a
    // request: what came before it cannot answer it, and a receive queue filled by a flood would drop
    // the real reply.
    std::size_t discardPending();

    // Called at least every few tens of milliseconds while a receive waits, so that a user interface
    // driving this endpoint keeps painting and can set the abort flag.
    void setIdleHook(std::function<void()> hook) { m_idle = std::move(hook); }
    const std::function<void()>& idleHook() const { return m_idle; }
    // While this flag is set every wait ends at once as if nothing came (program end).
    void setCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }
    const std::atomic<bool>* cancelFlag() const { return m_cancel; }
    bool cancelled() const { return m_cancel && m_cancel->load(); }

private:
    // Runs the idle hook when a slice has passed since its last run: a flood of foreign datagrams
    // keeps every poll busy, and the window must paint and hear its stop button all the same.
    void idleIfDue();

    int m_fd = -1;
    std::size_t m_bufferSize;
    Senders m_senders;
    std::unique_ptr<char[]> m_buffer;
    std::string m_destHost;
    int m_destPort = 0;
    std::string m_destAddress; // resolved dotted form, compared with senders
    unsigned m_destIp = 0;     // network order
    std::string m_error;
    std::function<void()> m_idle;
    std::chrono::steady_clock::time_point m_lastIdle;
    const std::atomic<bool>* m_cancel = nullptr;
};

} // namespace korvix
