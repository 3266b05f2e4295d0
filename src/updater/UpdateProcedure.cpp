#include "UpdateProcedure.h"

#include "settings/IniFile.h"
#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"
#include "storage/Numbers.h"
#include "storage/PlainLog.h"
#include "storage/TextSplit.h"
#include "updater/Signing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvix::updater {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kBaseUrlKey = "baseurl";
constexpr std::string_view kVersionKey = "aktver";
constexpr std::string_view kPublicKeyKey = "pubkey";

// Job lists name the Windows executable; here the main program has no extension.
constexpr std::string_view kWindowsProgramName = "Korvix2.exe";
constexpr std::string_view kProgramName = "Korvix2";

constexpr std::chrono::milliseconds kPauseBeforeJobs{1000};
constexpr std::chrono::milliseconds kEndWait{5000};
constexpr std::chrono::milliseconds kPauseAfterEnd{5000};

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> list;
    splitList(list, text, "\n");
    return list;
}

Result<IniFile> readIni(const fs::path& path)
{
    IniFile ini;
    const auto loaded = ini.load(path);
    // A damaged file has been kept aside already; the defaults take its place.
    if (loaded.state == IniFile::LoadState::Unreadable)
        return Result<IniFile>::failure(loaded.error);
    return ini;
}

struct Job
{
    std::string kind;
    std::string argument;
};

Job parseJob(std::string_view line)
{
    line = trimBlanks(line);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return {std::string(line), {}};
    std::string_view rest = line.substr(colon + 1);
    return {std::string(line.substr(0, colon)), std::string(rest.substr(0, rest.find(':')))};
}

// The argument as a path relative to the program folder, with '/' between the steps; nothing when it
// would reach outside (the job lists come from a server, and a Windows list may use backslashes).
std::optional<std::string> insideProgramFolder(std::string argument)
{
    std::replace(argument.begin(), argument.end(), '\\', '/');
    if (argument.starts_with('/') || argument.find(':') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> steps;
    splitList(steps, argument, "/");
    if (std::find(steps.begin(), steps.end(), "..") != steps.end())
        return std::nullopt;
    return argument;
}

// An existing file keeps its permissions (the main program must stay executable); a new one is
// executable only when it looks like a program.
unsigned modeFor(const fs::path& target, std::string_view bytes)
{
    struct stat info{};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    const bool program = bytes.starts_with("\x7f" "ELF") || bytes.starts_with("#!");
    return program ? 0755 : 0644;
}

class Run
{
public:
    Run(const fs::path& programDir, const UpdateSettings& settings, UpdateEnvironment& environment)
        : m_dir(programDir), m_settings(settings), m_env(environment)
    {
    }

    UpdateOutcome run();

private:
    void log(const std::string& entry)
    {
        if (m_env.log)
            m_env.log(entry);
        appendLogLine(m_dir, entry);
    }
    void sleep(std::chrono::milliseconds duration)
    {
        if (m_env.sleep)
            m_env.sleep(duration);
        else
            std::this_thread::sleep_for(duration);
    }
    // An empty text: the job is done (or had nothing to do); else what stops the run.
    std::string carryOut(std::string_view line);
    std::string update(const std::string& argument);
    std::string remove(const std::string& argument);
    std::string end(const std::string& argument);

    const fs::path& m_dir;
    const UpdateSettings& m_settings;
    UpdateEnvironment& m_env;
};

UpdateOutcome Run::run()
{
    UpdateOutcome outcome;
    outcome.version = m_settings.currentVersion;
    const auto stop = [&](const std::string& failure) {
        log(failure);
        outcome.failure = failure;
        return outcome;
    };

    log("Diese Version: " + std::to_string(m_settings.currentVersion));
    log("Verbinde mit Updateserver..");
    const std::string versionUrl = m_settings.baseUrl + "akt.txt";
    const auto versionFile = m_env.http.get(versionUrl);
    const auto versionLines = versionFile ? lines(*versionFile) : std::vector<std::string>{};
    if (versionLines.empty()) {
        log("Fehler: Kann " + versionUrl + " nicht erreichen");
        (void)saveVersion(m_dir, m_settings.currentVersion);
        return outcome;
    }
    outcome.reachedServer = true;

    const std::string& first = versionLines.front();
    const auto newest = allDigits(first) ? decimalInt(first) : std::nullopt;
    if (!newest)
        return stop("akt.txt does not begin with a version number");
    log("Aktuelle Version: " + std::to_string(*newest));

    // long long: a version of INT_MAX must not wrap the loop.
    for (long long version = static_cast<long long>(m_settings.currentVersion) + 1; version <= *newest; ++version) {
        const std::string name = "ver" + std::to_string(version) + ".txt";
        log("Lade Update-Befehle " + name);
        const auto jobList = m_env.http.get(m_settings.baseUrl + name);
        if (!jobList)
            return stop("Download failed: " + jobList.error());
        const auto jobs = lines(*jobList);
        log("Starte Update - Updatejobs: " + std::to_string(jobs.size()));
        sleep(kPauseBeforeJobs);
        for (const auto& job : jobs) {
            if (auto failure = carryOut(job); !failure.empty())
                return stop(failure);
        }
        log("Update Version " + std::to_string(version) + " beendet");
    }

    log("Update komplett");
    if (auto saved = saveVersion(m_dir, *newest); !saved)
        return stop("Cannot save the version: " + saved.error());
    outcome.version = *newest;
    outcome.completed = true;
    return outcome;
}

std::string Run::carryOut(std::string_view line)
{
    const Job job = parseJob(line);
    if (job.kind == "upd")
        return update(job.argument);
    if (job.kind == "del")
        return remove(job.argument);
    if (job.kind == "end")
        return end(job.argument);
    return {};
}

std::string Run::update(const std::string& argument)
{
    log("Update Datei: " + argument);
    if (argument.empty())
        return "An upd job without a file name would replace the program folder";
    const auto relative = insideProgramFolder(argument);
    if (!relative) {
        log("Abgelehnt: Pfad verlässt den Programmordner");
        return {};
    }
    const fs::path target = m_dir / *relative;
    if (!target.has_filename() || target.filename() == ".")
        return "An upd job names a folder, not a file: " + argument;

    const std::string url = m_settings.baseUrl + "dl/" + *relative;
    log("Downloade: " + url);
    const auto bytes = m_env.http.get(url);
    if (!bytes)
        return "Download failed: " + bytes.error();
    const auto signature = m_env.http.get(url + ".sig");
    if (!signature)
        return "Download failed: " + signature.error();
    const std::string_view key = m_settings.publicKey.empty() ? builtInPublicKey() : std::string_view(m_settings.publicKey);
    if (!verify(key, *bytes, *signature))
        return "Signature check failed: " + url;

    std::error_code ec;
    const fs::path folder = target.parent_path();
    if (!fs::is_directory(folder, ec))
        return "Folder missing: " + folder.string();
    if (auto written = files::writeAtomically(target, *bytes, modeFor(target, *bytes)); !written)
        return "Cannot install " + target.string() + ": " + written.error();
    return {};
}

std::string Run::remove(const std::string& argument)
{
    log("Lösche Datei: " + argument);
    if (argument.empty())
        return {};
    const auto relative = insideProgramFolder(argument);
    if (!relative) {
        log("Abgelehnt: Pfad verlässt den Programmordner");
        return {};
    }
    const fs::path target = m_dir / *relative;
    struct stat info{};
    // Only files: a missing one (or a folder of that name) leaves nothing to do.
    if (::lstat(target.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return {};
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        return "Cannot delete " + target.string() + ": " + std::strerror(errno);
    return {};
}

std::string Run::end(const std::string& argument)
{
    log("Kille Programm: " + argument);
    if (argument.empty())
        return {};
    const std::string name = argument == kWindowsProgramName ? std::string(kProgramName) : argument;
    for (const int pid : m_env.processes.findByExecutableName(name)) {
        bool ended = false;
        if (auto terminated = m_env.processes.terminate(pid, kEndWait, ended); !terminated)
            return "Cannot end " + name + " (process " + std::to_string(pid) + "): " + terminated.error();
        if (!ended)
            log("Prozess " + std::to_string(pid) + " nicht rechtzeitig beendet");
        sleep(kPauseAfterEnd);
    }
    return {};
}

// Gone, or only a zombie left: it holds no files any more. Our own zombie child is reaped.
bool processGone(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat))
        return true;
    // "pid (name) S ppid ...": the name may hold blanks and parentheses itself.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return true;
    const char state = stat[close + 2];
    if (state != 'Z' && state != 'X')
        return false;
    const auto parent = decimalInt(splitPiece(std::string_view(stat).substr(close + 4), " ", 0));
    if (parent && *parent == ::getpid())
        ::waitpid(pid, nullptr, WNOHANG);
    return true;
}

} // namespace

Result<UpdateSettings> loadSettings(const fs::path& programDir)
{
    const fs::path path = programDir / kIniFile;
    auto read = readIni(path);
    if (!read)
        return Result<UpdateSettings>::failure(read.error());
    IniFile& ini = read.value();
    UpdateSettings settings;
    settings.baseUrl = ini.readString(kIniSection, kBaseUrlKey, kDefaultBaseUrl);
    settings.currentVersion = ini.readInteger(kIniSection, kVersionKey, 0);
    settings.publicKey = std::string(trimBlanks(ini.readString(kIniSection, kPublicKeyKey, "")));
    ini.writeString(kIniSection, kBaseUrlKey, settings.baseUrl);
    ini.writeInteger(kIniSection, kVersionKey, settings.currentVersion);
    if (auto saved = ini.save(path); !saved)
        return Result<UpdateSettings>::failure(saved.error());
    return settings;
}

Result<void> saveVersion(const fs::path& programDir, int version)
{
    const fs::path path = programDir / kIniFile;
    auto read = readIni(path);
    if (!read)
        return Result<void>::failure(read.error());
    read.value().writeInteger(kIniSection, kVersionKey, version);
    return read.value().save(path);
}

UpdateOutcome runUpdate(const fs::path& programDir, const UpdateSettings& settings, UpdateEnvironment& environment)
{
    return Run(programDir, settings, environment).run();
}

void appendLogLine(const fs::path& programDir, const std::string& entry)
{
    // The log stays readable without the program: a lost line must not stop an update.
    (void)plainlog::append(programDir / kLogFile, cp1252::fromUtf8(entry));
}

bool folderWritable(const fs::path& programDir)
{
    std::error_code ec;
    return ::access(programDir.c_str(), W_OK) == 0 && fs::is_directory(programDir, ec);
}

std::vector<int> LinuxProcessControl::findByExecutableName(const std::string& name)
{
    constexpr std::string_view deleted = " (deleted)";
    std::vector<int> pids;
    const int self = ::getpid();
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), last; !ec && it != last; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const auto pid = allDigits(entry) ? decimalInt(entry) : std::nullopt;
        if (!pid || *pid == self)
            continue;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(("/proc/" + entry + "/exe").c_str(), buffer, sizeof buffer);
        // Kernel threads and other users' processes have no readable link.
        if (length <= 0)
            continue;
        std::string executable(buffer, static_cast<std::size_t>(length));
        // A program replaced on disk while running: its link still names the old file.
        if (executable.ends_with(deleted))
            executable.resize(executable.size() - deleted.size());
        if (fs::path(executable).filename().string() == name)
            pids.push_back(*pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

Result<void> LinuxProcessControl::terminate(int pid, std::chrono::milliseconds wait, bool& ended)
{
    ended = false;
    // kill() reads 0 and negative numbers as whole process groups.
    if (pid <= 0)
        return Result<void>::failure("not a process id: " + std::to_string(pid));
    if (::kill(pid, SIGTERM) != 0) {
        if (errno == ESRCH) {
            ended = true;
            return Result<void>::success();
        }
        return Result<void>::failure("process " + std::to_string(pid) + ": " + std::strerror(errno));
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (processGone(pid)) {
            ended = true;
            return Result<void>::success();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Result<void>::success();
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace korvix::updater
