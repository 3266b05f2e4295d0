// The "end" jobs' view of the running processes: found by executable path and owner, held and
// signalled through pidfds.
#include "UpdateProcedure.h"

#include "storage/Numbers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace korvix::updater {
namespace fs = std::filesystem;

namespace {

// The file a process runs; a program replaced on disk since it started still counts as its path.
std::optional<fs::path> executableOf(int pid)
{
    constexpr std::string_view deleted = " (deleted)";
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer);
    // Kernel threads and, for an ordinary user, other users' processes have no readable link.
    if (length <= 0)
        return std::nullopt;
    std::string executable(buffer, static_cast<std::size_t>(length));
    if (executable.ends_with(deleted))
        executable.resize(executable.size() - deleted.size());
    return fs::path(executable);
}

// The real user of a process, from the "Uid:" line of its status.
std::optional<uid_t> ownerOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("Uid:"))
            continue;
        std::string_view rest(line);
        rest.remove_prefix(4);
        while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' '))
            rest.remove_prefix(1);
        const auto uid = decimalInt(rest.substr(0, rest.find_first_of("\t ")));
        return uid ? std::optional<uid_t>(static_cast<uid_t>(*uid)) : std::nullopt;
    }
    return std::nullopt;
}

// Through syscall(): Debian 12's <sys/pidfd.h> declares the wrappers without C linkage.
int openPidfd(int pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int sendSignal(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

} // namespace

ProcessHandle::~ProcessHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : m_pid(other.m_pid), m_fd(std::exchange(other.m_fd, -1))
{
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_pid = other.m_pid;
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::vector<ProcessHandle> LinuxProcessControl::findByExecutable(const fs::path& executable)
{
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(executable, ec);
    if (ec)
        return {};
    std::vector<ProcessHandle> found;
    const int self = ::getpid();
    for (fs::directory_iterator it("/proc", ec), last; !ec && it != last; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const auto pid = digitsInt(entry);
        if (!pid || *pid == self)
            continue;
        // The pidfd first: what is checked below then belongs to the process it holds, as long as
        // that process is still there afterwards.
        const int fd = openPidfd(*pid);
        if (fd < 0)
            continue;
        ProcessHandle handle(*pid, fd);
        const auto running = executableOf(*pid);
        if (!running || *running != wanted || ownerOf(*pid) != ::getuid())
            continue;
        if (sendSignal(fd, 0) != 0)
            continue;
        found.push_back(std::move(handle));
    }
    std::sort(found.begin(), found.end(),
              [](const ProcessHandle& a, const ProcessHandle& b) { return a.pid() < b.pid(); });
    return found;
}

Result<void> LinuxProcessControl::terminate(const ProcessHandle& process, std::chrono::milliseconds wait, bool& ended)
{
    ended = false;
    if (process.fd() < 0)
        return Result<void>::failure("process " + std::to_string(process.pid()) + " is not held");
    if (sendSignal(process.fd(), SIGTERM) != 0) {
        if (errno == ESRCH) {
            ended = true;
            return Result<void>::success();
        }
        return Result<void>::failure("process " + std::to_string(process.pid()) + ": " + std::strerror(errno));
    }
    // A pidfd becomes readable when its process has ended.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{process.fd(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready > 0) {
            // Our own child is reaped; for any other process this does nothing.
            siginfo_t info{};
            ::waitid(P_PIDFD, static_cast<id_t>(process.fd()), &info, WEXITED | WNOHANG);
            ended = true;
            return Result<void>::success();
        }
        if (ready < 0 && errno != EINTR)
            return Result<void>::success();
        if (ready == 0 && std::chrono::steady_clock::now() >= deadline)
            return Result<void>::success();
    }
}

} // namespace korvix::updater
