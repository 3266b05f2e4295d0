#pragma once

#include "core/PollingEngine.h"
#include "storage/DataFolder.h"
#include "storage/FolderOwner.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace korvix {

class AppServices;
class FolderRequestServer;
class HookLibrary;
class LayoutFiles;
class MainWindow;
class ProgramWindows;

// Korvix2 from the data folder to the shown main window, and from the closed main window to the
// files saved at the end; the event loop runs between start() and finish().
class ProgramRun
{
public:
    // `lock` is the data folder's; without it the run takes it at start() where it can.
    explicit ProgramRun(const DataFolder& folder, PollTiming timing = {}, FolderLock lock = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Loads the hook library and every stored file, builds the windows, restores the layout, takes
    // commands on the folder's socket, shows the main window with the start-up messages and starts
    // polling and the quick commands.
    void start();
    // Takes no more commands, ends the hook, then saves the layout, the settings and lists, and the
    // language table. A file that could not be saved is told before the program ends: in a message
    // box, on stderr and in the trace (without the box when a signal ended the program). A program
    // that ended for the updater saves nothing more.
    void finish();
    // A signal asked the program to end during start(): the event loop must not be entered.
    bool endRequested() const;

    AppServices& services() { return *m_services; }
    ProgramWindows& windows() { return *m_windows; }
    FolderRequestServer& folderRequests() { return *m_requests; }
    MainWindow& mainWindow();

private:
    static void tellSaveFailures(const std::vector<std::string>& failed, QWidget& window);

    DataFolder m_folder;
    // Held from before the files are read until after they are saved.
    FolderLock m_lock;
    std::unique_ptr<HookLibrary> m_hook;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<ProgramWindows> m_windows;
    std::unique_ptr<LayoutFiles> m_layout;
    std::unique_ptr<FolderRequestServer> m_requests;
};

} // namespace korvix
