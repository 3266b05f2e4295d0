#include "AppServices.h"

#include "browser/FoundServerFile.h"

#include "settings/WineRegistry.h"
#include "storage/Trace.h"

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
}

AppServices::~AppServices()
{
    engine->stop();
}

std::vector<std::string> AppServices::start()
{
    auto report = data.load();
    mapPictures.load(data.folder());
    options.load(data.folder());
    masters = loadMasterTable(data.folder().shipped(kMasterTableFile));
    const auto loaded = config.load(data.folder().file("config.cfg"));
    if (loaded.state == IniFile::LoadState::Damaged)
        report.messages.push_back(
            "config.cfg could not be read" +
            (loaded.damagedCopy ? " and was kept as " + loaded.damagedCopy->string() : std::string()) +
            "; the settings start from their defaults.");
    settings.loadSettings(config, readWineRegistryDefaults(defaultWinePrefix()));
    if (const auto saved = config.save(data.folder().file("config.cfg")); !saved)
        trace::failure("FormCreate", saved.error());
    engine->publish(data.servers);
    engine->start();
    return report.messages;
}

std::vector<std::string> AppServices::finish(const WindowPlacement& mainWindow)
{
    engine->stop();
    probes.requestStop();
    auto report = data.saveAtExit();
    // At the end every file that could not be written counts, also one already told about.
    report.messages = report.failures;
    IniFile browserConfig;
    for (const auto& [key, value] : browserFilterEntries(browserFilter))
        browserConfig.writeString(kBrowserConfigSection, key, value);
    if (browserConfigProtected) {
        trace::line("FormClose " + std::string(kBrowserConfigFile) + " is kept as it is");
    } else if (const auto saved = browserConfig.save(data.folder().file(std::string(kBrowserConfigFile))); !saved) {
        report.messages.push_back(std::string(kBrowserConfigFile) + " could not be saved: " + saved.error());
    }
    // An empty list leaves the last one on disk.
    if (const auto found = foundServers.snapshot(); !found.empty() && !foundServersProtected) {
        if (const auto saved = saveFoundServers(data.folder().file(std::string(kFoundServerFile)), found); !saved)
            report.messages.push_back(std::string(kFoundServerFile) + " could not be saved: " + saved.error());
    }
    settings.saveSettings(config, mainWindow);
    if (const auto saved = config.save(data.folder().file("config.cfg")); !saved)
        report.messages.push_back("config.cfg could not be saved: " + saved.error());
    return report.messages;
}

PollPolicy AppServices::pollPolicy() const
{
    switch (settings.refreshPolicy) {
    case RefreshPolicy::allVisible:
        return PollPolicy::AllVisible;
    case RefreshPolicy::selectedOnly:
        return PollPolicy::SelectedOnly;
    case RefreshPolicy::twoAtATime:
        return PollPolicy::TwoAtATime;
    case RefreshPolicy::none:
        break;
    }
    return PollPolicy::None;
}

} // namespace korvix
