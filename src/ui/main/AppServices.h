#pragma once

#include "core/PollingEngine.h"
#include "core/ProgramData.h"
#include "settings/IniFile.h"
#include "settings/ProgramSettings.h"

#include <memory>

namespace korvix {

// What the windows share for the whole run: the data files, config.cfg with the program settings,
// and the polling engine. Created before the main window and ended after it.
class AppServices
{
public:
    explicit AppServices(DataFolder folder, PollTiming timing = {});
    ~AppServices();

    // Loads the data files and config.cfg; the messages are for the user, each shown once.
    std::vector<std::string> start();
    // Saves config.cfg, servers.cfg and guids.dat and stops the workers.
    std::vector<std::string> finish(const WindowPlacement& mainWindow);

    // Main thread, after every change of the server list: the workers see the new list.
    void serversChanged() { engine->publish(data.servers); }
    PollPolicy pollPolicy() const;

    ProgramData data;
    IniFile config;
    ProgramSettings settings;
    std::unique_ptr<PollingEngine> engine;
};

} // namespace korvix
