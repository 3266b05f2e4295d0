/*
 * Serves canned HTTP answers on a loopback port that the kernel picks, so that client code can be
 * tested without a network. The constructor binds, listens and starts one thread, which accepts a
 * connection, reads its request up to the empty line, records it and answers before it takes the
 * next. Tests fill the tables of bodies and replies and read the recorded requests from their own
 * thread, so one mutex guards all three. The destructor writes a byte to a pipe that the thread
 * polls beside the listener, joins the thread and only then closes the descriptors.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvix::test {

// An HTTP/1.1 server on loopback: one answer per connection, 200 with the body of a known path, a
// scripted reply for a path given one, 404 otherwise. Connections to the silent path are accepted and
// never answered.
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string path;
        std::string userAgent;
    };
    // A reply as a misbehaving server would send it: the status line and headers (each line ending in
    // CR LF), then the body, a byte at a time with `trickle` between bytes when that is set.
    struct Reply
    {
        // answer() adds the empty line that closes the headers, so it must not be in here.
        std::string head;
        std::string body;
        // Zero sends the body in one go.
        std::chrono::milliseconds trickle{0};
    };
    static Reply redirectTo(const std::string& location)
    {
        return {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n", {}};
    }
    // A body whose end is the closed connection: its size is known only by counting.
    static Reply withoutLength(std::string body, std::chrono::milliseconds trickle = {})
    {
        return {"HTTP/1.1 200 OK\r\nConnection: close\r\n", std::move(body), trickle};
    }
    // The length is not compared with the body, so a test can promise more than it sends:
    // announcing(100, "abc") sends three bytes and then closes the connection.
    static Reply announcing(unsigned long long length, std::string body)
    {
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n",
                std::move(body)};
    }

    explicit LoopbackHttpServer(std::string silentPath = {}) : m_silentPath(std::move(silentPath))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so bind takes a free one and getsockname below reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(m_wake, O_CLOEXEC) != 0)
            throw std::runtime_error("the test's HTTP server cannot listen");
        m_port = ntohs(address.sin_port);
        // Started in the constructor's body, when every member exists. As an initializer it would
        // run before the mutex and the tables, which are declared after the thread.
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer()
    {
        // Nobody reads this byte, so the pipe stays readable and stops both serve() and a trickled
        // reply that is under way.
        [[maybe_unused]] const auto n = ::write(m_wake[1], "x", 1);
        // After the join nothing else uses m_held or the descriptors closed below.
        m_thread.join();
        for (int fd : m_held)
            ::close(fd);
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Ends in a slash, while recorded paths begin with one: baseUrl() + "a.txt" is asked for as
    // "/a.txt", and that is the key for put and putReply.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    void put(const std::string& path, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_files[path] = std::move(body);
    }
    // A scripted reply wins over a body put under the same path.
    void putReply(const std::string& path, Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_replies[path] = std::move(reply);
    }
    // A copy in order of arrival. A request is recorded before its answer is sent, so a client
    // that has its answer finds its request here.
    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const auto& r : requests())
            out.push_back(r.path);
        return out;
    }

private:
    void serve()
    {
        for (;;) {
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // A failed poll, for instance one interrupted by a signal, is simply tried again.
            if (::poll(fds, 2, -1) < 0)
                continue;
            // Looked at before the listener, so that waiting connections do not delay the end.
            if (fds[1].revents)
                return;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                answer(client);
        }
    }

    void answer(int client)
    {
        std::string request;
        char buffer[4096];
        // The headers may arrive in several pieces. A client that closes early or sends nothing
        // for five seconds is dropped without being recorded.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd fd{client, POLLIN, 0};
            const ssize_t n = ::poll(&fd, 1, 5000) > 0 ? ::recv(client, buffer, sizeof buffer, 0) : -1;
            if (n <= 0) {
                ::close(client);
                return;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        Request seen;
        const auto firstSpace = request.find(' ');
        // For "GET /a.txt HTTP/1.1" the spaces are at 3 and 10, so six characters from position 4
        // are taken: "/a.txt".
        seen.path = request.substr(firstSpace + 1, request.find(' ', firstSpace + 1) - firstSpace - 1);
        // Header names may come in any case: the search runs in the lowered copy, and the value is
        // cut from the original at the same offsets.
        std::string lower = request;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (const auto at = lower.find("\r\nuser-agent:"); at != std::string::npos) {
            // 13 is the length of the searched text, CR LF included.
            const auto start = request.find_first_not_of(' ', at + 13);
            seen.userAgent = request.substr(start, request.find("\r\n", start) - start);
        }
        std::optional<std::string> body;
        std::optional<Reply> scripted;
        {
            // The answer is copied under the lock and sent without it, so a slow reply does not
            // block a test that calls put() or requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(seen);
            if (const auto it = m_files.find(seen.path); it != m_files.end())
                body = it->second;
            if (const auto it = m_replies.find(seen.path); it != m_replies.end())
                scripted = it->second;
        }
        if (seen.path == m_silentPath) {
            m_held.push_back(client);
            return;
        }
        if (scripted) {
            send(client, scripted->head + "\r\n");
            if (scripted->trickle.count() == 0)
                send(client, scripted->body);
            for (std::size_t i = 0; scripted->trickle.count() > 0 && i < scripted->body.size(); ++i) {
                // The server's end is not held up by a slow reply.
                pollfd wake{m_wake[0], POLLIN, 0};
                // The poll is also the pause: zero means the time is up and the next byte is due,
                // anything else ends the reply.
                if (::poll(&wake, 1, static_cast<int>(scripted->trickle.count())) != 0 ||
                    !send(client, scripted->body.substr(i, 1)))
                    break;
            }
        } else {
            send(client, body
                             ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) +
                                   "\r\nConnection: close\r\n\r\n" + *body
                             : std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        }
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }

    // Repeats until all bytes are out, since one call may take only a part. MSG_NOSIGNAL turns a
    // client that has hung up into a false result; without it SIGPIPE could end the test process.
    static bool send(int client, const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string m_silentPath;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, Reply> m_replies;
    std::vector<Request> m_requests;
    // Clients of the silent path, open until the destructor. Only the serving thread adds to it
    // before the join, so it needs no lock.
    std::vector<int> m_held;
};

} // namespace korvix::test
