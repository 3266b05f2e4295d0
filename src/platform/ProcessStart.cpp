#include "ProcessStart.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvix {

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat info
    { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// What the started side reports through the pipe when it fails before exec.
struct StartFailure
{
    int stage; // 0 folder, 1 exec
    int error;
};

void writeFailure(int fd, int stage, int error)
{
    const StartFailure failure{stage, error};
    [[maybe_unused]] const ssize_t written = ::write(fd, &failure, sizeof failure);
}

// Runs in the started process between fork and exec: only async-signal-safe calls.
[[noreturn]] void execInChild(const char* path, char* const* argv, const char* folder, int nullFd, int reportFd,
                              int highestFd)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (folder && ::chdir(folder) != 0) {
        writeFailure(reportFd, 0, errno);
        ::_exit(127);
    }
    ::dup2(nullFd, STDIN_FILENO);
    ::dup2(nullFd, STDOUT_FILENO);
    // Sockets and files of the caller that lack close-on-exec must not live on in the game.
    for (int fd = 3; fd <= highestFd; ++fd) {
        if (fd != reportFd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::execv(path, argv);
    writeFailure(reportFd, 1, errno);
    ::_exit(127);
}

std::string describe(const ProgramStart& start, const StartFailure& failure)
{
    if (failure.stage == 0)
        return start.workingFolder.string() + ": " + std::strerror(failure.error);
    return start.program + ": " + std::strerror(failure.error);
}

} // namespace

std::string findProgram(std::string_view program, std::string_view searchPath)
{
    if (program.empty())
        return {};
    if (program.find('/') != std::string_view::npos)
        return std::string(program);
    std::size_t begin = 0;
    while (begin <= searchPath.size()) {
        std::size_t end = searchPath.find(':', begin);
        if (end == std::string_view::npos)
            end = searchPath.size();
        const std::string_view folder = searchPath.substr(begin, end - begin);
        std::string candidate = folder.empty() ? std::string(".") : std::string(folder);
        candidate += '/';
        candidate += program;
        if (isExecutableFile(candidate))
            return candidate;
        begin = end + 1;
    }
    return {};
}

std::string findProgram(std::string_view program)
{
    const char* path = std::getenv("PATH");
    return findProgram(program, path ? path : "/usr/local/bin:/usr/bin:/bin");
}

Result<void> startDetached(const ProgramStart& start)
{
    const std::string path = findProgram(start.program);
    if (path.empty())
        return Result<void>::failure(start.program.empty() ? std::string("no program given")
                                                           : start.program + ": " + std::strerror(ENOENT));

    // Everything the child needs is made before the fork.
    std::vector<std::string> words;
    words.reserve(start.arguments.size() + 1);
    words.push_back(start.program);
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = start.workingFolder.string();
    const char* folderText = folder.empty() ? nullptr : folder.c_str();
    rlimit files{};
    const int highestFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                              ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536)) - 1
                              : 1023;

    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0)
        return Result<void>::failure(std::string("/dev/null: ") + std::strerror(errno));
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(nullFd);
        return Result<void>::failure(std::string("pipe: ") + std::strerror(error));
    }

    // Two forks: the middle process ends at once, so the program is handed to init and never stays
    // behind as our zombie.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0)
            execInChild(path.c_str(), argv.data(), folderText, nullFd, report[1], highestFd);
        if (child < 0)
            writeFailure(report[1], 1, errno);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(report[1]);
    ::close(nullFd);
    if (middle < 0) {
        ::close(report[0]);
        return Result<void>::failure(std::string("fork: ") + std::strerror(forkError));
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }

    StartFailure failure{};
    ssize_t got = 0;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure))
        return Result<void>::failure(describe(start, failure));
    return Result<void>::success();
}

} // namespace korvix
