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

// Handed to posix_spawn so that the children inherit this environment. POSIX leaves the
// declaration of environ to the program.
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
    // Pids handed out for whatever executable is asked for, so two end jobs in one run meet the
    // same processes twice.
    std::vector<int> running;
    // Makes terminate() report a failure; the attempt is still recorded.
    bool signalFails = false;
    // Passed back through the ended argument, independent of whether terminate() succeeds.
    bool endsInTime = true;
    // Paths in the order of the lookups, which lets a test check how a job's program name was
    // turned into a path.
    std::vector<fs::path> asked;
    std::vector<int> terminated;

    // The handles carry -1 instead of a descriptor, so the invented pids are tied to no real
    // process.
    std::vector<ProcessHandle> findByExecutable(const fs::path& executable) override
    {
        asked.push_back(executable);
        std::vector<ProcessHandle> found;
        for (int pid : running)
            found.emplace_back(pid, -1);
        return found;
    }
    Result<void> terminate(const ProcessHandle& process, std::chrono::milliseconds, bool& ended) override
    {
        // Recorded before the answer is chosen, so the list shows attempts and not successes. The
        // waiting time is ignored and the call returns at once.
        terminated.push_back(process.pid());
        ended = endsInTime;
        return signalFails ? Result<void>::failure("Operation not permitted") : Result<void>::success();
    }
};

std::string fileText(const fs::path& path)
{
    // A file that cannot be read gives a marker text, so a lost file shows up as an ordinary
    // mismatch instead of an access to an empty optional.
    return files::readAll(path).value_or("<missing>");
}

fs::path iniPath(const fs::path& programDir)
{
    return stateFolder(programDir) / kIniFile;
}

// Reads aktver back from disk, so tests can compare what was really stored with the version the
// outcome reports.
std::optional<int> iniVersion(const fs::path& programDir)
{
    IniFile ini;
    ini.load(iniPath(programDir));
    return ini.readOptionalInteger(kIniSection, "aktver");
}

// Every path below `root` except the update log, to show that nothing was left or added.
std::set<std::string> tree(const fs::path& root)
{
    // Folders are entries too, so one that was created or removed changes the set just as a file
    // does.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto relative = entry.path().lexically_relative(root).string();
        // A run writes to its log even when it is refused; counting that file would make the trees
        // before and after differ.
        if (relative != std::string(kStateFolder) + "/" + std::string(kLogFile))
            out.insert(relative);
    }
    return out;
}

// Matches a whole log entry, unlike containsPart(), which accepts the text anywhere inside one.
bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool containsPart(const Lines& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&part](const std::string& l) { return l.find(part) != std::string::npos; });
}

// One installation in a fresh folder (Korvix2's own folders made), its update server, and the
// procedure's surroundings. Releases are signed with the installation's key unless a case says not.
class Installation
{
public:
    // A null pointer selects the built-in scripted processes. Otherwise the caller's object is
    // used without taking ownership, so it has to be declared before the Installation and outlive
    // it.
    explicit Installation(ProcessControl* processes = nullptr)
        : program(dir / "install")
        , keys(generateKeyPair().value())
        , m_processes(processes ? processes : &m_scripted)
    {
        // The updater does not create a missing target folder but stops the run, so the usual ones
        // have to exist beforehand.
        for (const char* folder : {"bin", "lib/korvix2", "share/korvix2", "share/applications"})
            fs::create_directories(program / folder);
        settings.baseUrl = server.baseUrl();
        // With 3 installed, the first job list a run asks for is ver4.txt.
        settings.currentVersion = 3;
        settings.publicKey = keys.publicKey;
    }

    // A download and its signature, bound to its path and the version it is released with.
    void publish(const std::string& path, const std::string& bytes, int version = 4)
    {
        // The signed path lacks the /dl/ prefix: for bin/Korvix2 the server holds /dl/bin/Korvix2
        // and /dl/bin/Korvix2.sig, while the signature names bin/Korvix2.
        server.put("/dl/" + path, bytes);
        server.put("/dl/" + path + ".sig", signFile(keys.secretKey, version, path, Sha256::of(bytes)).value());
    }
    // akt.txt and the job lists, each signed for its own version.
    void versions(const std::string& newest, const std::map<int, std::string>& jobLists)
    {
        // akt.txt is served without a signature; only the job lists get a .sig beside them. The
        // text goes out exactly as given, so a test controls its line ends.
        server.put("/akt.txt", newest);
        for (const auto& [version, jobs] : jobLists) {
            const std::string name = "/ver" + std::to_string(version) + ".txt";
            server.put(name, jobs);
            server.put(name + ".sig", signJobList(keys.secretKey, version, jobs).value());
        }
    }
    // Uses settings, pace and the served files as they are at the moment of the call, so a test
    // has to change them first.
    UpdateOutcome run()
    {
        // Created per run and not in the constructor, because cases alter pace after the
        // Installation exists.
        QtHttpClient http(pace);
        // The pause callback only notes the duration, so a run with 5000 ms pauses takes no such
        // time and the tests can count them.
        UpdateEnvironment environment{http, *m_processes, [this](std::chrono::milliseconds d) { pauses.push_back(d); },
                                      [this](const std::string& entry) { log.push_back(entry); }};
        return runUpdate(program, settings, environment);
    }
    // Keeps the order of the requests and leaves out the signatures: a run from 3 to 5 gives
    // /ver4.txt, /ver5.txt.
    Lines jobListsFetched() const
    {
        Lines out;
        for (const auto& path : server.paths()) {
            if (path.starts_with("/ver") && !path.ends_with(".sig"))
                out.push_back(path);
        }
        return out;
    }
    // True only once a file itself was requested; fetching its .sig does not count. This shows
    // whether a job was refused before its download began.
    bool downloaded() const
    {
        const auto paths = server.paths();
        return std::any_of(paths.begin(), paths.end(),
                           [](const std::string& p) { return p.starts_with("/dl/") && !p.ends_with(".sig"); });
    }

    // Has to stay the first member: program is built from it, and being destroyed last it removes
    // the folder after the server is gone.
    TempDir dir;
    fs::path program;
    LoopbackHttpServer server;
    KeyPair keys;
    UpdateSettings settings;
    // Limits for slow transfers, at their defaults unless a case lowers them before run().
    QtHttpClient::Pace pace;
    Lines log;
    std::vector<std::chrono::milliseconds> pauses;

private:
    ScriptedProcesses m_scripted;
    // Not owned: points at m_scripted or at the object passed to the constructor.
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
    EXPECT_EQ(settings->trustedKey(), builtInPublicKey());
    IniFile ini;
    // The path is spelled out instead of taken from stateFolder(), which pins down where the file
    // lies. Loading must have created it, as the folder started out empty.
    ASSERT_EQ(ini.load(dir / "lib/korvix2/autoupdate.ini").state, IniFile::LoadState::Loaded);
    EXPECT_EQ(ini.value(kIniSection, "baseurl"), std::string(kDefaultBaseUrl));
    EXPECT_EQ(ini.value(kIniSection, "aktver"), "0");
    // The key is left out of the new file, so publicKey stays empty on later loads and
    // trustedKey() keeps giving the built-in one.
    EXPECT_FALSE(ini.hasKey(kIniSection, "pubkey"));
}

TEST(UpdateSettingsTest, ValuesAreReadAndOtherLinesKeptWhenTheVersionIsSaved)
{
    TempDir dir;
    const std::string key = generateKeyPair()->publicKey;
    fs::create_directories(stateFolder(dir.path()));
    // The key has a space on either side in the file and is expected back without them. channel
    // and [Other] mean nothing to the settings and are there to survive the save.
    ASSERT_TRUE(files::writeAtomically(iniPath(dir.path()), "[Autoupdate]\r\nbaseurl=http://mirror.example/k2/\r\n"
                                                            "aktver=12\r\npubkey= " +
                                                                key +
                                                                " \r\nchannel=beta\r\n"
                                                                "[Other]\r\nx=1\r\n"));
    const auto settings = loadSettings(dir.path());
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->baseUrl, "http://mirror.example/k2/");
    EXPECT_EQ(settings->currentVersion, 12);
    EXPECT_EQ(settings->publicKey, key);
    EXPECT_EQ(settings->trustedKey(), key);

    // Only aktver may change, from 12 to 13. The checks below read the file again to see that the
    // server, the key and the unknown entries are still there.
    ASSERT_TRUE(saveVersion(dir.path(), 13));
    IniFile ini;
    ini.load(iniPath(dir.path()));
    EXPECT_EQ(ini.value(kIniSection, "aktver"), "13");
    EXPECT_EQ(ini.value(kIniSection, "baseurl"), "http://mirror.example/k2/");
    EXPECT_TRUE(ini.hasKey(kIniSection, "pubkey"));
    EXPECT_EQ(ini.value(kIniSection, "channel"), "beta");
    EXPECT_EQ(ini.value("Other", "x"), "1");
}

// The file is the trust anchor: what is wrong with it stops the update; nothing falls back to the
// built-in key or server, and the file is left for the user to mend.
TEST(UpdateSettingsTest, DamagedTrustAnchorFailsClosed)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Text the error has to contain, so a case fails if the file is turned down for some
        // different cause.
        const char* reason;
    };
    const Case cases[] = {
        {"binary garbage", std::string("[Autoupdate]\r\npubkey=\x01\x02\x03\r\n"), "damaged"},
        {"a key that is no key", "[Autoupdate]\r\npubkey=not-a-key\r\n", "pubkey"},
        {"a key of the wrong length", "[Autoupdate]\r\npubkey=QUJD\r\n", "pubkey"},
        {"a server that is no web address", "[Autoupdate]\r\nbaseurl=file:///tmp/evil/\r\n", "baseurl"},
        {"a version that is no number", "[Autoupdate]\r\naktver=three\r\n", "aktver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(stateFolder(dir.path()));
        ASSERT_TRUE(files::writeAtomically(iniPath(dir.path()), c.text));
        const auto settings = loadSettings(dir.path());
        ASSERT_FALSE(settings);
        EXPECT_NE(settings.error().find(c.reason), std::string::npos) << settings.error();
        // Compared byte by byte, because a load that fills in defaults, as it does for a missing
        // file, would destroy what the user has to mend.
        EXPECT_EQ(fileText(iniPath(dir.path())), c.text) << "the anchor is not rewritten with defaults";
        // Saving has to refuse as well, or the end of a run would write aktver into the damaged
        // file.
        EXPECT_FALSE(saveVersion(dir.path(), 9));
        EXPECT_EQ(fileText(iniPath(dir.path())), c.text);
    }
}

TEST(UpdateSettingsTest, FileThatCannotBeReadOrWrittenIsAFailureWithTheReason)
{
    // Permission bits do not hold root back, so the checks run without privileges. Findings are
    // collected in a string, and an empty one means that each check held.
    const std::string failure = test::runWithoutPrivileges([]() -> std::string {
        std::string tmpl = (fs::temp_directory_path() / "korvix2-autoupdate-XXXXXX").string();
        const fs::path root = ::mkdtemp(tmpl.data());
        std::string problems;
        fs::create_directories(root / "locked");
        // Without the write bit the folder can be listed and entered but nothing can be created in
        // it, so neither the state folder nor the file can come into being.
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        // error() is evaluated only when there are no settings, and an empty reason counts as a
        // problem too.
        if (const auto s = loadSettings(root / "locked"); s || s.error().empty())
            problems += "a folder without write access gave settings; ";
        if (saveVersion(root / "locked", 4))
            problems += "a version was saved into a folder without write access; ";
        fs::create_directories(root / "unreadable");
        fs::create_directories(stateFolder(root / "unreadable"));
        // Mode 0 denies reading even to the owner, while the folders around the file stay
        // accessible.
        if (!files::writeAtomically(iniPath(root / "unreadable"), "[Autoupdate]\r\naktver=9\r\n", 0))
            problems += "fixture not written; ";
        if (const auto s = loadSettings(root / "unreadable");
            s || s.error().find(std::string(kIniFile)) == std::string::npos)
            problems += "an unreadable file gave settings or a reason without its name; ";
        // If a check did create something in there, remove_all() could delete it only with the
        // write bit restored.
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
    // Root could write to /usr, so this check also needs an ordinary user. Empty text stands for
    // the expected refusal.
    const std::string failure = test::runWithoutPrivileges(
        [] { return folderWritable("/usr") ? std::string("/usr counts as writable") : std::string(); });
    EXPECT_EQ(failure, "");
}

TEST(UpdateFolderTest, PackageInstallationsBelongToThePackageManager)
{
    TempDir dir;
    for (const char* folder : {"own/lib/korvix2", "packaged/lib/korvix2"})
        fs::create_directories(dir / folder);
    ASSERT_TRUE(files::writeAtomically(dir / "packaged/lib/korvix2" / kPackageMarker, "dpkg\n"));
    // The marker beside the programs, not in the top folder, is what counts.
    ASSERT_TRUE(files::writeAtomically(dir / "own" / kPackageMarker, "dpkg\n"));
    struct Case
    {
        fs::path folder;
        Keeper keeper;
    };
    const Case cases[] = {
        {dir / "own", Keeper::Updater},
        {dir / "packaged", Keeper::PackageManager},
        {"/usr", Keeper::PackageManager},
        {"/usr/bin/..", Keeper::PackageManager},
        {"/usr/local", folderWritable("/usr/local") ? Keeper::Updater : Keeper::Nobody},
        {dir / "missing", Keeper::Nobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        EXPECT_EQ(keeperOf(c.folder), c.keeper);
    }
    // /usr is the package manager's also for a user who cannot write it.
    const std::string failure = test::runWithoutPrivileges([] {
        return keeperOf("/usr") == Keeper::PackageManager ? std::string() : std::string("/usr was not the package's");
    });
    EXPECT_EQ(failure, "");
}

TEST(UpdateRunTest, PackageInstallationIsLeftAsItWas)
{
    Installation inst;
    ASSERT_TRUE(files::writeAtomically(inst.program / "lib/korvix2" / kPackageMarker, "dpkg\n"));
    ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/tool.txt", "old"));
    inst.versions("4\n", {{4, "upd:share/korvix2/tool.txt\ndel:bin/Korvix2\n"}});
    inst.publish("share/korvix2/tool.txt", "new");
    const auto tree = [&inst] {
        std::set<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(inst.program))
            paths.insert(entry.path());
        return paths;
    };
    const auto before = tree();

    const auto outcome = inst.run();
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.version, 3);
    EXPECT_NE(outcome.failure.find("package manager"), std::string::npos) << outcome.failure;
    EXPECT_EQ(inst.server.paths(), Lines{}) << "the update server was asked";
    EXPECT_EQ(inst.log, Lines{});
    EXPECT_EQ(fileText(inst.program / "share/korvix2/tool.txt"), "old");
    // Neither updateLOG.txt nor autoupdate.ini: nothing the package does not own.
    EXPECT_EQ(tree(), before);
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
    // From 3 to 5 the lists 4 and 5 are fetched. With 7 installed and 5 on the server nothing is
    // fetched, yet 5 is saved: the server's number is stored even when it is lower. Both lists are
    // served in each case, so a run that goes too far shows up in fetched.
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
    inst.versions("4\n", {{4, "upd:share/korvix2/readme.txt\r\n"}});
    inst.publish("share/korvix2/readme.txt", "new readme");
    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;

    // The list holds one job but the entry says 2, as the count takes in the empty piece after the
    // closing line break.
    const Lines expected = {
        "Diese Version: 3",
        "Verbinde mit Updateserver..",
        "Aktuelle Version: 4",
        "Lade Update-Befehle ver4.txt",
        "Starte Update - Updatejobs: 2",
        "Update Datei: share/korvix2/readme.txt",
        "Downloade: " + inst.server.baseUrl() + "dl/share/korvix2/readme.txt",
        "Update Version 4 beendet",
        "Update komplett",
    };
    EXPECT_EQ(inst.log, expected);
    EXPECT_EQ(inst.pauses, std::vector<std::chrono::milliseconds>{1000ms});
    EXPECT_EQ(fileText(inst.program / "share/korvix2/readme.txt"), "new readme");

    const std::string stored = fileText(stateFolder(inst.program) / kLogFile);
    // A stored line is a time stamp of two-digit pairs, a space, the entry and CRLF. The entry
    // itself may hold no line break, and group 2 picks it out.
    const std::regex line(R"((\d\d\.\d\d \d\d:\d\d:\d\d) ([^\r\n]*)\r\n)");
    Lines entries;
    // End of the previous match. The iterator silently skips text that does not match, so each
    // match has to begin exactly here, and the end has to reach the file size.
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
    // For a job list the signature is asked for after the text, for a download before the file.
    EXPECT_EQ(inst.server.paths(), (Lines{"/akt.txt", "/ver4.txt", "/ver4.txt.sig", "/dl/share/korvix2/readme.txt.sig",
                                          "/dl/share/korvix2/readme.txt"}));

    // Looked for raw and as base64, since a log entry might show the key in either form.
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
    // The number has to fill the first line completely: "5\n" is accepted elsewhere, but a CR, a
    // space, a sign or a letter beside it is refused, as is an empty first line. 99999999999 does
    // not fit a 32-bit int.
    for (const std::string newest : {"5\r\n", " 5\n", "\n5\n", "v5\n", "-5\n", "99999999999\n"}) {
        SCOPED_TRACE(testing::PrintToString(newest));
        Installation inst;
        inst.versions(newest, {{4, ""}, {5, ""}});
        const auto outcome = inst.run();
        EXPECT_FALSE(outcome.completed);
        // The server did answer, so this is a failure with a reason, unlike the unreachable
        // version file, which leaves failure empty.
        EXPECT_TRUE(outcome.reachedServer);
        EXPECT_NE(outcome.failure, "");
        EXPECT_EQ(outcome.version, 3);
        EXPECT_EQ(inst.jobListsFetched(), Lines{});
        EXPECT_FALSE(fs::exists(iniPath(inst.program))) << "the version must not be written";
        EXPECT_FALSE(contains(inst.log, "Update komplett"));
    }
}

TEST(UpdateRunTest, UnreachableVersionFileKeepsTheVersionAndIsNoFailure)
{
    struct Case
    {
        const char* what;
        // nullopt leaves /akt.txt unserved, while "" serves an empty body; both are expected to
        // count as not reached.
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
            // The port stays 0, so bind() picks a free one.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            // Reads back which port was picked; the socket is closed afterwards so that nothing
            // listens there.
            ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
            ::close(probe);
            // sin_port is in network byte order and has to be converted before it is printed.
            inst.settings.baseUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
        }
        const auto outcome = inst.run();
        EXPECT_FALSE(outcome.completed);
        EXPECT_FALSE(outcome.reachedServer);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.version, 3);
        EXPECT_EQ(inst.log.back(), "Fehler: Kann " + inst.settings.baseUrl + "akt.txt nicht erreichen");
        // The file did not exist before, so the run wrote it. A malformed version number, in
        // contrast, leaves no file behind.
        EXPECT_EQ(iniVersion(inst.program), 3) << "the version is written back unchanged";
        EXPECT_EQ(inst.jobListsFetched(), Lines{});
    }
}

TEST(UpdateRunTest, MissingJobListStopsAfterTheVersionsBeforeIt)
{
    Installation inst;
    // The server announces 5 but has a list for 4 only, so the run succeeds with version 4 and
    // fails on the next one.
    inst.versions("5\n", {{4, "del:share/korvix2/old.txt\n"}});
    ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/old.txt", "x"));
    const auto outcome = inst.run();
    EXPECT_FALSE(outcome.completed);
    EXPECT_NE(outcome.failure.find("ver5.txt"), std::string::npos) << outcome.failure;
    EXPECT_FALSE(fs::exists(inst.program / "share/korvix2/old.txt")) << "version 4 was carried out";
    // Nothing is saved although version 4 was carried out, so the next run begins with ver4.txt
    // again. That works for its del job, because deleting a file that is already gone is no
    // failure.
    EXPECT_FALSE(fs::exists(iniPath(inst.program)));
    EXPECT_FALSE(contains(inst.log, "Update Version 5 beendet"));
}

TEST(UpdateRunTest, AtMostFiftyVersionsInOneRun)
{
    Installation inst;
    // Starting at 0, the limit of 50 falls exactly on version 50.
    inst.settings.currentVersion = 0;
    std::map<int, std::string> lists;
    // Lists exist up to 60, so it is the limit that ends the run at 50 and not a missing
    // ver51.txt.
    for (int version = 1; version <= 60; ++version)
        lists[version] = "say:hello\n";
    // The largest 32-bit int: counting has to cope with it without overflowing or running on
    // towards it.
    inst.versions("2147483647\n", lists);
    const auto outcome = inst.run();
    EXPECT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_EQ(outcome.version, 50);
    EXPECT_EQ(iniVersion(inst.program), 50) << "the next run goes on from here";
    ASSERT_EQ(inst.jobListsFetched().size(), 50u);
    EXPECT_EQ(inst.jobListsFetched().back(), "/ver50.txt");
}

TEST(UpdateJobTest, DownloadsLandInTheirFolderAndKeepTheInstalledMode)
{
    Installation inst;
    fs::create_directories(inst.program / "share/korvix2/maps");
    // Mode 0755 is set on the old file so that the check below can see it carried over to the
    // replacement.
    ASSERT_TRUE(files::writeAtomically(inst.program / "bin/Korvix2", "old program", 0755));
    // Spaces before the job, a tab after it and the text behind the second colon are dropped, and
    // backslashes become slashes: "upd:bin\Korvix2" writes bin/Korvix2.
    inst.versions(
        "4\n",
        {{4, "  upd:share/korvix2/maps/a.bsp:ignored\t\r\nupd:bin\\Korvix2\r\nupd:lib/korvix2/libpalisk.so\r\n"}});
    inst.publish("share/korvix2/maps/a.bsp", "map bytes");
    inst.publish("bin/Korvix2", "new program");
    // The literal is broken after \x7f because the E would otherwise be read as a further hex
    // digit.
    inst.publish("lib/korvix2/libpalisk.so", std::string("\x7f"
                                                         "ELF library",
                                                         11));
    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_EQ(fileText(inst.program / "share/korvix2/maps/a.bsp"), "map bytes");
    EXPECT_EQ(fileText(inst.program / "bin/Korvix2"), "new program");
    // Gives 0 when the file is missing, which matches none of the expected modes, and never reads
    // an unfilled stat.
    const auto mode = [&](const char* path) {
        struct stat info
        { };
        return ::stat((inst.program / path).c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode("bin/Korvix2"), 0755u) << "the main program must stay executable";
    EXPECT_EQ(mode("lib/korvix2/libpalisk.so"), 0755u) << "a new program file is executable";
    EXPECT_EQ(mode("share/korvix2/maps/a.bsp"), 0644u);
    // The complete tree is compared, so a temporary file left over from a download would fail the
    // test.
    EXPECT_EQ(tree(inst.program),
              (std::set<std::string>{"bin", "bin/Korvix2", "lib", "lib/korvix2", "lib/korvix2/autoupdate.ini",
                                     "lib/korvix2/libpalisk.so", "share", "share/applications", "share/korvix2",
                                     "share/korvix2/maps", "share/korvix2/maps/a.bsp"}));
}

// A file released with a later version of the same run is the newest there is; one released with an
// earlier version would take the installation back.
TEST(UpdateJobTest, FileSignedForALaterVersionOfTheRunIsTaken)
{
    Installation inst;
    inst.versions("5\n", {{4, "upd:bin/Korvix2\n"}, {5, "upd:bin/Korvix2\n"}});
    // Signed for 5 while ver4.txt already asks for it. That lies between the list's version 4 and
    // the newest version 5, so it is accepted.
    inst.publish("bin/Korvix2", "release 5", 5);
    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_EQ(fileText(inst.program / "bin/Korvix2"), "release 5");
    EXPECT_EQ(iniVersion(inst.program), 5);
}

// Everything that must not reach the installation: each stops the run with the files and aktver as
// they were, and no later job runs.
TEST(UpdateJobTest, RefusedReleaseStopsAndLeavesTheInstallationAsItWas)
{
    struct Case
    {
        const char* what;
        // First line of the list. The loop appends a del of keep.txt, whose survival shows that
        // nothing ran after the refused job.
        std::string job;
        // Called after versions() and before run(), so it can replace the job list or its
        // signature as well as add downloads.
        std::function<void(Installation&)> publish;
        // Installed version; the list under test is the one after it, 4 by default. Only the
        // replay case sets this and newest.
        int installed = 3;
        const char* newest = "4\n";
    };
    // A genuine pair of its own, so the signatures made with it are well formed and fail only
    // because the key is a different one.
    const auto otherKey = generateKeyPair().value();
    // Makes a signature without serving anything, which lets a case combine a file with a
    // signature that does not belong to it.
    const auto signedFile = [](const KeyPair& key, int version, const std::string& path, const std::string& bytes) {
        return signFile(key.secretKey, version, path, Sha256::of(bytes)).value();
    };
    // A second server on a different port. It holds a file under the same path, so a followed
    // redirect would find something.
    LoopbackHttpServer elsewhere;
    elsewhere.put("/dl/bin/Korvix2", "from elsewhere");
    const Case cases[] =
        {
            {"file missing on the server", "upd:bin/Korvix2",
             [&](Installation& i) {
        // The signature is valid, so the run gets past it and fails on the missing file.
        i.server.put("/dl/bin/Korvix2.sig", signedFile(i.keys, 4, "bin/Korvix2", "new"));
             }},
            {"signature missing", "upd:bin/Korvix2", [](Installation& i) { i.server.put("/dl/bin/Korvix2", "new"); }},
            {"signed by another key", "upd:bin/Korvix2",
             [&](Installation& i) {
        i.server.put("/dl/bin/Korvix2", "new");
        i.server.put("/dl/bin/Korvix2.sig", signedFile(otherKey, 4, "bin/Korvix2", "new"));
             }},
               {"file changed after signing", "upd:bin/Korvix2",
                [](Installation& i) {
        i.publish("bin/Korvix2", "new");
        // Replaces the body only; the signature served still covers the hash of "new".
        i.server.put("/dl/bin/Korvix2", "new, changed");
                }},
        {"file signed for another path", "upd:bin/Korvix2",
         [&](Installation& i) {
        i.server.put("/dl/bin/Korvix2", "data");
        // Key, version and bytes are right and only the path differs, so one genuine file cannot
        // take the place of another.
        i.server.put("/dl/bin/Korvix2.sig", signedFile(i.keys, 4, "share/korvix2/weapons.txt", "data"));
         }},
        {"old release signed for an earlier version", "upd:bin/Korvix2",
         [&](Installation& i) {
        i.server.put("/dl/bin/Korvix2", "release 2");
        // A genuine signature for version 2, below the list's version 4. Accepting it would put an
        // older release back.
        i.server.put("/dl/bin/Korvix2.sig", signedFile(i.keys, 2, "bin/Korvix2", "release 2"));
         }},
        {"file signed for a version beyond the newest", "upd:bin/Korvix2",
         [&](Installation& i) {
        i.server.put("/dl/bin/Korvix2", "new");
        // Version 9 is above the newest announced version, 4, so it belongs to no release of this
        // run.
        i.server.put("/dl/bin/Korvix2.sig", signedFile(i.keys, 9, "bin/Korvix2", "new"));
         }},
        {"bare signature without the version", "upd:bin/Korvix2",
         [](Installation& i) {
        i.server.put("/dl/bin/Korvix2", "new");
        // sign() gets the bytes alone, so neither path nor version is covered.
        i.server.put("/dl/bin/Korvix2.sig", sign(i.keys.secretKey, "new").value());
         }},
        {"signature that is no base64", "upd:bin/Korvix2",
         [](Installation& i) {
        i.server.put("/dl/bin/Korvix2", "new");
        i.server.put("/dl/bin/Korvix2.sig", "4 not a signature");
         }},
        {"oversized download", "upd:bin/Korvix2",
         [](Installation& i) {
        i.publish("bin/Korvix2", "new");
        // Announces one byte more than allowed but carries just three, so the length in the header
        // is what causes the refusal.
        i.server.putReply("/dl/bin/Korvix2", LoopbackHttpServer::announcing(kMaxFileBytes + 1, "new"));
         }},
        {"trickling download", "upd:bin/Korvix2",
         [](Installation& i) {
        i.publish("bin/Korvix2", std::string(400, 'x'));
        i.server.putReply("/dl/bin/Korvix2", LoopbackHttpServer::withoutLength(std::string(400, 'x'), 20ms));
        // The client now demands 100 bytes per 300 ms window, and the slowed reply stays below
        // that. The small values keep the case short.
        i.pace.window = 300ms;
        i.pace.minimumBytes = 100;
         }},
        {"redirect to another port", "upd:bin/Korvix2",
         [&](Installation& i) {
        // The signature on the update server fits the bytes the other server would deliver, so the
        // redirect itself has to be what is refused.
        i.publish("bin/Korvix2", "from elsewhere");
        i.server.putReply("/dl/bin/Korvix2", LoopbackHttpServer::redirectTo(elsewhere.baseUrl() + "dl/bin/Korvix2"));
         }},
        {"folder missing", "upd:share/korvix2/newmaps/a.bsp",
         [](Installation& i) { i.publish("share/korvix2/newmaps/a.bsp", "map"); }},
        {"bare upd", "upd", [](Installation&) {}}, {"upd with an empty name", "upd::x", [](Installation&) {}},
        {"job list edited after signing", "del:share/korvix2/keep.txt",
         [](Installation& i) { i.server.put("/ver4.txt", "del:bin/Korvix2\r\ndel:share/korvix2/keep.txt\r\n"); }},
        {"job list unsigned", "del:share/korvix2/keep.txt", [](Installation& i) { i.server.put("/ver4.txt.sig", ""); }},
        {"job list signed by another key", "del:share/korvix2/keep.txt",
         [&](Installation& i) {
        i.server.put("/ver4.txt.sig",
                     signJobList(otherKey.secretKey, 4, "del:bin/Korvix2\r\ndel:share/korvix2/keep.txt\r\n").value());
         }},
        {"job list of version 4 replayed as version 5", "del:bin/Korvix2",
         [](Installation& i) {
        const std::string old = "del:bin/Korvix2\r\ndel:share/korvix2/keep.txt\r\n";
        i.server.put("/ver5.txt", old);
        // Text and key are right; only the signed version, 4, disagrees with the 5 in the file
        // name.
        i.server.put("/ver5.txt.sig", signJobList(i.keys.secretKey, 4, old).value());
         },
         4, "5\n"},
        {"oversized job list", "del:share/korvix2/keep.txt",
         [](Installation& i) {
        // The filler alone reaches the limit and the job behind it goes beyond. The list is signed
        // correctly below, so its size is the only reason to refuse it.
        const std::string huge = std::string(kMaxListBytes, '#') + "\ndel:bin/Korvix2\n";
        i.server.put("/ver4.txt", huge);
        i.server.put("/ver4.txt.sig", signJobList(i.keys.secretKey, 4, huge).value());
         }},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst;
        inst.settings.currentVersion = c.installed;
        ASSERT_TRUE(files::writeAtomically(inst.program / "bin/Korvix2", "old program", 0755));
        ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/keep.txt", "x"));
        // With 3 installed this becomes ver4.txt, and ver5.txt in the replay case, where publish()
        // then overwrites it.
        inst.versions(c.newest, {{c.installed + 1, c.job + "\r\ndel:share/korvix2/keep.txt\r\n"}});
        c.publish(inst);
        // Taken after the fixture is complete, so a difference can come only from the run.
        const auto before = tree(inst.program);

        const auto outcome = inst.run();
        EXPECT_FALSE(outcome.completed);
        EXPECT_TRUE(outcome.reachedServer);
        EXPECT_NE(outcome.failure, "");
        EXPECT_EQ(outcome.version, c.installed);
        EXPECT_FALSE(fs::exists(iniPath(inst.program))) << "aktver must not be written";
        EXPECT_EQ(fileText(inst.program / "bin/Korvix2"), "old program");
        EXPECT_EQ(tree(inst.program), before) << "a temporary file was left, or a later job ran";
        EXPECT_FALSE(contains(inst.log, "Update komplett"));
    }
    // Checked once after the loop: the other server may not have received a single request in any
    // case.
    EXPECT_EQ(elsewhere.paths(), Lines{}) << "the redirect left the update server";
}

// Jobs act only on Korvix2's own files and programs, signed or not: a refused job stops the run.
TEST(UpdateJobTest, JobsOutsideKorvix2sOwnFilesAreRefused)
{
    // VICTIM: the absolute path of a file beside the installation.
    const Lines jobs = {"upd:../outside.txt",
                        "upd:/etc/passwd",
                        "upd:share/korvix2/../../outside.txt",
                        "upd:..\\outside.txt",
                        "upd:\\etc\\passwd",
                        "upd:..",
                        "upd:lib/korvix2/autoupdate.ini",
                        "upd:lib/korvix2/updateLOG.txt",
                        "upd:share/Korvix2/servers.cfg",
                        "upd:bin/sh",
                        "upd:share/applications/evil.desktop",
                        "upd:share/icons/hicolor/48x48/apps/other.png",
                        "upd:share/korvix2/./x",
                        "upd:share/korvix2//x",
                        "del:../victim.txt",
                        "del:VICTIM",
                        "del:..\\victim.txt",
                        "del:share/korvix2/../../victim.txt",
                        "del:share/keyrings/login.keyring",
                        "del:lib/korvix2/autoupdate.ini",
                        "del:lib/korvix2/updateLOG.txt",
                        "del:C:/x",
                        "end:hlds.exe",
                        "end:bash",
                        "end:/usr/bin/Korvix2",
                        "end:bin/Korvix2"};
    // Copied and not referenced, because the VICTIM placeholder is replaced below.
    for (std::string job : jobs) {
        SCOPED_TRACE(job);
        ScriptedProcesses processes;
        // A process is always on offer, so an end job that slipped through would leave 4242 in
        // terminated.
        processes.running = {4242};
        Installation inst(&processes);
        const fs::path victim = inst.dir / "victim.txt";
        ASSERT_TRUE(files::writeAtomically(victim, "keep me"));
        fs::create_directories(inst.program / "share/keyrings");
        // The file has to exist, or the del job naming it would change nothing even if it were
        // carried out.
        ASSERT_TRUE(files::writeAtomically(inst.program / "share/keyrings/login.keyring", "secret"));
        ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/keep.txt", "x"));
        ASSERT_TRUE(files::writeAtomically(iniPath(inst.program), "[Autoupdate]\r\naktver=3\r\n"));
        // 6 is the length of "VICTIM"; the job then names the absolute path of the file in this
        // case's own folder.
        if (const auto at = job.find("VICTIM"); at != std::string::npos)
            job.replace(at, 6, victim.string());
        // The second line is a permitted job. If the run went on after the refusal, keep.txt would
        // be missing from the tree.
        inst.versions("4\n", {{4, job + "\ndel:share/korvix2/keep.txt\n"}});
        const auto before = tree(inst.program);
        // Correctly signed downloads stand ready under these names, so an upd job for one of them
        // is stopped by its path and not by a missing file.
        for (const auto& name : {"../outside.txt", "etc/passwd", "/etc/passwd", "outside.txt", "..\\outside.txt",
                                 "lib/korvix2/autoupdate.ini", "bin/sh", "share/Korvix2/servers.cfg"})
            inst.publish(name, "intruder");

        const auto outcome = inst.run();
        EXPECT_FALSE(outcome.completed);
        EXPECT_TRUE(containsPart(inst.log, "Abgelehnt: "));
        EXPECT_EQ(fileText(victim), "keep me");
        EXPECT_EQ(tree(inst.program), before);
        EXPECT_EQ(fileText(iniPath(inst.program)), "[Autoupdate]\r\naktver=3\r\n");
        EXPECT_FALSE(fs::exists(inst.dir / "outside.txt"));
        // The refusal has to come before the file is requested, not after it has been fetched.
        EXPECT_FALSE(inst.downloaded());
        EXPECT_EQ(processes.terminated, std::vector<int>{});
    }
}

TEST(UpdateJobTest, ArgumentEndsAtTheSecondColon)
{
    Installation inst;
    ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/old.txt", "x"));
    // The argument is the text between the first and the second colon, so /etc/passwd never
    // becomes part of the path.
    inst.versions("4\n", {{4, "del:share/korvix2/old.txt:/etc/passwd\n"}});
    const auto outcome = inst.run();
    EXPECT_TRUE(outcome.completed) << outcome.failure;
    EXPECT_TRUE(contains(inst.log, "Lösche Datei: share/korvix2/old.txt"));
    EXPECT_FALSE(fs::exists(inst.program / "share/korvix2/old.txt"));
}

TEST(UpdateJobTest, DeleteRemovesFilesOnlyAndBareJobsDoNothing)
{
    ScriptedProcesses processes;
    Installation inst(&processes);
    fs::create_directories(inst.program / "share/korvix2/maps");
    ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/old.txt", "x"));
    ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/maps/old.bsp", "x"));
    ASSERT_TRUE(files::writeAtomically(inst.program / "share/applications/korvix2.desktop", "x"));
    // Bare "del" and "end" do nothing, and "DEL" and "updx" are no job kinds, so kinds match
    // exactly and in lower case. A missing file (gone.txt) and a folder (maps) are passed over
    // without stopping the run.
    inst.versions("4\n", {{4, "del\r\nend\r\ndel:share/korvix2/old.txt\r\ndel:share/korvix2/maps/old.bsp\r\n"
                              "del:share/korvix2/gone.txt\r\ndel:share/korvix2/maps\r\n"
                              "del:share/applications/korvix2.desktop\r\nDEL:keep\r\nupdx:old.txt\r\n"}});
    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    // maps stays although a del job named it and its only file was deleted.
    EXPECT_EQ(tree(inst.program),
              (std::set<std::string>{"bin", "lib", "lib/korvix2", "lib/korvix2/autoupdate.ini", "share",
                                     "share/applications", "share/korvix2", "share/korvix2/maps"}));
    EXPECT_EQ(processes.asked, std::vector<fs::path>{}) << "a bare end looks for no process";
    // The single pause before version 4; deleting adds none.
    EXPECT_EQ(inst.pauses.size(), 1u);

    // The log file holds Windows-1252, the caller gets UTF-8.
    EXPECT_TRUE(contains(inst.log, "Lösche Datei: share/korvix2/old.txt"));
    // In the file the ö is the single byte F6, in the caller's entry the two bytes C3 B6.
    EXPECT_NE(fileText(stateFolder(inst.program) / kLogFile).find("L\xF6sche Datei: share/korvix2/old.txt\r\n"),
              std::string::npos);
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
    // Two end jobs meet the same two processes, hence four attempts. When the first signal fails,
    // 102 is not tried any more and the second job does not run.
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
        inst.versions("4\n", {{4, "end:Korvix2.exe\nend:korvix2-cli\n"}});
        const auto outcome = inst.run();
        EXPECT_EQ(outcome.completed, c.completed) << outcome.failure;
        EXPECT_TRUE(contains(inst.log, "Kille Programm: Korvix2.exe"));
        ASSERT_FALSE(processes.asked.empty());
        // The .exe ending is dropped and the name is looked up in the installation's own bin
        // folder.
        EXPECT_EQ(processes.asked.front(), inst.program / "bin/Korvix2")
            << "the Windows name is the installation's program";
        if (c.completed) {
            EXPECT_EQ(processes.asked.back(), inst.program / "bin/korvix2-cli");
            // Two jobs times two processes make four waits. The pause before the version is 1000
            // ms and so does not count here.
            EXPECT_EQ(std::count(inst.pauses.begin(), inst.pauses.end(), 5000ms), 4);
        }
        EXPECT_EQ(processes.terminated, c.terminated);
        const auto late = std::count_if(inst.log.begin(), inst.log.end(), [](const std::string& e) {
            return e.find("nicht rechtzeitig beendet") != std::string::npos;
        });
        // A process that outlives its time gives one entry for each attempt, four in all, and does
        // not stop the run.
        EXPECT_EQ(late, c.endsInTime ? 0 : 4);
    }
}

// Without a key of its own, the installation trusts the project's key and nothing else.
TEST(UpdateJobTest, BuiltInKeyRefusesAReleaseSignedByAnyOtherKey)
{
    Installation inst;
    // With no key in the settings, trustedKey() falls back to the built-in one. The job list is
    // still signed with the installation's pair, which therefore no longer fits.
    inst.settings.publicKey.clear();
    ASSERT_TRUE(files::writeAtomically(inst.program / "share/korvix2/keep.txt", "x"));
    inst.versions("4\n", {{4, "del:share/korvix2/keep.txt\n"}});
    const auto outcome = inst.run();
    EXPECT_FALSE(outcome.completed);
    EXPECT_NE(outcome.failure.find("Signature check failed"), std::string::npos) << outcome.failure;
    EXPECT_EQ(fileText(inst.program / "share/korvix2/keep.txt"), "x");
    EXPECT_FALSE(fs::exists(iniPath(inst.program)));
}

TEST(ReleaseRulesTest, OwnFilesAreTargetsAndTheUpdatersStateIsNot)
{
    struct Case
    {
        std::string argument;
        std::optional<std::string> target;
    };
    const Case cases[] = {
        {"bin/Korvix2", "bin/Korvix2"},
        {"bin\\Korvix2autoupdate", "bin/Korvix2autoupdate"},
        {"bin/korvix2-cli", "bin/korvix2-cli"},
        {"lib/korvix2/libpalisk.so", "lib/korvix2/libpalisk.so"},
        {"lib/korvix2/sub/autoupdate.ini", "lib/korvix2/sub/autoupdate.ini"},
        {"share/korvix2/flags/de.png", "share/korvix2/flags/de.png"},
        {"share/applications/korvix2.desktop", "share/applications/korvix2.desktop"},
        {"share/icons/hicolor/256x256/apps/korvix2.png", "share/icons/hicolor/256x256/apps/korvix2.png"},
        {"share/man/man1/korvix2-cli.1.gz", "share/man/man1/korvix2-cli.1.gz"},
        {"share/man/man1/Korvix2autoupdate.1.gz", "share/man/man1/Korvix2autoupdate.1.gz"},
        {"share/bash-completion/completions/korvix2-cli", "share/bash-completion/completions/korvix2-cli"},
        {"share/metainfo/net.korvix2.korvix2.metainfo.xml", "share/metainfo/net.korvix2.korvix2.metainfo.xml"},
        {"share/man/man1/ls.1.gz", std::nullopt},
        {"share/man/man1/Korvix2.1", std::nullopt},
        {"share/man/man8/Korvix2.1.gz", std::nullopt},
        {"share/bash-completion/completions/git", std::nullopt},
        {"share/metainfo/other.metainfo.xml", std::nullopt},
        {"lib/korvix2/autoupdate.ini", std::nullopt},
        {"lib/korvix2/updateLOG.txt", std::nullopt},
        {"lib/korvix2/installed-by-package", std::nullopt},
        {"lib/korvix2", std::nullopt},
        {"share/korvix2/", std::nullopt},
        {"bin/Korvix2/x", std::nullopt},
        {"bin/ls", std::nullopt},
        {"Korvix2", std::nullopt},
        {"share/icons/hicolor/apps/korvix2.png", std::nullopt},
        {"share/korvix2/a\tb", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto target = jobTarget(c.argument);
        EXPECT_EQ(target.ok(), c.target.has_value()) << target.error();
        if (target && c.target) {
            EXPECT_EQ(*target, *c.target);
        }
    }
    EXPECT_EQ(endTarget("Korvix2.exe").value_or(""), "Korvix2");
    EXPECT_EQ(endTarget("Korvix2autoupdate").value_or(""), "Korvix2autoupdate");
    EXPECT_FALSE(endTarget("korvix2-cli.exe"));
    EXPECT_FALSE(endTarget("sleep"));
}

// Copies of /bin/sleep started under the main program's name.
class NamedSleepers
{
public:
    // Copies /bin/sleep to folder/name and starts it count times. With ignoreTerm the copies do
    // not react to SIGTERM. A copy that cannot be started is left out of pids, and started()
    // reports false if there are none.
    NamedSleepers(const fs::path& folder, const std::string& name, int count, bool ignoreTerm = false)
        : m_executable(folder / name)
    {
        fs::create_directories(folder);
        // A real copy is needed: /proc/<pid>/exe names the file behind a symbolic link, which
        // would be /bin/sleep. copy_file() throws if the target exists, so two objects cannot
        // share both folder and name.
        fs::copy_file("/bin/sleep", m_executable);
        fs::permissions(m_executable, fs::perms::owner_all);
        // exec replaces the shell under the same pid, so the pid from posix_spawn is the sleeper's
        // own. A signal ignored through trap '' stays ignored across exec, which is what makes the
        // stubborn variant work.
        const std::string script = std::string(ignoreTerm ? "trap '' TERM; " : "") + "exec \"$0\" 600";
        for (int i = 0; i < count; ++i) {
            // The argument after the script becomes $0 in sh -c, so the path reaches the shell
            // without being quoted into the script text.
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
            // 0 means that the child is still running. A finished child is reaped by this very
            // call, and one already reaped gives -1; neither is signalled.
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    // Until every copy runs the program itself, not the shell that starts it.
    bool started() const
    {
        // One deadline for all copies together, so the wait is about 10 seconds at most however
        // many there are.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (int pid : pids) {
            std::error_code ec;
            // Until exec has happened, the link leads to the shell. If it cannot be read, the path
            // is empty and does not match either, so the loop runs on to the deadline.
            while (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() !=
                   m_executable.filename()) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(5ms);
            }
        }
        return !pids.empty();
    }
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so
    // this turns true only after the process has been reaped.
    static bool gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

    std::vector<int> pids;

private:
    fs::path m_executable;
};

TEST(ProcessEndTest, EndJobEndsTheInstallationsProgramsOnly)
{
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep to run under another name";
    // Real process control from here on, so the end job sends signals to the children started
    // below.
    LinuxProcessControl control;
    Installation inst(&control);
    // Declared after inst, so the children are ended before the installation folder is removed.
    NamedSleepers own(inst.program / "bin", "Korvix2", 2);
    // The same program of another installation, and a look-alike name in this one's folder.
    NamedSleepers other(inst.dir / "other/bin", "Korvix2", 1);
    NamedSleepers lookAlike(inst.program / "bin", "Korvix2x", 1);
    // Without this wait the scan could meet copies that are still the shell, and would not find
    // them under the program's path.
    ASSERT_TRUE(own.started() && other.started() && lookAlike.started());
    inst.versions("4\n", {{4, "end:Korvix2.exe\r\n"}});

    const auto outcome = inst.run();
    ASSERT_TRUE(outcome.completed) << outcome.failure;
    for (int pid : own.pids)
        EXPECT_TRUE(NamedSleepers::gone(pid)) << pid << " still there (or a zombie nobody reaped)";
    EXPECT_FALSE(NamedSleepers::gone(other.pids[0])) << "a program of another folder was ended";
    EXPECT_FALSE(NamedSleepers::gone(lookAlike.pids[0]));
    EXPECT_EQ(std::count(inst.pauses.begin(), inst.pauses.end(), 5000ms), 2) << "one pause per ended process";
}

TEST(ProcessEndTest, ScanMatchesTheWholePathOnly)
{
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep to run under another name";
    TempDir bin;
    NamedSleepers sleepers(bin / "bin", "Korvix2", 1);
    ASSERT_TRUE(sleepers.started());
    LinuxProcessControl control;
    // Collects the pids and checks on the way that each handle holds an open descriptor, which
    // terminate() depends on.
    const auto pidsOf = [&control](const fs::path& executable) {
        std::vector<int> pids;
        for (const auto& process : control.findByExecutable(executable)) {
            EXPECT_GE(process.fd(), 0);
            pids.push_back(process.pid());
        }
        return pids;
    };
    EXPECT_EQ(pidsOf(bin / "bin" / "Korvix2"), sleepers.pids);
    EXPECT_EQ(pidsOf(bin / "bin" / ".." / "bin" / "Korvix2"), sleepers.pids) << "the same file by another spelling";
    // A shorter name that is only the beginning of the real one must not match.
    EXPECT_EQ(pidsOf(bin / "bin" / "Korvix"), std::vector<int>{});
    EXPECT_EQ(pidsOf("Korvix2"), std::vector<int>{}) << "a bare name is no installation's program";
    // This test process runs from that very path, so a plain comparison of paths would find it;
    // the scan has to leave out its own process.
    EXPECT_EQ(pidsOf(fs::read_symlink("/proc/self/exe")), std::vector<int>{}) << "the updater never ends itself";
}

// The handle holds the process it was taken for: once that one is gone, its number may belong to
// another process, which must not be signalled.
TEST(ProcessEndTest, HandleOfAProcessThatIsGoneSignalsNoOneElse)
{
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep to run under another name";
    TempDir bin;
    NamedSleepers first(bin / "bin", "Korvix2", 1);
    NamedSleepers bystander(bin / "other", "Korvix2", 1);
    ASSERT_TRUE(first.started() && bystander.started());
    LinuxProcessControl control;
    // Taken while the process is alive, so the descriptor belongs to it and goes on referring to
    // it after it has been reaped.
    auto found = control.findByExecutable(bin / "bin" / "Korvix2");
    ASSERT_EQ(found.size(), 1u);
    ::kill(first.pids[0], SIGKILL);
    ::waitpid(first.pids[0], nullptr, 0);
    // As if the number had been given to the bystander since.
    const ProcessHandle reused(bystander.pids[0], ::dup(found.front().fd()));
    // Starts as false, so the true expected below has to come from terminate().
    bool ended = false;
    // A process that is already gone counts as success and as ended, though no signal was needed.
    EXPECT_TRUE(control.terminate(reused, 200ms, ended));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(NamedSleepers::gone(bystander.pids[0])) << "the process now holding the number was signalled";
}

TEST(ProcessEndTest, ProcessIgnoringTheSignalIsReportedAsNotEnded)
{
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep to run under another name";
    TempDir bin;
    // The last argument makes the copy ignore SIGTERM, so it outlasts the wait and is killed by
    // the destructor.
    NamedSleepers stubborn(bin / "bin", "stubborn", 1, true);
    ASSERT_TRUE(stubborn.started());
    LinuxProcessControl control;
    auto found = control.findByExecutable(bin / "bin" / "stubborn");
    ASSERT_EQ(found.size(), 1u);
    // Starts as true, so that the false expected below has to be written by terminate().
    bool ended = true;
    const auto t0 = std::chrono::steady_clock::now();
    // Success means only that the signal was sent; whether the process ended is told by ended
    // alone. The end job relies on this difference to log a late process and go on.
    EXPECT_TRUE(control.terminate(found.front(), 200ms, ended));
    EXPECT_FALSE(ended);
    // The full 200 ms has to pass before the process is reported as not ended.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
    EXPECT_FALSE(NamedSleepers::gone(stubborn.pids[0]));

    // A handle without a pidfd is never turned into a signal by number.
    EXPECT_FALSE(control.terminate(ProcessHandle(stubborn.pids[0], -1), 10ms, ended));
}

TEST(HttpClientTest, ServerThatNeverAnswersTimesOut)
{
    LoopbackHttpServer server("/akt.txt");
    // A short read timeout: what is tested is that silence ends the transfer, not how fast.
    QtHttpClient::Pace pace;
    pace.readTimeout = 300ms;
    QtHttpClient http(pace);
    const auto body = http.get(server.baseUrl() + "akt.txt");
    EXPECT_FALSE(body);
    // The error names the requested file, so a log entry built from it tells which transfer
    // failed.
    EXPECT_NE(body.error().find("akt.txt"), std::string::npos) << body.error();
}

TEST(HttpClientTest, BodiesAreBoundedAndRedirectsStayWithTheOrigin)
{
    LoopbackHttpServer server;
    LoopbackHttpServer elsewhere;
    // Five times the limit of 1000 bytes used in the loop below.
    const std::string big(5000, 'b');
    elsewhere.put("/file", "elsewhere");
    server.put("/file", "here");
    // Exactly the limit, which is still allowed.
    server.put("/exact", std::string(1000, 'e'));
    // Refused on its header, before a byte is handed on.
    server.putReply("/announced", LoopbackHttpServer::announcing(5000, std::string(600, 'a')));
    // No length is announced, so the limit can be enforced only by counting the bytes as they
    // arrive.
    server.putReply("/counted", LoopbackHttpServer::withoutLength(big));
    server.putReply("/moved", LoopbackHttpServer::redirectTo(server.baseUrl() + "file"));
    // Another port on the same host is already a different origin, so this redirect is refused
    // while /moved is followed.
    server.putReply("/away", LoopbackHttpServer::redirectTo(elsewhere.baseUrl() + "file"));
    server.putReply("/trickle", LoopbackHttpServer::withoutLength(big, 20ms));
    QtHttpClient::Pace pace;
    // A transfer has to bring 100 bytes in each window of 300 ms. /trickle falls short of that and
    // is broken off.
    pace.window = 300ms;
    pace.minimumBytes = 100;
    QtHttpClient http(pace);
    struct Case
    {
        const char* path;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {"exact", std::string(1000, 'e')},
        {"announced", std::nullopt},
        {"counted", std::nullopt},
        {"moved", "here"},
        {"away", std::nullopt},
        {"trickle", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string received;
        // The limit is 1000 bytes. The callback returns true to ask for more, and false would end
        // the transfer.
        const auto done = http.download(server.baseUrl() + c.path, 1000, [&](std::string_view piece) {
            received += piece;
            return true;
        });
        EXPECT_EQ(done.ok(), c.body.has_value()) << done.error();
        if (c.body) {
            EXPECT_EQ(received, *c.body);
        }
        if (std::string_view(c.path) == "announced") {
            EXPECT_EQ(received, "");
        }
        // Holds for refused transfers too: of the 5000 bytes of /counted, no more than 1000 may
        // reach the callback before the client gives up.
        EXPECT_LE(received.size(), 1000u);
    }
    EXPECT_EQ(elsewhere.paths(), Lines{});

    // A large body is handed on in pieces as it comes, never held whole.
    server.put("/large", std::string(std::size_t(1) << 20, 'l'));
    std::size_t largest = 0;
    std::size_t total = 0;
    // The limit of 2 MiB lies above the 1 MiB body, so only the size of the pieces is in question
    // here.
    EXPECT_TRUE(http.download(server.baseUrl() + "large", std::size_t(2) << 20, [&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        total += piece.size();
        return true;
    }));
    EXPECT_EQ(total, std::size_t(1) << 20);
    // At 64 KiB or less per piece, the body takes at least 16 calls.
    EXPECT_LE(largest, std::size_t(64) * 1024);

    // A refused piece ends the transfer.
    int pieces = 0;
    // ++pieces < 0 is false on the first call. The limit of 10000 exceeds the 5000 bytes of the
    // body, so only the refused piece can end the transfer.
    EXPECT_FALSE(
        http.download(server.baseUrl() + "counted", 10000, [&pieces](std::string_view) { return ++pieces < 0; }));
    EXPECT_EQ(pieces, 1);
}

} // namespace

// The tests need their own main because Qt's networking depends on a QCoreApplication that exists
// while they run. GoogleTest is initialised first and takes its own options out of argv before Qt
// sees them.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
