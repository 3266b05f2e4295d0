#pragma once

#include "browser/BrowserFilter.h"
#include "browser/FoundServers.h"
#include "browser/MasterQuery.h"
#include "browser/ServerProbes.h"
#include "core/ActionLog.h"
#include "core/PollingEngine.h"
#include "core/ProgramData.h"
#include "core/ServerOptionLists.h"
#include "history/HistoryRecorder.h"
#include "history/PlayerHistory.h"
#include "history/PollHistoryFeed.h"
#include "history/WatchService.h"
#include "identity/NameService.h"
#include "settings/IniFile.h"
#include "settings/ProgramSettings.h"
#include "ui/widgets/MapPictures.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

namespace korvix {

// A watched player who appeared on a polled server, for the window thread.
struct WatchNotice
{
    std::string server; // "IP:PORT"
    history::WatchEntry entry;
    history::WatchedPlayer player;
};

// The workers' news for the windows, as queued signals: a window that connects gets them in the main
// thread, a window that is gone simply no longer receives them, and no worker ever waits.
class WorkerSignals : public QObject, public TransferIndicator
{
    Q_OBJECT

public:
    void showTransferActive() override { Q_EMIT transferStarted(); }
    void hideTransferActive() override { Q_EMIT transferFinished(); }
    void lineNotSent(const NotSentNotice& notice) override { Q_EMIT queuedLineNotSent(notice); }
    // Any thread. Emitted from the main thread's event loop, so that a window that connects during
    // the start, before the loop runs, hears it too.
    void tellHistory(const QString& key, const QString& detail)
    {
        QMetaObject::invokeMethod(
            this, [this, key, detail] { Q_EMIT historyNotice(key, detail); }, Qt::QueuedConnection);
    }

    // Any thread: a watched player appeared; emitted from the main thread's event loop.
    void tellWatch(WatchNotice notice)
    {
        QMetaObject::invokeMethod(
            this, [this, notice = std::move(notice)] { Q_EMIT watchAlert(notice); }, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void transferStarted();
    void transferFinished();
    void queuedLineNotSent(const korvix::NotSentNotice& notice);
    // News of the player history for the user, each at most once a run: `key` is the language
    // table's message (a damaged file kept aside, a store that cannot be opened or stopped taking
    // writes), `detail` its %1.
    void historyNotice(const QString& key, const QString& detail);
    void watchAlert(const korvix::WatchNotice& notice);
};

// What the windows share for the whole run: the data files, config.cfg with the program settings,
// and the polling engine. Created before the main window and ended after it.
class AppServices
{
public:
    explicit AppServices(DataFolder folder, PollTiming timing = {});
    ~AppServices();

    // Loads the data files, the map pictures and config.cfg, opens the player history and starts
    // polling; the messages are for the user, each shown once.
    std::vector<std::string> start();
    // Saves config.cfg, servers.cfg and guids.dat, the browser's mservconfig.cfg and (when it found any
    // servers) mservers.dat, and stops the workers. Gives one line for every file that could not be
    // saved.
    std::vector<std::string> finish(const WindowPlacement& mainWindow);

    // Main thread, after every change of the server list: the workers see the new list.
    void serversChanged() { engine->publish(data.servers); }
    // Appends a queued action to actions.log and hands it to the player history; a failed append is
    // traced.
    void logAction(const ActionRecord& record);
    // Main thread: the settings window's new retention for the player history.
    void historyDaysChanged(int days);

    ProgramData data;
    // Pictures need Qt's image classes, which the UI-free ProgramData does without.
    MapPictures mapPictures;
    // The variable, weapon, PAM mode and mod lists of the option pages.
    ServerOptionData options;
    IniFile config;
    // config.cfg that could not be read, or not kept aside when damaged, is not saved over.
    files::SaveGuard configGuard;
    Result<void> saveConfig() const;
    ProgramSettings settings;
    // The player history's store, opened at start(): the SQLite file of the data folder unless a test
    // puts its own opener here first; empty: nothing is recorded. `notice` receives what the user is
    // to be told about a damaged file that was moved aside.
    using HistoryOpener = std::function<Result<std::unique_ptr<history::PlayerHistory>>(
        const std::filesystem::path& file, std::string* notice)>;
    HistoryOpener openHistory;
    // Declared before the engine: they live until the last worker has ended.
    WorkerSignals workerSignals;
    NameService names;
    std::unique_ptr<history::HistoryRecorder> historyRecorder; // null while nothing is recorded
    std::unique_ptr<history::PollHistoryFeed> historyFeed;
    // The watch list on the same store; null while there is no history. The engine's observer hands
    // every poll to the recorder and then to the watch list.
    std::unique_ptr<history::WatchService> watch;
    std::unique_ptr<history::PollObservers> pollObservers;
    std::unique_ptr<PollingEngine> engine;

    // The master browser: the masters of masterservers.txt, the found servers, their probes, and the
    // filter page's settings as the browser window last had them.
    std::vector<MasterAddress> masters;
    FoundServerList foundServers;
    ServerProbes probes{foundServers};
    BrowserFilter browserFilter;
    // mservers.dat and mservconfig.cfg that could not be read, or not kept aside when damaged.
    files::SaveGuard foundServersGuard;
    files::SaveGuard browserConfigGuard;

    // The player history as the windows read it, opened at the first call once the recorder's writer
    // has opened (and, where damaged, replaced) the file; null when none could be opened.
    history::PlayerHistory* windowHistory();
    // The windows' connection; a test may put its own here.
    std::unique_ptr<history::PlayerHistory> history;

private:
    // The recorder on the store of the data folder, fed by the engine.
    void startHistory();
};

} // namespace korvix

Q_DECLARE_METATYPE(korvix::NotSentNotice)
Q_DECLARE_METATYPE(korvix::WatchNotice)
