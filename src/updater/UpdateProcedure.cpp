#include "UpdateProcedure.h"

#include "settings/IniFile.h"
#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"
#include "storage/Numbers.h"
#include "storage/PlainLog.h"
#include "storage/TextSplit.h"
#include "updater/Signing.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korvix::updater {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBaseUrlKey = "baseurl";
constexpr std::string_view kVersionKey = "aktver";
constexpr std::string_view kPublicKeyKey = "pubkey";

constexpr std::chrono::milliseconds kPauseBeforeJobs{1000};
// The longest wait for one process to end; the pause below is spent in full after each process, so
// three that end at once still take 15 seconds.
constexpr std::chrono::milliseconds kEndWait{5000};
constexpr std::chrono::milliseconds kPauseAfterEnd{5000};

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> list;
    splitList(list, text, "\n");
    return list;
}

fs::path iniPath(const fs::path& programDir)
{
    return stateFolder(programDir) / kIniFile;
}

// The trust anchor is read strictly: what cannot be read or is damaged stops the update instead of
// leaving the built-in defaults in its place.
Result<IniFile> readIni(const fs::path& path)
{
    IniFile ini;
    const auto loaded = ini.load(path);
    // Only these two states are refused; in any other one the run goes on with what the ini holds,
    // and settingsOf supplies defaults for absent keys.
    if (loaded.state == IniFile::LoadState::Unreadable)
        return Result<IniFile>::failure(loaded.error);
    if (loaded.state == IniFile::LoadState::Damaged)
        return Result<IniFile>::failure(path.string() + " is damaged" +
                                        (loaded.damagedCopy ? " (kept as " + loaded.damagedCopy->string() + ")" : "") +
                                        "; no update runs until it is mended or removed");
    return ini;
}

// An existing file keeps its permissions (the main program must stay executable); a new one is
// executable only when it looks like a program.
unsigned modeFor(const fs::path& target, std::string_view start)
{
    struct stat info
    { };
    // stat() follows a link, so the mode is that of the file behind it. The mask drops the file
    // type and keeps the permission bits together with setuid, setgid and sticky.
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    // The literal is split because E is a hex digit and would otherwise be read as part of the \x
    // escape.
    const bool program = start.starts_with("\x7f"
                                           "ELF") ||
                         start.starts_with("#!");
    return program ? 0755 : 0644;
}

// One run over the versions. It keeps references, so folder, settings and environment have to
// outlive it. run() sets m_newest and m_version before any job starts, and install() compares the
// version of a file's signature with both.
class Run
{
public:
    Run(const fs::path& programDir, const UpdateSettings& settings, UpdateEnvironment& environment)
        : m_dir(programDir)
        , m_settings(settings)
        , m_env(environment)
    {
    }

    UpdateOutcome run();

private:
    void log(const std::string& entry)
    {
        if (m_env.log)
            m_env.log(entry);
        // The file gets each entry whether or not a log callback is set.
        appendLogLine(m_dir, entry);
    }
    void sleep(std::chrono::milliseconds duration)
    {
        // A hook takes the place of the real wait, so the pauses then last only as long as the
        // hook does.
        if (m_env.sleep)
            m_env.sleep(duration);
        else
            std::this_thread::sleep_for(duration);
    }
    // The job list of `version`, when its signature is the release key's for exactly that version.
    Result<std::string> signedJobList(int version);
    // An empty text: the job is done (or had nothing to do); else what stops the run.
    std::string carryOut(std::string_view line);
    std::string update(const std::string& argument);
    std::string install(const std::string& relative);
    std::string remove(const std::string& argument);
    std::string end(const std::string& argument);
    std::string refuse(const std::string& reason)
    {
        // The reason appears in the log twice: here in German, and again when run() stops on the
        // returned text.
        log("Abgelehnt: " + reason);
        return "Refused: " + reason;
    }

    const fs::path& m_dir;
    const UpdateSettings& m_settings;
    UpdateEnvironment& m_env;
    int m_version = 0; // whose jobs run now
    int m_newest = 0;  // what akt.txt offers
};

UpdateOutcome Run::run()
{
    UpdateOutcome outcome;
    // Set first, so that an early return reports the old version even when the jobs of some
    // versions are already done.
    outcome.version = m_settings.currentVersion;
    const auto stop = [&](const std::string& failure) {
        log(failure);
        outcome.failure = failure;
        return outcome;
    };

    log("Diese Version: " + std::to_string(m_settings.currentVersion));
    log("Verbinde mit Updateserver..");
    // The address is joined as it stands, here and for the other downloads, so baseurl has to end
    // with its '/'.
    const std::string versionUrl = m_settings.baseUrl + "akt.txt";
    const auto versionFile = m_env.http.get(versionUrl);
    const auto versionLines = versionFile ? lines(*versionFile) : std::vector<std::string>{};
    // An unreachable server leaves outcome.failure empty; a caller recognises this case by
    // reachedServer staying false.
    if (versionLines.empty()) {
        log("Fehler: Kann " + versionUrl + " nicht erreichen");
        (void)saveVersion(m_dir, m_settings.currentVersion);
        return outcome;
    }
    outcome.reachedServer = true;

    const std::string& first = versionLines.front();
    const auto newest = digitsInt(first);
    if (!newest)
        return stop("akt.txt does not begin with a version number");
    m_newest = *newest;
    log("Aktuelle Version: " + std::to_string(m_newest));

    // A long way up is walked a bounded step per run; the next run goes on from there.
    // long long: neither the step nor the loop may wrap near INT_MAX.
    const long long current = m_settings.currentVersion;
    int last = m_newest;
    // From version 10 with 100 on offer the distance is 90, so this run ends at 60 and the next
    // one covers the remaining 40.
    if (m_newest - current > kMaxVersionsPerRun) {
        last = static_cast<int>(current + kMaxVersionsPerRun);
        log("Dieser Lauf geht bis Version " + std::to_string(last));
    }
    for (long long step = current + 1; step <= last; ++step) {
        const int version = static_cast<int>(step);
        m_version = version;
        const std::string name = "ver" + std::to_string(version) + ".txt";
        log("Lade Update-Befehle " + name);
        const auto jobList = signedJobList(version);
        // The whole list is checked before its first job runs, so no job of an unverified list is
        // carried out.
        if (!jobList)
            return stop(jobList.error());
        const auto jobs = lines(*jobList);
        log("Starte Update - Updatejobs: " + std::to_string(jobs.size()));
        sleep(kPauseBeforeJobs);
        for (const auto& job : jobs) {
            // Jobs already done stay done; nothing is rolled back.
            if (auto failure = carryOut(job); !failure.empty())
                return stop(failure);
        }
        log("Update Version " + std::to_string(version) + " beendet");
    }

    log("Update komplett");
    // Stored once per run, not per version: if a run from 10 finishes 11 and stops in 12, aktver
    // is still 10 and the next run repeats 11. Jobs therefore have to bear being carried out
    // twice.
    if (auto saved = saveVersion(m_dir, last); !saved)
        return stop("Cannot save the version: " + saved.error());
    outcome.version = last;
    outcome.completed = true;
    return outcome;
}

Result<std::string> Run::signedJobList(int version)
{
    const std::string url = m_settings.baseUrl + "ver" + std::to_string(version) + ".txt";
    auto jobList = m_env.http.get(url);
    if (!jobList)
        return Result<std::string>::failure("Download failed: " + jobList.error());
    const auto signature = m_env.http.get(url + ".sig");
    if (!signature)
        return Result<std::string>::failure("Download failed: " + signature.error());
    // Checks the bytes exactly as received; they are split into lines only afterwards. The version
    // comes from the loop in run(), so a list signed for another number does not match.
    if (!verifyJobList(m_settings.trustedKey(), version, *jobList, *signature))
        return Result<std::string>::failure("Signature check failed: " + url + " is not signed for version " +
                                            std::to_string(version) + " by the release key");
    return jobList;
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
    // Any other kind counts as done. That covers blank lines, whose kind is empty, and kinds this
    // updater does not know.
    return {};
}

std::string Run::update(const std::string& argument)
{
    log("Update Datei: " + argument);
    // An empty name stops the run here, while remove() and end() take it as nothing to do.
    if (argument.empty())
        return "An upd job without a file name would replace the program folder";
    const auto relative = jobTarget(argument);
    if (!relative)
        return refuse(relative.error());
    const fs::path folder = (m_dir / *relative).parent_path();
    std::error_code ec;
    // An upd job creates no folders. The error_code overload does not throw, so a folder that
    // cannot be examined counts as missing too.
    if (!fs::is_directory(folder, ec))
        return "Folder missing: " + folder.string();
    return install(*relative);
}

std::string Run::install(const std::string& relative)
{
    // `relative` serves as the address below dl/, as the place on disk and as the path in the
    // signed message, so it must be spelled exactly as it was when signed.
    const std::string url = m_settings.baseUrl + "dl/" + relative;
    log("Downloade: " + url);
    // The signature first: a file that could never be accepted is not downloaded at all.
    const auto signatureFile = m_env.http.get(url + ".sig");
    if (!signatureFile)
        return "Download failed: " + signatureFile.error();
    // This version is only a claim until verifyFile() confirms it below. With the jobs of 12
    // running and 14 on offer, 12 to 14 pass, while 11 or 15 stops the run before the file is
    // fetched.
    const auto signature = parseFileSignature(*signatureFile);
    if (!signature)
        return "Signature check failed: " + url + ".sig: " + signature.error();
    // A file released with this version or a later one of this run; never an older one.
    if (signature->version < m_version || signature->version > m_newest)
        return "Signature check failed: " + url + " is signed for version " + std::to_string(signature->version) +
               ", not for version " + std::to_string(m_version);

    const fs::path target = m_dir / relative;
    files::AtomicWriter writer(target);
    if (auto opened = writer.open(); !opened)
        return "Cannot install " + target.string() + ": " + opened.error();
    Sha256 hash;
    std::string start;
    std::string writeFailure;
    const auto downloaded = m_env.http.download(url, kMaxFileBytes, [&](std::string_view piece) {
        hash.add(piece);
        // Collects the first four bytes across pieces for modeFor(): pieces of 1 and 10 bytes
        // contribute 1 and 3.
        if (start.size() < 4)
            start += piece.substr(0, 4 - start.size());
        if (auto written = writer.write(piece); !written) {
            writeFailure = written.error();
            // Makes the download fail as well, which is why writeFailure is looked at first
            // afterwards: it names the real cause.
            return false;
        }
        return true;
    });
    if (!writeFailure.empty())
        return "Cannot install " + target.string() + ": " + writeFailure;
    if (!downloaded)
        return "Download failed: " + downloaded.error();
    // The digest covers everything that was handed to the writer, and finish() may be called only
    // once. The path is the job's own, so a signature made for another file does not match.
    if (!verifyFile(m_settings.trustedKey(), *signature, relative, hash.finish()))
        return "Signature check failed: " + url;
    // modeFor() is evaluated before commit() starts, while the old file is still in place to give
    // its permissions.
    if (auto committed = writer.commit(modeFor(target, start)); !committed)
        return "Cannot install " + target.string() + ": " + committed.error();
    return {};
}

std::string Run::remove(const std::string& argument)
{
    log("Lösche Datei: " + argument);
    if (argument.empty())
        return {};
    const auto relative = jobTarget(argument);
    if (!relative)
        return refuse(relative.error());
    const fs::path target = m_dir / *relative;
    struct stat info
    { };
    // Only files: a missing one (or a folder of that name) leaves nothing to do.
    if (::lstat(target.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return {};
    // A file that vanished since the check is the result the job wanted.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        return "Cannot delete " + target.string() + ": " + std::strerror(errno);
    return {};
}

std::string Run::end(const std::string& argument)
{
    log("Kille Programm: " + argument);
    if (argument.empty())
        return {};
    const auto name = endTarget(argument);
    if (!name)
        return refuse(name.error());
    // The name is looked up below this installation's bin folder, so a program of the same name
    // elsewhere is left alone. When nothing is running, the job is done.
    for (const auto& process : m_env.processes.findByExecutable(m_dir / "bin" / *name)) {
        bool ended = false;
        if (auto terminated = m_env.processes.terminate(process, kEndWait, ended); !terminated)
            return "Cannot end " + *name + " (process " + std::to_string(process.pid()) + "): " + terminated.error();
        // A process that outlives the wait is only logged and the run goes on; failing to signal
        // it stops the run.
        if (!ended)
            log("Prozess " + std::to_string(process.pid()) + " nicht rechtzeitig beendet");
        sleep(kPauseAfterEnd);
    }
    return {};
}

} // namespace

fs::path stateFolder(const fs::path& programDir)
{
    return programDir / kStateFolder;
}

std::string_view UpdateSettings::trustedKey() const
{
    // The view points into publicKey or into a string literal, so it holds only while these
    // settings exist unchanged.
    return publicKey.empty() ? builtInPublicKey() : std::string_view(publicKey);
}

namespace {

// The settings of a file that was read, or why they cannot be trusted.
Result<UpdateSettings> settingsOf(const IniFile& ini, const fs::path& path)
{
    const auto fail = [&path](const std::string& what) {
        return Result<UpdateSettings>::failure(path.string() + ": " + what + "; no update runs until it is mended");
    };
    UpdateSettings settings;
    settings.baseUrl = std::string(trimBlanks(ini.readString(kIniSection, kBaseUrlKey, kDefaultBaseUrl)));
    if (!settings.baseUrl.starts_with("http://") && !settings.baseUrl.starts_with("https://"))
        return fail("baseurl is not an http:// or https:// address");
    // An absent aktver means 0 and the run starts with ver1.txt; one that is there but is no
    // number is refused here instead of falling back to that.
    if (ini.hasKey(kIniSection, kVersionKey) && !ini.readOptionalInteger(kIniSection, kVersionKey))
        return fail("aktver is not a number");
    settings.currentVersion = ini.readInteger(kIniSection, kVersionKey, 0);
    settings.publicKey = std::string(trimBlanks(ini.readString(kIniSection, kPublicKeyKey, "")));
    // A malformed key is an error and is not replaced by the built-in one, which stands in only
    // for an empty or absent key.
    if (!settings.publicKey.empty() && !validPublicKey(settings.publicKey))
        return fail("pubkey is not a release key");
    return settings;
}

} // namespace

Result<UpdateSettings> loadSettings(const fs::path& programDir)
{
    const fs::path path = iniPath(programDir);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    auto read = readIni(path);
    if (!read)
        return Result<UpdateSettings>::failure(read.error());
    IniFile& ini = read.value();
    auto settings = settingsOf(ini, path);
    if (!settings)
        return settings;
    // Writes the values in use back, so defaults become visible in the file. pubkey is left out on
    // purpose of its meaning: without it, the key built into the running updater applies.
    ini.writeString(kIniSection, kBaseUrlKey, settings->baseUrl);
    ini.writeInteger(kIniSection, kVersionKey, settings->currentVersion);
    if (auto saved = ini.save(path); !saved)
        return Result<UpdateSettings>::failure(saved.error());
    return settings;
}

Result<void> saveVersion(const fs::path& programDir, int version)
{
    const fs::path path = iniPath(programDir);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Reads the file afresh, so other entries changed during the run are kept and only aktver is
    // replaced.
    auto read = readIni(path);
    if (!read)
        return Result<void>::failure(read.error());
    // A file damaged since the run began is left for the user, not overwritten.
    if (const auto settings = settingsOf(read.value(), path); !settings)
        return Result<void>::failure(settings.error());
    read.value().writeInteger(kIniSection, kVersionKey, version);
    return read.value().save(path);
}

// Collects the body in memory, so it suits small texts; `maxBytes` is the limit given to
// download(). After a failure the part received so far is dropped.
Result<std::string> HttpClient::get(const std::string& url, std::size_t maxBytes)
{
    std::string body;
    auto done = download(url, maxBytes, [&body](std::string_view piece) {
        body += piece;
        return true;
    });
    if (!done)
        return Result<std::string>::failure(done.error());
    return body;
}

UpdateOutcome runUpdate(const fs::path& programDir, const UpdateSettings& settings, UpdateEnvironment& environment)
{
    if (keeperOf(programDir) == Keeper::PackageManager) {
        // Not even updateLOG.txt: a file dpkg does not know would outlive the package's removal.
        UpdateOutcome refused;
        refused.version = settings.currentVersion;
        refused.reachedServer = true;
        refused.failure = "This installation is updated by the package manager.";
        return refused;
    }
    return Run(programDir, settings, environment).run();
}

void appendLogLine(const fs::path& programDir, const std::string& entry)
{
    // The log stays readable without the program: a lost line must not stop an update.
    (void)plainlog::append(stateFolder(programDir) / kLogFile, cp1252::fromUtf8(entry));
}

bool folderWritable(const fs::path& programDir)
{
    std::error_code ec;
    // access() judges by the real user id and would also accept a writable plain file, hence the
    // second test.
    return ::access(programDir.c_str(), W_OK) == 0 && fs::is_directory(programDir, ec);
}

Keeper keeperOf(const fs::path& programDir)
{
    std::error_code ec;
    if (fs::exists(stateFolder(programDir) / kPackageMarker, ec) || fs::equivalent(programDir, "/usr", ec))
        return Keeper::PackageManager;
    return folderWritable(programDir) ? Keeper::Updater : Keeper::Nobody;
}

} // namespace korvix::updater
