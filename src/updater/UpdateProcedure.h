#pragma once

#include "storage/Result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::updater {

inline constexpr std::string_view kIniFile = "autoupdate.ini";
inline constexpr std::string_view kIniSection = "Autoupdate";
inline constexpr std::string_view kLogFile = "updateLOG.txt";
inline constexpr std::string_view kUserAgent = "Brannix-Autoupdate";
inline constexpr std::chrono::milliseconds kReadTimeout{5000};
// Where releases are published unless autoupdate.ini names another server.
inline constexpr std::string_view kDefaultBaseUrl = "https://updates.korvix2.net/";

// autoupdate.ini [Autoupdate]: baseurl, aktver, and pubkey (base64; empty: the built-in project key).
struct UpdateSettings
{
    std::string baseUrl{kDefaultBaseUrl};
    int currentVersion = 0;
    std::string publicKey;
};
// Reads the file (defaults for what is missing) and writes both design keys back, as the updater
// does at start. A file that cannot be written gives the reason.
Result<UpdateSettings> loadSettings(const std::filesystem::path& programDir);
Result<void> saveVersion(const std::filesystem::path& programDir, int version);

// HTTP GET with the updater's user agent and read timeout.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    // The whole body; a failure (no connection, timeout, a status other than 200) gives the reason.
    virtual Result<std::string> get(const std::string& url) = 0;
};

// The running processes, for the "end" jobs.
class ProcessControl
{
public:
    virtual ~ProcessControl() = default;
    // The processes whose executable's file name (no folder) equals `name` exactly.
    virtual std::vector<int> findByExecutableName(const std::string& name) = 0;
    // Ends the process and waits up to `wait` for it to be gone. False (with the reason) when it could
    // not be signalled; `ended` tells whether it was gone in time.
    virtual Result<void> terminate(int pid, std::chrono::milliseconds wait, bool& ended) = 0;
};

// Linux: /proc/<pid>/exe, SIGTERM, and a deadline.
class LinuxProcessControl : public ProcessControl
{
public:
    std::vector<int> findByExecutableName(const std::string& name) override;
    Result<void> terminate(int pid, std::chrono::milliseconds wait, bool& ended) override;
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

// One update run in `programDir` (the installation's top folder): akt.txt, every version's job list,
// "upd" (download, verify the signature, replace), "del", "end"; aktver written when the run
// completes or akt.txt could not be reached, untouched when it stops on a failure.
UpdateOutcome runUpdate(const std::filesystem::path& programDir, const UpdateSettings& settings, UpdateEnvironment& environment);

// The log line "dd.mm hh:nn:ss ENTRY" appended to updateLOG.txt in `programDir`.
void appendLogLine(const std::filesystem::path& programDir, const std::string& entry);

// Whether the updater may change files in the folder (a system-wide installation may not).
bool folderWritable(const std::filesystem::path& programDir);

} // namespace korvix::updater
