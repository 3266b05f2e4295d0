#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include "settings/IniFile.h"
#include "storage/AtomicFile.h"
#include "updater/QtHttpClient.h"
#include "updater/Signing.h"
#include "updater/UpdateProcedure.h"

#include <QByteArray>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

extern char** environ;

using namespace korvix;
using namespace korvix::updater;
using namespace std::chrono_literals;
using korvix::test::LoopbackHttpServer;
using korvix::test::TempDir;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;


// Whatever the processes the procedure asks for: told what it was asked, the answers scripted.
class ScriptedProcesses : public ProcessControl
{
public:
    std::vector<int> running;
    bool signalFails = false;
    bool endsInTime = true;
    Lines askedNames;
    std::vector<int> terminated;

    std::vector<int> findByExecutableName(const std::string& name) override
    {
        askedNames.push_back(name);
        return running;
    }
    Result<void> terminate(int pid, std::chrono::milliseconds, bool& ended) override
    {
        terminated.push_back(pid);
        ended = endsInTime;
        return signalFails ? Result<void>::failure("Operation not permitted") : Result<void>::success();
    }
};

std::string fileText(const fs::path& path)
{
    return files::readAll(path).value_or("<missing>");
}

std::optional<int> iniVersion(const fs::path& programDir)
{
    IniFile ini;
    ini.load(programDir / kIniFile);
    return ini.readOptionalInteger(kIniSection, "aktver");
}

// Every path below `root` except the update log, to show that nothing was left or added.
std::set<std::string> tree(const fs::path& root)
{
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto relative = entry.path().lexically_relative(root).string();
        if (relative != kLogFile)
            out.insert(relative);
    }
    return out;
}

bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One installation in a fresh folder, its update server, and the procedure's surroundings.
class Installation
{
public:
    explicit Installation(ProcessControl* processes = nullptr)
        : program(dir / "install"), keys(generateKeyPair().value()), m_processes(processes ? processes : &m_scripted)
    {
        fs::create_directories(program);
        settings.baseUrl = server.baseUrl();
        settings.currentVersion = 3;
        settings.publicKey = keys.publicKey;
    }

    // A download and the signature beside it.
    void publish(const std::string& name, const std::string& bytes)
    {
        server.put("/dl/" + name, bytes);
        server.put("/dl/" + name + ".sig", sign(keys.secretKey, bytes).value());
    }
    void versions(const std::string& newest, const std::map<int, std::string>& jobLists)
    {
        server.put("/akt.txt", newest);
        for (const auto& [version, jobs] : jobLists)
            server.put("/ver" + std::to_string(version) + ".txt", jobs);
    }
    UpdateOutcome run()
    {
        QtHttpClient http;
        UpdateEnvironment environment{http, *m_processes,
                                      [this](std::chrono::milliseconds d) { pauses.push_back(d); },
                                      [this](const std::string& entry) { log.push_back(entry); }};
        return runUpdate(program, settings, environment);
    }
    Lines jobListsFetched() const
    {
        Lines out;
        for (const auto& path : server.paths()) {
            if (path.starts_with("/ver"))
                out.push_back(path);
        }
        return out;
    }
    bool refused() const { return contains(log, "Abgelehnt: Pfad verlässt den Programmordner"); }

    TempDir dir;
    fs::path program;
    LoopbackHttpServer server;
    KeyPair keys;
    UpdateSettings settings;
    Lines log;
    std::vector<std::chrono::milliseconds> pauses;

private:
    ScriptedProcesses m_scripted;
    ProcessControl* m_processes;
};

TEST(UpdateSettingsTest, MissingFileGetsBothKeysWithTheDefaults)
{
    TempDir dir;
    const auto settings = loadSettings(dir.path());
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->baseUrl, kDefaultBaseUrl);
    EXPECT_EQ(settings->currentVersion, 0);
    EXPECT_EQ(settings->publicKey, "");
    IniFile ini;
    ASSERT_EQ(ini.load(dir / kIniFile).state, IniFile::LoadState::Loaded);
    EXPECT_EQ(ini.value(kIniSection, "baseurl"), std::string(kDefaultBaseUrl));
    EXPECT_EQ(ini.value(kIniSection, "aktver"), "0");
    EXPECT_FALSE(ini.hasKey(kIniSection, "pubkey"));
}

TEST(UpdateSettingsTest, ValuesAreReadAndOtherLinesKeptWhenTheVersionIsSaved)
{
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / kIniFile, "[Autoupdate]\r\nbaseurl=http://mirror.example/k2/\r\n"
                                                       "aktver=12\r\npubkey= QUJD \r\nchannel=beta\r\n"
                                                       "[Other]\r\nx=1\r\n"));
    const auto settings = loadSettings(dir.path());
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->baseUrl, "http://mirror.example/k2/");
    EXPECT_EQ(settings->currentVersion, 12);
    EXPECT_EQ(settings->publicKey, "QUJD");

    ASSERT_TRUE(saveVersion(dir.path(), 13));
    IniFile ini;
    ini.load(dir / kIniFile);
    EXPECT_EQ(ini.value(kIniSection, "aktver"), "13");
    EXPECT_EQ(ini.value(kIniSection, "baseurl"), "http://mirror.example/k2/");
    EXPECT_TRUE(ini.hasKey(kIniSection, "pubkey"));
    EXPECT_EQ(ini.value(kIniSection, "channel"), "beta");
    EXPECT_EQ(ini.value("Other", "x"), "1");
}

TEST(UpdateSettingsTest, FileThatCannotBeReadOrWrittenIsAFailureWithTheReason)
{
    const std::string failure = test::runWithoutPrivileges([]() -> std::string {
        std::string tmpl = (fs::temp_directory_path() / "korvix2-autoupdate-XXXXXX").string();
        const fs::path root = ::mkdtemp(tmpl.data());
        std::string problems;
        fs::create_directories(root / "locked");
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        if (const auto s = loadSettings(root / "locked"); s || s.error().empty())
            problems += "a folder without write access gave settings; ";
        if (saveVersion(root / "locked", 4))
            problems += "a version was saved into a folder without write access; ";
        fs::create_directories(root / "unreadable");
        if (!files::writeAtomically(root / "unreadable" / kIniFile, "[Autoupdate]\r\naktver=9\r\n", 0))
            problems += "fixture not written; ";
        if (const auto s = loadSettings(root / "unreadable");
            s || s.error().find(std::string(kIniFile)) == std::string::npos)
            problems += "an unreadable file gave settings or a reason without its name; ";
        fs::permissions(root / "locked", fs::perms::owner_all);
        fs::remove_all(root);
        return problems;
    });
    EXPECT_EQ(failure, "");
}

TEST(UpdateFolderTest, WritableOnlyForAFolderWithWriteAccess)
{
    TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir / "file", "x"));
    EXPECT_TRUE(folderWritable(dir.path()));
    EXPECT_FALSE(folderWritable(dir / "file"));
    EXPECT_FALSE(folderWritable(dir / "missing"));
    const std::string failure = test::runWithoutPrivileges([] {
        return folderWritable("/usr") ? std::string("/usr counts as writable") : std::string();
    });
    EXPECT_EQ(failure, "");
}

TEST(UpdateRunTest, JobListsBetweenTheInstalledAndTheNewestVersionInOrder)
{
    struct Case
    {
        const char* what;
        int installed;
        std::string newest;
        Lines fetched;
        int saved;
    };
    const Case cases[] = {
        {"two versions behind", 3, "5\n", {"/ver4.txt", "/ver5.txt"}, 5},
        {"no line end", 3, "4", {"/ver4.txt"}, 4},
        {"lines after the number ignored", 3, "4\nnotes\n", {"/ver4.txt"}, 4},
        {"up to date", 5, "5\n", {}, 5},
        {"newer than the server", 7, "5\n", {}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst;
        inst.settings.currentVersion = c.installed;
        // An unknown kind is no job.
        inst.versions(c.newest, {{4, "say:hello\n"}, {5, "say:hello\n"}});
        const auto outcome = inst.run();
        EXPECT_TRUE(outcome.completed) << outcome.failure;
        EXPECT_TRUE(outcome.reachedServer);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.version, c.saved);
        EXPECT_EQ(inst.jobListsFetched(), c.fetched);
        EXPECT_EQ(iniVersion(inst.program), c.saved);
        EXPECT_EQ(inst.log.back(), "Update komplett");
        EXPECT_EQ(inst.pauses.size(), c.fetched.size()) << "one pause before each version's jobs";
    }
}

TEST(UpdateRunTest, RunIsLoggedInOrderToTheCallerAndUpdateLog)
{
    Installation inst;
    inst.versions("4\n", {{4, "upd:readme.txt\r\n"}});
    inst.publish("readme.txt", "new readme");
    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;

    const Lines expected = {
        "Diese Version: 3",
        "Verbinde mit Updateserver..",
        "Aktuelle Version: 4",
        "Lade Update-Befehle ver4.txt",
        "Starte Update - Updatejobs: 2",
        "Update Datei: readme.txt",
        "Downloade: " + inst.server.baseUrl() + "dl/readme.txt",
        "Update Version 4 beendet",
        "Update komplett",
    };
    EXPECT_EQ(inst.log, expected);
    EXPECT_EQ(inst.pauses, std::vector<std::chrono::milliseconds>{1000ms});
    EXPECT_EQ(fileText(inst.program / "readme.txt"), "new readme");

    const std::string stored = fileText(inst.program / kLogFile);
    const std::regex line(R"((\d\d\.\d\d \d\d:\d\d:\d\d) ([^\r\n]*)\r\n)");
    Lines entries;
    std::size_t covered = 0;
    for (auto it = std::sregex_iterator(stored.begin(), stored.end(), line); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(it->position(), static_cast<std::ptrdiff_t>(covered)) << "text between log lines";
        covered = static_cast<std::size_t>(it->position() + it->length());
        entries.push_back((*it)[2]);
    }
    EXPECT_EQ(covered, stored.size());
    EXPECT_EQ(entries, expected);

    for (const auto& request : inst.server.requests())
        EXPECT_EQ(request.userAgent, "Brannix-Autoupdate") << request.path;
    EXPECT_EQ(inst.server.paths(), (Lines{"/akt.txt", "/ver4.txt", "/dl/readme.txt", "/dl/readme.txt.sig"}));

    const std::string secretBase64 = QByteArray::fromStdString(inst.keys.secretKey).toBase64().toStdString();
    for (const std::string& text : {stored, [&] {
             std::string all;
             for (const auto& e : inst.log)
                 all += e + '\n';
             return all;
         }()}) {
        EXPECT_EQ(text.find(inst.keys.secretKey), std::string::npos);
        EXPECT_EQ(text.find(secretBase64), std::string::npos);
    }
}

TEST(UpdateRunTest, VersionFileWithoutABareNumberStopsBeforeAnyJobList)
{
    for (const std::string newest : {"5\r\n", " 5\n", "\n5\n", "v5\n", "-5\n", "99999999999\n"}) {
        SCOPED_TRACE(testing::PrintToString(newest));
        Installation inst;
        inst.versions(newest, {{4, ""}, {5, ""}});
        const auto outcome = inst.run();
        EXPECT_FALSE(outcome.completed);
        EXPECT_TRUE(outcome.reachedServer);
        EXPECT_NE(outcome.failure, "");
        EXPECT_EQ(outcome.version, 3);
        EXPECT_EQ(inst.jobListsFetched(), Lines{});
        EXPECT_FALSE(fs::exists(inst.program / kIniFile)) << "the version must not be written";
        EXPECT_FALSE(contains(inst.log, "Update komplett"));
    }
}

TEST(UpdateRunTest, UnreachableVersionFileKeepsTheVersionAndIsNoFailure)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> versionFile;
        bool serverDown;
    };
    const Case cases[] = {
        {"not found", std::nullopt, false},
        {"empty", "", false},
        {"nothing listening", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst;
        if (c.versionFile)
            inst.versions(*c.versionFile, {{4, ""}});
        if (c.serverDown) {
            // A port that was just free: the connection is refused.
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
            ::close(probe);
            inst.settings.baseUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
        }
        const auto outcome = inst.run();
        EXPECT_FALSE(outcome.completed);
        EXPECT_FALSE(outcome.reachedServer);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.version, 3);
        EXPECT_EQ(inst.log.back(), "Fehler: Kann " + inst.settings.baseUrl + "akt.txt nicht erreichen");
        EXPECT_EQ(iniVersion(inst.program), 3) << "the version is written back unchanged";
        EXPECT_EQ(inst.jobListsFetched(), Lines{});
    }
}

TEST(UpdateRunTest, MissingJobListStopsAfterTheVersionsBeforeIt)
{
    Installation inst;
    inst.versions("5\n", {{4, "del:old.txt\n"}});
    ASSERT_TRUE(files::writeAtomically(inst.program / "old.txt", "x"));
    const auto outcome = inst.run();
    EXPECT_FALSE(outcome.completed);
    EXPECT_NE(outcome.failure.find("ver5.txt"), std::string::npos) << outcome.failure;
    EXPECT_FALSE(fs::exists(inst.program / "old.txt")) << "version 4 was carried out";
    EXPECT_FALSE(fs::exists(inst.program / kIniFile));
    EXPECT_FALSE(contains(inst.log, "Update Version 5 beendet"));
}

TEST(UpdateJobTest, DownloadsLandInTheirFolderAndKeepTheInstalledMode)
{
    Installation inst;
    fs::create_directories(inst.program / "maps");
    ASSERT_TRUE(files::writeAtomically(inst.program / "Korvix2", "old program", 0755));
    inst.versions("4\n", {{4, "  upd:maps/a.bsp:ignored\t\r\nupd:Korvix2\r\n"}});
    inst.publish("maps/a.bsp", "map bytes");
    inst.publish("Korvix2", "new program");
    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_EQ(fileText(inst.program / "maps" / "a.bsp"), "map bytes");
    EXPECT_EQ(fileText(inst.program / "Korvix2"), "new program");
    struct stat info{};
    ASSERT_EQ(::stat((inst.program / "Korvix2").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "the main program must stay executable";
    EXPECT_EQ(tree(inst.program), (std::set<std::string>{"Korvix2", kIniFile.data(), "maps", "maps/a.bsp"}));
}

TEST(UpdateJobTest, FailedUpdateStopsAndLeavesTheInstallationAsItWas)
{
    struct Case
    {
        const char* what;
        std::string job;
        std::function<void(Installation&)> publish;
    };
    const auto otherKey = generateKeyPair().value();
    const Case cases[] = {
        {"file missing on the server", "upd:Korvix2",
         [](Installation& i) { i.server.put("/dl/Korvix2.sig", sign(i.keys.secretKey, "new").value()); }},
        {"signature missing", "upd:Korvix2", [](Installation& i) { i.server.put("/dl/Korvix2", "new"); }},
        {"signed by another key", "upd:Korvix2",
         [&otherKey](Installation& i) {
             i.server.put("/dl/Korvix2", "new");
             i.server.put("/dl/Korvix2.sig", sign(otherKey.secretKey, "new").value());
         }},
        {"file changed after signing", "upd:Korvix2",
         [](Installation& i) {
             i.publish("Korvix2", "new");
             i.server.put("/dl/Korvix2", "new, changed");
         }},
        {"signature that is no base64", "upd:Korvix2",
         [](Installation& i) {
             i.server.put("/dl/Korvix2", "new");
             i.server.put("/dl/Korvix2.sig", "not a signature");
         }},
        {"folder missing", "upd:newmaps/a.bsp", [](Installation& i) { i.publish("newmaps/a.bsp", "map"); }},
        {"bare upd", "upd", [](Installation&) {}},
        {"upd with an empty name", "upd::x", [](Installation&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst;
        ASSERT_TRUE(files::writeAtomically(inst.program / "Korvix2", "old program", 0755));
        ASSERT_TRUE(files::writeAtomically(inst.program / "keep.txt", "x"));
        inst.versions("4\n", {{4, c.job + "\r\ndel:keep.txt\r\n"}});
        c.publish(inst);
        const auto before = tree(inst.program);

        const auto outcome = inst.run();
        EXPECT_FALSE(outcome.completed);
        EXPECT_NE(outcome.failure, "");
        EXPECT_EQ(outcome.version, 3);
        EXPECT_EQ(fileText(inst.program / "Korvix2"), "old program");
        EXPECT_EQ(tree(inst.program), before) << "a temporary file was left, or a later job ran";
        EXPECT_FALSE(contains(inst.log, "Update komplett"));
    }
}

TEST(UpdateJobTest, PathsOutsideTheProgramFolderAreRefusedAndTheRunGoesOn)
{
    // VICTIM: the absolute path of a file beside the program folder.
    const Lines jobs = {"upd:../outside.txt", "upd:/etc/passwd", "upd:maps/../../outside.txt", "upd:..\\outside.txt",
                        "upd:\\etc\\passwd", "upd:..", "del:../victim.txt", "del:VICTIM", "del:..\\victim.txt",
                        "del:maps/../../victim.txt"};
    for (std::string job : jobs) {
        SCOPED_TRACE(job);
        Installation inst;
        fs::create_directories(inst.program / "maps");
        const fs::path victim = inst.dir / "victim.txt";
        ASSERT_TRUE(files::writeAtomically(victim, "keep me"));
        if (const auto at = job.find("VICTIM"); at != std::string::npos)
            job.replace(at, 6, victim.string());
        inst.versions("4\n", {{4, job + "\n"}});
        for (const auto& name : {"../outside.txt", "etc/passwd", "/etc/passwd", "outside.txt", "..\\outside.txt"})
            inst.publish(name, "intruder");

        const auto outcome = inst.run();
        EXPECT_TRUE(outcome.completed) << outcome.failure;
        EXPECT_TRUE(inst.refused());
        EXPECT_EQ(fileText(victim), "keep me");
        EXPECT_FALSE(fs::exists(inst.dir / "outside.txt"));
        for (const auto& path : inst.server.paths())
            EXPECT_FALSE(path.starts_with("/dl/")) << path;
    }
}

TEST(UpdateJobTest, ArgumentEndsAtTheSecondColon)
{
    Installation inst;
    ASSERT_TRUE(files::writeAtomically(inst.program / "C", "x"));
    ASSERT_TRUE(files::writeAtomically(inst.dir / "x", "keep me"));
    inst.versions("4\n", {{4, "del:C:/x\n"}});
    const auto outcome = inst.run();
    EXPECT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_TRUE(contains(inst.log, "Lösche Datei: C"));
    EXPECT_FALSE(fs::exists(inst.program / "C"));
    EXPECT_EQ(fileText(inst.dir / "x"), "keep me");
}

TEST(UpdateJobTest, DeleteRemovesFilesOnlyAndBareJobsDoNothing)
{
    ScriptedProcesses processes;
    Installation inst(&processes);
    fs::create_directories(inst.program / "maps");
    ASSERT_TRUE(files::writeAtomically(inst.program / "old.txt", "x"));
    ASSERT_TRUE(files::writeAtomically(inst.program / "maps" / "old.bsp", "x"));
    inst.versions("4\n", {{4, "del\r\nend\r\ndel:old.txt\r\ndel:maps/old.bsp\r\ndel:gone.txt\r\ndel:maps\r\n"
                              "DEL:keep\r\nupdx:old.txt\r\n"}});
    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_EQ(tree(inst.program), (std::set<std::string>{kIniFile.data(), "maps"}));
    EXPECT_EQ(processes.askedNames, Lines{}) << "a bare end looks for no process";
    EXPECT_EQ(inst.pauses.size(), 1u);
    EXPECT_FALSE(inst.refused());

    // The log file holds Windows-1252, the caller gets UTF-8.
    EXPECT_TRUE(contains(inst.log, "Lösche Datei: old.txt"));
    EXPECT_NE(fileText(inst.program / kLogFile).find("L\xF6sche Datei: old.txt\r\n"), std::string::npos);
}

TEST(UpdateJobTest, EndWaitsAfterEachProcessAndStopsOnlyWhenOneCannotBeSignalled)
{
    struct Case
    {
        const char* what;
        bool signalFails;
        bool endsInTime;
        bool completed;
        std::vector<int> terminated;
    };
    const Case cases[] = {
        {"both end", false, true, true, {101, 102, 101, 102}},
        {"not ended in time: logged, the run goes on", false, false, true, {101, 102, 101, 102}},
        {"cannot be signalled", true, true, false, {101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProcesses processes;
        processes.running = {101, 102};
        processes.signalFails = c.signalFails;
        processes.endsInTime = c.endsInTime;
        Installation inst(&processes);
        inst.versions("4\n", {{4, "end:Korvix2.exe\nend:hlds.exe\n"}});
        const auto outcome = inst.run();
        EXPECT_EQ(outcome.completed, c.completed) << outcome.failure;
        EXPECT_TRUE(contains(inst.log, "Kille Programm: Korvix2.exe"));
        ASSERT_FALSE(processes.askedNames.empty());
        EXPECT_EQ(processes.askedNames.front(), "Korvix2") << "the Windows name maps to the program's";
        if (c.completed) {
            EXPECT_EQ(processes.askedNames.back(), "hlds.exe") << "other names are taken as they are";
            EXPECT_EQ(std::count(inst.pauses.begin(), inst.pauses.end(), 5000ms), 4);
        }
        EXPECT_EQ(processes.terminated, c.terminated);
        const auto late = std::count_if(inst.log.begin(), inst.log.end(), [](const std::string& e) {
            return e.find("nicht rechtzeitig beendet") != std::string::npos;
        });
        EXPECT_EQ(late, c.endsInTime ? 0 : 4);
    }
}

// Copies of /bin/sleep started under the main program's name.
class NamedSleepers
{
public:
    NamedSleepers(const fs::path& folder, const std::string& name, int count, bool ignoreTerm = false)
        : m_executable(folder / name)
    {
        fs::create_directories(folder);
        fs::copy_file("/bin/sleep", m_executable);
        fs::permissions(m_executable, fs::perms::owner_all);
        const std::string script = std::string(ignoreTerm ? "trap '' TERM; " : "") + "exec \"$0\" 600";
        for (int i = 0; i < count; ++i) {
            const char* argv[] = {"sh", "-c", script.c_str(), m_executable.c_str(), nullptr};
            pid_t pid = 0;
            if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
                pids.push_back(pid);
        }
    }
    ~NamedSleepers()
    {
        // Only a child not yet reaped is still ours to kill; a reaped one's number may be reused.
        for (int pid : pids) {
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    // Until every copy runs the program itself, not the shell that starts it.
    bool started() const
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (int pid : pids) {
            std::error_code ec;
            while (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() !=
                   m_executable.filename()) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(5ms);
            }
        }
        return !pids.empty();
    }
    static bool gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

    std::vector<int> pids;

private:
    fs::path m_executable;
};

// The real scan and signal, narrowed to the processes this test started: a program of that name run
// by someone else on this machine is never ended.
class OwnProcesses : public ProcessControl
{
public:
    explicit OwnProcesses(std::vector<int> own) : m_own(std::move(own)) {}
    std::vector<int> findByExecutableName(const std::string& name) override
    {
        std::vector<int> found;
        for (int pid : m_real.findByExecutableName(name)) {
            if (std::find(m_own.begin(), m_own.end(), pid) != m_own.end())
                found.push_back(pid);
        }
        this->found.insert(this->found.end(), found.begin(), found.end());
        return found;
    }
    Result<void> terminate(int pid, std::chrono::milliseconds wait, bool& ended) override
    {
        return m_real.terminate(pid, wait, ended);
    }
    std::vector<int> found;

private:
    std::vector<int> m_own;
    LinuxProcessControl m_real;
};

TEST(ProcessEndTest, EndJobEndsEveryRunningCopyOfTheMainProgram)
{
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep to run under another name";
    TempDir bin;
    NamedSleepers sleepers(bin / "bin", "Korvix2", 2);
    ASSERT_TRUE(sleepers.started());
    OwnProcesses processes(sleepers.pids);
    Installation inst(&processes);
    inst.versions("4\n", {{4, "end:Korvix2.exe\r\n"}});

    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    auto found = processes.found;
    auto started = sleepers.pids;
    std::sort(found.begin(), found.end());
    std::sort(started.begin(), started.end());
    EXPECT_EQ(found, started);
    for (int pid : sleepers.pids)
        EXPECT_TRUE(NamedSleepers::gone(pid)) << pid << " still there (or a zombie nobody reaped)";
    EXPECT_EQ(std::count(inst.pauses.begin(), inst.pauses.end(), 5000ms), 2) << "one pause per ended process";
}

TEST(ProcessEndTest, ScanMatchesTheWholeFileNameOnly)
{
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep to run under another name";
    TempDir bin;
    const std::string name = "korvix2-scan-" + std::to_string(::getpid());
    NamedSleepers sleepers(bin / "bin", name, 1);
    ASSERT_TRUE(sleepers.started());
    LinuxProcessControl control;
    EXPECT_EQ(control.findByExecutableName(name), sleepers.pids);
    EXPECT_EQ(control.findByExecutableName(name.substr(0, name.size() - 1)), std::vector<int>{});
    EXPECT_EQ(control.findByExecutableName((bin / "bin" / name).string()), std::vector<int>{}) << "a name, no path";
    const auto own = control.findByExecutableName(fs::read_symlink("/proc/self/exe").filename().string());
    EXPECT_EQ(std::count(own.begin(), own.end(), ::getpid()), 0) << "the updater never ends itself";
}

TEST(ProcessEndTest, ProcessIgnoringTheSignalIsReportedAsNotEnded)
{
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep to run under another name";
    TempDir bin;
    NamedSleepers stubborn(bin / "bin", "stubborn", 1, true);
    ASSERT_TRUE(stubborn.started());
    LinuxProcessControl control;
    bool ended = true;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(control.terminate(stubborn.pids[0], 200ms, ended));
    EXPECT_FALSE(ended);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
    EXPECT_FALSE(NamedSleepers::gone(stubborn.pids[0]));

    // 0 and -1 would signal a whole process group, or every process.
    for (int pid : {0, -1}) {
        EXPECT_FALSE(control.terminate(pid, 10ms, ended)) << pid;
    }
}

TEST(HttpClientTest, ServerThatNeverAnswersTimesOut)
{
    LoopbackHttpServer server("/akt.txt");
    QtHttpClient http;
    const auto t0 = std::chrono::steady_clock::now();
    const auto body = http.get(server.baseUrl() + "akt.txt");
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(body);
    EXPECT_NE(body.error().find("akt.txt"), std::string::npos) << body.error();
    EXPECT_GE(took, kReadTimeout - 500ms);
    EXPECT_LT(took, kReadTimeout + 10s);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
