#include "AppServices.h"

#include "browser/FoundServerFile.h"
#include "history/SqliteHistory.h"
#include "history/SqliteWatchList.h"

#include "settings/WineRegistry.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"

namespace korvix {

AppServices::AppServices(DataFolder folder, PollTiming timing) : data(std::move(folder))
{
    PlayerLookups lookups;
    lookups.guids = &data.guids;
    lookups.ranges = &data.ranges;
    lookups.provider = [this](const std::string& ip, const std::atomic<bool>* cancel) {
        return names.reverseName(ip, kReverseLookupTimeout, cancel);
    };
    engine = std::make_unique<PollingEngine>(std::move(lookups), timing, &workerSignals);
    openHistory = [](const std::filesystem::path& file, std::string* notice) {
        return history::openSqliteHistory(file, notice);
    };
}

AppServices::~AppServices()
{
    // Members are destroyed in reverse order, so those declared after the engine go before it; the
    // workers are therefore stopped while everything still exists.
    engine->stop();
}

std::vector<std::string> AppServices::start()
{
    auto report = data.load();
    mapPictures.load(data.folder());
    options.load(data.folder());
    masters = loadMasterTable(data.folder().shipped(kMasterTableFile));
    const auto configFile = data.folder().file("config.cfg");
    const auto loaded = config.load(configFile);
    configGuard.afterLoad(configFile, loaded);
    if (loaded.keepFile())
        report.messages.push_back(loadNotice(loaded, "config.cfg"));
    else if (loaded.state == IniFile::LoadState::Damaged)
        report.messages.push_back("config.cfg could not be read and was kept as " + loaded.damagedCopy->string() +
                                  "; the settings start from their defaults.");
    settings.loadSettings(config, readWineRegistryDefaults(defaultWinePrefix()));
    if (const auto saved = saveConfig(); !saved)
        trace::failure(trace::words::kStart, saved.error());
    startHistory();
    engine->publish(data.servers);
    engine->start();
    return report.messages;
}

void AppServices::startHistory()
{
    if (!openHistory)
        return;
    history::HistoryRecorder::Options options;
    options.retentionDays = settings.historyDays;
    options.actionLog = data.folder().file(std::string(ActionLog::kFileName));
    const auto file = data.folder().file(std::string(history::kHistoryFileName));
    // The writer's thread opens the file: checking a big one must not hold up the window.
    auto open = [opener = openHistory, file](std::string* notice) { return opener(file, notice); };
    const auto tell = [this](std::string_view key, const std::string& detail) {
        workerSignals.tellHistory(QString::fromLatin1(key.data(), qsizetype(key.size())),
                                  QString::fromStdString(detail));
    };
    historyRecorder = std::make_unique<history::HistoryRecorder>(
        std::move(open), std::move(options), [tell](const std::string& reason) { tell("msg.history.stopped", reason); },
        [tell](bool opened, const std::string& text) {
        tell(opened ? "msg.history.damaged" : "msg.history.unavailable", text);
        });
    historyFeed = std::make_unique<history::PollHistoryFeed>(*historyRecorder);
    // The watch list opens the file once the recorder has checked it (or given up on it).
    history::HistoryRecorder* recorder = historyRecorder.get();
    watch = std::make_unique<history::WatchService>(
        [file] { return history::openSqliteWatchList(file); },
        [recorder](const std::function<bool()>& stopRequested) {
        while (!stopRequested()) {
            if (recorder->waitForCounts([](const auto& c) { return c.storeOpen || c.failed; },
                                        std::chrono::milliseconds(200)))
                return recorder->counts().storeOpen;
        }
        return false;
        },
        [this](const std::string& server, const history::WatchEntry& entry, const history::WatchedPlayer& player) {
        workerSignals.tellWatch({server, entry, player});
    },
    [recorder] { return recorder->now(); });
    pollObservers =
        std::make_unique<history::PollObservers>(std::vector<PollObserver*>{historyFeed.get(), &watch->feed()});
    engine->setPollObserver(pollObservers.get());
}

history::PlayerHistory* AppServices::windowHistory()
{
    if (history || !openHistory)
        return history.get();
    // The writer checks the file and moves a damaged one aside; the windows open what it left.
    if (historyRecorder && !historyRecorder->waitForCounts([](const auto& c) { return c.storeOpen || c.failed; },
                                                           std::chrono::seconds(10)))
        return nullptr;
    std::string notice;
    auto opened = openHistory(data.folder().file(std::string(history::kHistoryFileName)), &notice);
    if (!notice.empty())
        workerSignals.tellHistory(QStringLiteral("msg.history.damaged"), QString::fromStdString(notice));
    if (!opened) {
        trace::failure(history::kHistoryFileName, opened.error());
        return nullptr;
    }
    history = std::move(opened).value();
    return history.get();
}

void AppServices::logAction(const ActionRecord& record)
{
    if (const auto logged = ActionLog(data.folder().file(std::string(ActionLog::kFileName))).append(record); !logged)
        trace::failure(ActionLog::kFileName, logged.error());
    if (historyRecorder)
        historyRecorder->submit(record);
}

void AppServices::historyDaysChanged(int days)
{
    if (historyRecorder)
        historyRecorder->setRetentionDays(days);
}

Result<void> AppServices::saveConfig() const
{
    const auto file = data.folder().file("config.cfg");
    if (auto allowed = configGuard.allowSave(file); !allowed)
        return allowed;
    return config.save(file);
}

std::vector<std::string> AppServices::finish(const WindowPlacement& mainWindow)
{
    engine->stop();
    // After the workers: nothing is queued any more. Bounded: what the writer cannot finish soon is lost.
    if (watch)
        watch->stop();
    if (historyRecorder)
        historyRecorder->stop();
    probes.requestStop();
    auto report = data.saveAtExit();
    // At the end every file that could not be written counts, also one already told about.
    report.messages = report.failures;
    IniFile browserConfig;
    for (const auto& [key, value] : browserFilterEntries(browserFilter))
        browserConfig.writeString(kBrowserConfigSection, key, value);
    const auto configFile = data.folder().file(std::string(kBrowserConfigFile));
    if (!browserConfigGuard.allowSave(configFile)) {
        trace::line(trace::words::with(trace::words::kEnd, std::string(kBrowserConfigFile) + " is kept as it is"));
    } else if (const auto saved = browserConfig.save(configFile); !saved) {
        report.messages.push_back(std::string(kBrowserConfigFile) + " could not be saved: " + saved.error());
    }
    // An empty list leaves the last one on disk.
    const auto foundFile = data.folder().file(std::string(kFoundServerFile));
    if (const auto found = foundServers.snapshot(); !found.empty() && foundServersGuard.allowSave(foundFile)) {
        if (const auto saved = saveFoundServers(foundFile, found); !saved)
            report.messages.push_back(std::string(kFoundServerFile) + " could not be saved: " + saved.error());
    }
    settings.saveSettings(config, mainWindow);
    if (!configGuard.allowSave(data.folder().file("config.cfg")))
        trace::line(trace::words::with(trace::words::kEnd, "config.cfg is kept as it is"));
    else if (const auto saved = saveConfig(); !saved)
        report.messages.push_back("config.cfg could not be saved: " + saved.error());
    return report.messages;
}

} // namespace korvix
