/*
 * The constructor binds a UDP socket and starts a thread that receives one datagram at a time,
 * parses its question, looks the name up and sends the reply to the sender. Tests fill the tables
 * and switch silence on or off from their own thread while it runs, so a mutex covers the two maps
 * and atomics carry the flags and the counter. The destructor stops the thread before it closes
 * the socket.
 */
#pragma once

// A DNS server on loopback for the name lookups' tests: it answers PTR and A questions from its tables
// ("no such name" for the rest), or stays silent, and counts the questions it got.
#include "identity/NameService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace korvix::test {

class FakeDnsServer
{
public:
    FakeDnsServer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port stays 0, so the kernel picks a free one and getsockname reads it back; test
        // processes running side by side don't compete for a fixed port.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // Started last, because serve() uses the socket at once.
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeDnsServer()
    {
        // The order matters: the loop sees the flag within about one 20 ms poll, and the
        // descriptor is closed only after the thread has stopped using it.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    FakeDnsServer(const FakeDnsServer&) = delete;
    FakeDnsServer& operator=(const FakeDnsServer&) = delete;

    // "127.0.0.1:PORT", for the name service's server list.
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // A name service that asks only this server (not /etc/hosts), once per lookup.
    NameServiceOptions options(int attemptMs = 2000) const
    {
        NameServiceOptions options;
        options.servers = address();
        options.hostsFile = false;
        options.attemptTimeoutMs = attemptMs;
        options.attempts = 1;
        return options;
    }
    void setSilent(bool silent) { m_silent = silent; }
    // The name of a dotted address, asked for as its in-addr.arpa name.
    void addName(const std::string& dotted, const std::string& name)
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        std::lock_guard guard(m_lock);
        m_ptr[std::to_string(d) + "." + std::to_string(c) + "." + std::to_string(b) + "." + std::to_string(a) +
              ".in-addr.arpa"] = name;
    }
    void addAddress(const std::string& host, const std::string& dotted)
    {
        std::lock_guard guard(m_lock);
        m_a[host] = dotted;
    }
    int questions() const { return m_questions.load(); }

private:
    static constexpr std::uint16_t kTypeA = 1;
    static constexpr std::uint16_t kTypePtr = 12;

    static void put16(std::string& out, unsigned value)
    {
        out += static_cast<char>((value >> 8) & 0xFF);
        out += static_cast<char>(value & 0xFF);
    }
    // Writes each label after its length byte and ends with a zero byte: "ab.cde" becomes 2 a b 3
    // c d e 0.
    static std::string encodeName(const std::string& name)
    {
        std::string out;
        std::size_t start = 0;
        while (start < name.size()) {
            const auto dot = name.find('.', start);
            const std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            out += static_cast<char>(label.size());
            out += label;
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return out + '\0';
    }

    void serve()
    {
        char buffer[1500];
        while (!m_stop) {
            pollfd pfd{m_fd, POLLIN, 0};
            // The short timeout lets the loop check m_stop again even when no question arrives.
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // The shortest question is 17 bytes: a 12-byte header, the zero byte of an empty name,
            // and two bytes each for type and class.
            if (n < 17)
                continue;
            // Counted before the silence check, so a test can see that a question arrived though
            // it got no answer.
            ++m_questions;
            if (m_silent)
                continue;
            const std::string query(buffer, static_cast<std::size_t>(n));
            std::string name;
            // The name starts right after the header; the loop joins its labels with dots, giving
            // the form used for the map keys, and leaves "at" on the closing zero byte.
            std::size_t at = 12;
            while (at < query.size() && query[at] != 0) {
                const auto size = static_cast<unsigned char>(query[at]);
                name += (name.empty() ? "" : ".") + query.substr(at + 1, size);
                at += 1 + size;
            }
            // Covers the zero byte, type and class. The check below must precede the reads at "at
            // + 1" and "at + 2", since a label length may point past the datagram.
            const std::size_t questionEnd = at + 5;
            if (questionEnd > query.size())
                continue;
            const unsigned type =
                (static_cast<unsigned char>(query[at + 1]) << 8) | static_cast<unsigned char>(query[at + 2]);
            std::string rdata;
            {
                std::lock_guard guard(m_lock);
                // count() comes first because operator[] would insert an empty entry for an
                // unknown name.
                if (type == kTypePtr && m_ptr.count(name))
                    rdata = encodeName(m_ptr[name]);
                if (type == kTypeA && m_a.count(name)) {
                    in_addr ip{};
                    ::inet_pton(AF_INET, m_a[name].c_str(), &ip);
                    // inet_pton leaves the address in network byte order, so its four bytes are
                    // copied as they are.
                    rdata.assign(reinterpret_cast<const char*>(&ip), 4);
                }
            }
            // The reply repeats the query's two-byte ID, by which the client matches it to its
            // question.
            std::string reply = query.substr(0, 2);
            put16(reply, rdata.empty() ? 0x8183 : 0x8180); // an answer, or "no such name"
            put16(reply, 1);
            put16(reply, rdata.empty() ? 0 : 1);
            put16(reply, 0);
            put16(reply, 0);
            reply += query.substr(12, questionEnd - 12);
            if (!rdata.empty()) {
                // A compression pointer: the top two bits mark it and the rest is the offset,
                // 0xC00C - 0xC000 = 12, where the copied question begins.
                put16(reply, 0xC00C); // the question's name
                put16(reply, type);
                put16(reply, 1);
                put16(reply, 0);
                put16(reply, 60);
                put16(reply, static_cast<unsigned>(rdata.size()));
                reply += rdata;
            }
            ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_questions{0};
    std::mutex m_lock;
    std::map<std::string, std::string> m_ptr;
    std::map<std::string, std::string> m_a;
    std::thread m_thread;
};

} // namespace korvix::test
