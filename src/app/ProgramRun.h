#pragma once

#include "core/PollingEngine.h"
#include "storage/DataFolder.h"

#include <memory>

namespace korvix {

class AppServices;
class HookLibrary;
class LayoutFiles;
class MainWindow;
class ProgramWindows;

// Korvix2 from the data folder to the shown main window, and from the closed main window to the
// files saved at the end; the event loop runs between start() and finish().
class ProgramRun
{
public:
    explicit ProgramRun(const DataFolder& folder, PollTiming timing = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Loads the hook library and every stored file, builds the windows, restores the layout, shows
    // the main window with the start-up messages and starts polling and the quick commands.
    void start();
    // Ends the hook, then saves the layout, the settings and lists, and the language table; failures
    // go to the trace. A program that ended for the updater saves nothing more.
    void finish();
    // A signal asked the program to end during start(): the event loop must not be entered.
    bool endRequested() const;

    AppServices& services() { return *m_services; }
    ProgramWindows& windows() { return *m_windows; }
    MainWindow& mainWindow();

private:
    std::unique_ptr<HookLibrary> m_hook;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<ProgramWindows> m_windows;
    std::unique_ptr<LayoutFiles> m_layout;
};

} // namespace korvix
