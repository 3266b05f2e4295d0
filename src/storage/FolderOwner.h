#pragma once

#include "storage/Result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvix {

// The exclusive lock on a data folder: whoever holds it is the one program writing the files there.
// The lock is the kernel's (flock on a lock file), so it ends with the process however that ends, and
// it is never inherited by a program started from here.
class FolderLock
{
public:
    static constexpr std::string_view kLockFile = "korvix2.lock";
    static constexpr std::string_view kSocketFile = "korvix2.socket";

    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock without waiting: a lock that is not held() when another process has it; a
    // failure when the lock file cannot be opened at all.
    static Result<FolderLock> tryTake(const std::filesystem::path& folder);

    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

namespace localchannel {

enum class Reach {
    Answered,   // the owner took the line and answered
    NoListener, // nobody listens on the socket (none there, or a socket left by an ended program)
    Failed,     // a listener that is not ours, that broke off, or did not answer in time
};

struct Exchange
{
    Reach reach = Reach::Failed;
    std::string answer; // one line, without its end
    std::string error;  // why it failed
};

// Sends one line (it must not hold a line end) over the local socket and reads the one-line answer.
// Only a listener run by this user is spoken to: the socket may carry passwords.
Exchange ask(const std::filesystem::path& socket, std::string_view line, std::chrono::milliseconds timeout);

// Whether a path fits into a local socket address.
bool fitsSocketAddress(const std::filesystem::path& socket);

} // namespace localchannel

// A command for the data folder's files reaches whoever owns the folder: the running program, which
// takes it over the folder's socket, or, when no program runs, this process, which then holds the
// folder's lock until it is done.
struct FolderTurn
{
    std::optional<std::string> answer; // the running program answered this
    FolderLock lock;                   // held when no program runs: write the files here
};

// Asks the owner of `folder` with `request`, or takes its lock when no program owns it. Another writer
// (a command line run holding the lock for its write, a program just starting) is waited for up to
// `patience`; a program that holds the folder but does not answer is an error.
// The answer itself may take up to `answerTimeout`.
Result<FolderTurn> reachFolderOwner(const std::filesystem::path& folder, std::string_view request,
                                    std::chrono::milliseconds patience = std::chrono::seconds(10),
                                    std::chrono::milliseconds answerTimeout = std::chrono::seconds(30));

} // namespace korvix
