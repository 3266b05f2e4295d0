/*
 * Settles which process may write the files of a data folder. reachFolderOwner() first sends the
 * request to the folder's socket and tries the file lock only when nobody listens there. An answer
 * means the owner handled the request; a held lock means the caller does the work itself and stays
 * owner as long as the returned FolderTurn keeps the lock. When there is neither, it tries again
 * until its patience runs out.
 */
#include "storage/FolderOwner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace korvix {

namespace {

using Clock = std::chrono::steady_clock;

// An answer is one short line; anything longer is not our program speaking.
constexpr std::size_t kMaxAnswerBytes = 4u << 20;

// Reads errno, so it must follow the failed call before anything else can change that value.
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Closes the socket on every return path of ask(). Copying is off because two owners would close
// the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Never negative, because poll() takes a negative timeout as waiting without end.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for `events`; false at the deadline or on an error.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // The remaining time is computed anew on each pass, so repeated signals cannot stretch the
        // wait.
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        // Errors and a hang-up also count as ready; the send or recv that follows then reports
        // them.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

FolderLock::~FolderLock()
{
    release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(other.m_fd)
{
    // The source must forget the descriptor, or its destructor would close it and end the lock
    // just moved.
    other.m_fd = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    // Without this test a self-assignment would release the lock it is meant to keep.
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void FolderLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor ends the lock
    m_fd = -1;
}

Result<FolderLock> FolderLock::tryTake(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / kLockFile;
    // Close-on-exec: a game started by the program must not keep the folder locked after it ends.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result<FolderLock>::failure(systemError("cannot open " + file.string()));
    FolderLock lock;
    // The kernel's lock decides, not the existence of the file, which stays behind after a
    // release.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, so the value is kept for the decision and the message below.
        const int error = errno;
        ::close(fd);
        // An interrupted attempt is reported like a lock held elsewhere, which lets
        // reachFolderOwner() simply try again.
        if (error == EWOULDBLOCK || error == EINTR)
            return Result<FolderLock>(std::move(lock));
        errno = error;
        return Result<FolderLock>::failure(systemError("cannot lock " + file.string()));
    }
    lock.m_fd = fd;
    return Result<FolderLock>(std::move(lock));
}

namespace localchannel {

bool fitsSocketAddress(const std::filesystem::path& socket)
{
    // Strictly smaller, so that one byte is left for the terminating zero.
    return socket.native().size() < sizeof(sockaddr_un::sun_path);
}

Exchange ask(const std::filesystem::path& socket, std::string_view line, std::chrono::milliseconds timeout)
{
    // `reach` starts as Failed, so the early returns below set it only where the outcome is a
    // different one.
    Exchange result;
    if (!fitsSocketAddress(socket)) {
        // Such a program cannot listen there either.
        result.reach = Reach::NoListener;
        result.error = "the path " + socket.string() + " is too long for a local socket";
        return result;
    }
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        result.error = systemError("cannot make a local socket");
        return result;
    }
    // Zeroed first, which supplies the end of the path that the memcpy below does not copy.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // ENOENT means no socket file, ECONNREFUSED one without a listener. Only these allow
        // reachFolderOwner() to go on to the lock; other errors end its attempt.
        result.reach = (errno == ENOENT || errno == ECONNREFUSED) ? Reach::NoListener : Reach::Failed;
        result.error = systemError("cannot connect to " + socket.string());
        return result;
    }
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    // Checked before the first byte is sent, so a listener of another user never sees the line.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::geteuid()) {
        result.error = socket.string() + " is served by another user's program";
        return result;
    }

    // One deadline covers both sending and waiting for the answer, so a slow send leaves less time
    // for the reply.
    const auto deadline = Clock::now() + timeout;
    std::string out(line);
    out += '\n';
    std::size_t sent = 0;
    while (sent < out.size()) {
        if (!waitFor(fd.get(), POLLOUT, deadline)) {
            result.error = "the program on " + socket.string() + " did not take the command in time";
            return result;
        }
        // MSG_NOSIGNAL turns a closed connection into an error here; otherwise SIGPIPE could end
        // the whole process.
        const ssize_t n = ::send(fd.get(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            result.error = systemError("cannot send to " + socket.string());
            return result;
        }
        // A send may take only part of the line: after 4 of 10 bytes the next pass goes on at byte
        // 4. An interrupted send adds nothing.
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    std::string in;
    char buffer[8192];
    for (;;) {
        // Bytes after the first line end are dropped. An empty line is still an answer, with empty
        // text.
        if (const auto end = in.find('\n'); end != std::string::npos) {
            result.reach = Reach::Answered;
            result.answer = in.substr(0, end);
            return result;
        }
        if (in.size() > kMaxAnswerBytes) {
            result.error = "the answer from " + socket.string() + " is too long";
            return result;
        }
        if (!waitFor(fd.get(), POLLIN, deadline)) {
            result.error = "the program on " + socket.string() + " did not answer in time";
            return result;
        }
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        // The other side closed before a line end came, so a partial line is not passed on as an
        // answer.
        if (n == 0) {
            result.error = "the program on " + socket.string() + " ended the connection without an answer";
            return result;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            result.error = systemError("cannot read from " + socket.string());
            return result;
        }
        in.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace localchannel

// `patience` limits the retries, not the time inside ask(), which has `answerTimeout` for itself.
// As the deadline is tested after an attempt, even a patience of zero gives one question and one
// try for the lock.
Result<FolderTurn> reachFolderOwner(const std::filesystem::path& folder, std::string_view request,
                                    std::chrono::milliseconds patience, std::chrono::milliseconds answerTimeout)
{
    const auto deadline = Clock::now() + patience;
    const std::filesystem::path socket = folder / FolderLock::kSocketFile;
    std::string lastError;
    for (;;) {
        const localchannel::Exchange asked = localchannel::ask(socket, request, answerTimeout);
        if (asked.reach == localchannel::Reach::Answered) {
            FolderTurn turn;
            turn.answer = asked.answer;
            return Result<FolderTurn>(std::move(turn));
        }
        // Not tried again: the listener may already have received the request, and a second
        // sending could carry it out twice.
        if (asked.reach == localchannel::Reach::Failed)
            return Result<FolderTurn>::failure(asked.error);
        auto lock = FolderLock::tryTake(folder);
        if (!lock)
            return Result<FolderTurn>::failure(lock.error());
        // Moving the lock into the result hands ownership to the caller; the folder is free again
        // when that FolderTurn is destroyed or its lock released.
        if (lock->held()) {
            FolderTurn turn;
            turn.lock = std::move(*lock);
            return Result<FolderTurn>(std::move(turn));
        }
        lastError = asked.error;
        if (Clock::now() >= deadline) {
            return Result<FolderTurn>::failure("the data folder " + folder.string() +
                                               " is held by another program that takes no commands (" + lastError +
                                               ")");
        }
        // A program starting up has the lock before its socket listens; a command line run holds it
        // only for the length of one write.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace korvix
