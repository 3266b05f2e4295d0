#pragma once

#include "core/ServerList.h"
#include "identity/FlagTable.h"
#include "identity/IpRanges.h"
#include "identity/GuidDatabase.h"
#include "storage/DataFolder.h"

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace korvix {

// The program's data files in the order the main window loads them at start and saves them at the
// end, without any window: the GUI drives it and shows what it reports.
class ProgramData
{
public:
    explicit ProgramData(DataFolder folder);

    struct Report
    {
        // Messages for the user, each told once (a damaged server list, a file that could not be saved).
        std::vector<std::string> messages;
        // Every file that could not be written, also when its message was told before.
        std::vector<std::string> failures;
        bool ok() const { return messages.empty(); }
        bool saved() const { return failures.empty(); }
    };

    // guids.dat, flags, servers.cfg, ipranges.dat.
    // A damaged servers.cfg does not stop the start: the servers read are kept, the file is kept as
    // servers.cfg.damaged and the report says so.
    Report load();
    // servers.cfg and guids.dat, each attempted even when the other fails. A failure is reported once
    // until a save of that file succeeds again, so that a lasting fault does not ask the user every
    // two minutes.
    Report saveAtExit();
    // servers.cfg and guids.dat again when they changed and the change is `delay` old, so that a crash
    // does not lose everything since the start. Call it on every scheduler tick.
    Report autosaveIfDue(std::chrono::steady_clock::time_point now,
                         std::chrono::steady_clock::duration delay = std::chrono::minutes(2));

    // servers.cfg, or guids.dat, at once: after a change another program waits to see saved.
    Report saveServers();
    Report saveGuids();

    const DataFolder& folder() const { return m_folder; }

    ServerList servers;
    GuidDatabase guids;
    FlagTable flags;
    IpRanges ranges;

private:
    // Adds the message unless this file's failure was told already.
    void tellOnce(Report& report, const std::string& file, std::string message);
    std::size_t serversFingerprint() const;

    DataFolder m_folder;
    std::size_t m_savedFingerprint = 0;
    std::chrono::steady_clock::time_point m_serversChangedAt{};
    std::chrono::steady_clock::time_point m_guidsChangedAt{};
    bool m_serversDirty = false;
    bool m_guidsDirty = false;
    std::set<std::string> m_toldFailures;
};

// The lines of a text file (CR LF or LF), without empty last line; empty when the file is missing.
std::vector<std::string> readLines(const std::filesystem::path& file);

} // namespace korvix
