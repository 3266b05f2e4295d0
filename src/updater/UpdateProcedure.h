#pragma once

#include "storage/Result.h"
#include "updater/ReleaseRules.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::updater {

inline constexpr std::string_view kIniSection = "Autoupdate";
inline constexpr std::string_view kUserAgent = "Brannix-Autoupdate";
inline constexpr std::chrono::milliseconds kReadTimeout{5000};
// Where releases are published unless autoupdate.ini names another server.
inline constexpr std::string_view kDefaultBaseUrl = "https://updates.korvix2.net/";

// The updater's files of an installation (`programDir`, its top folder): lib/korvix2/autoupdate.ini
// and lib/korvix2/updateLOG.txt.
std::filesystem::path stateFolder(const std::filesystem::path& programDir);

// autoupdate.ini [Autoupdate]: baseurl, aktver, and pubkey (base64; empty: the built-in project key).
struct UpdateSettings
{
    std::string baseUrl{kDefaultBaseUrl};
    int currentVersion = 0;
    std::string publicKey;

    // The key that release signatures must verify with.
    std::string_view trustedKey() const;
};
// Reads the file (defaults when it is missing) and writes both design keys back, as the updater does
// at start. The file is the updater's trust anchor: one that cannot be read, is damaged, or holds a
// key or server address that is no such thing fails with the reason, and nothing falls back to the
// built-in key or server.
Result<UpdateSettings> loadSettings(const std::filesystem::path& programDir);
Result<void> saveVersion(const std::filesystem::path& programDir, int version);

// HTTP GET with the updater's user agent and read timeout, redirects only within the same origin.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    // Hands the body to `piece` as it arrives. Fails (with the reason) on no connection, a timeout, a
    // status other than 200, a body larger than `maxBytes` (announced or counted), or a piece that
    // `piece` refused by returning false.
    virtual Result<void> download(const std::string& url, std::uint64_t maxBytes,
                                  const std::function<bool(std::string_view)>& piece) = 0;
    // The whole body, at most `maxBytes`.
    Result<std::string> get(const std::string& url, std::size_t maxBytes = kMaxListBytes);
};

// A running process that an "end" job may end, held by a pidfd taken when it was found, so that a
// process number that is reused later is never signalled.
class ProcessHandle
{
public:
    ProcessHandle(int pid, int pidfd) : m_pid(pid), m_fd(pidfd) { }
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    int pid() const { return m_pid; }
    int fd() const { return m_fd; }

private:
    int m_pid;
    int m_fd;
};

// The running processes, for the "end" jobs.
class ProcessControl
{
public:
    virtual ~ProcessControl() = default;
    // The processes of this user that run `executable` (an absolute path; a program replaced on disk
    // since it started counts too), the updater itself excepted.
    virtual std::vector<ProcessHandle> findByExecutable(const std::filesystem::path& executable) = 0;
    // Ends the process and waits up to `wait` for it to be gone. False (with the reason) when it could
    // not be signalled; `ended` tells whether it was gone in time.
    virtual Result<void> terminate(const ProcessHandle& process, std::chrono::milliseconds wait, bool& ended) = 0;
};

// Linux: /proc/<pid>/exe and status, pidfd_open, pidfd_send_signal(SIGTERM), and a poll with a deadline.
class LinuxProcessControl : public ProcessControl
{
public:
    std::vector<ProcessHandle> findByExecutable(const std::filesystem::path& executable) override;
    Result<void> terminate(const ProcessHandle& process, std::chrono::milliseconds wait, bool& ended) override;
};

struct UpdateEnvironment
{
    HttpClient& http;
    ProcessControl& processes;
    // Waits of the procedure (1000 ms before each version's jobs, 5000 ms after each ended process).
    std::function<void(std::chrono::milliseconds)> sleep;
    // Each log entry, as it is also appended to updateLOG.txt.
    std::function<void(const std::string&)> log;
};

struct UpdateOutcome
{
    bool completed = false; // false: the run stopped on a failure, or akt.txt could not be reached
    std::string failure;    // what stopped it, for the error message; empty when akt.txt was unreachable
    int version = 0;        // aktver after the run
    // False when akt.txt gave nothing: no failure, aktver written back unchanged, and the caller goes on
    // as after a run (the main program is started again).
    bool reachedServer = false;
};

// One update run in `programDir` (the installation's top folder); a package manager's installation
// is refused before anything is fetched or written. akt.txt, every version's signed job
// list, "upd" (signed download, checked, then replacing the target), "del", "end" — each only on
// Korvix2's own files and programs of this installation; aktver written when the run completes or
// akt.txt could not be reached, untouched when it stops on a failure.
UpdateOutcome runUpdate(const std::filesystem::path& programDir, const UpdateSettings& settings,
                        UpdateEnvironment& environment);

// The log line "dd.mm hh:nn:ss ENTRY" appended to updateLOG.txt of the installation.
void appendLogLine(const std::filesystem::path& programDir, const std::string& entry);

// Whether the updater may change the installation (a system-wide one may not).
bool folderWritable(const std::filesystem::path& programDir);

// Who keeps an installation's files.
enum class Keeper {
    Updater,        // the updater, for the user who runs it
    PackageManager, // the package's marker file is there, or the folder is /usr
    Nobody          // the user cannot write the folder
};
// The package manager wins over the folder's permissions: root can write /usr, and still must not
// change the files that dpkg keeps.
Keeper keeperOf(const std::filesystem::path& programDir);

} // namespace korvix::updater
