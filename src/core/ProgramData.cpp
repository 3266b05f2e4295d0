/*
 * Loads the program's data files, tracks whether the server list or the GUIDs differ from what was
 * last stored, and writes them back. load has to come first, because it takes the fingerprint that
 * later ticks compare against. autosaveIfDue notices changes and hands them to saveServers and
 * saveGuids, which clear the dirty flags on success; saveAtExit calls the same two without looking
 * at the flags. load and the saves share the set of told failures, which decides whether a failed
 * save becomes a message or only an entry in failures.
 */
#include "ProgramData.h"

#include "storage/AtomicFile.h"
#include "storage/SecretBox.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"

#include <functional>

namespace korvix {

ProgramData::ProgramData(DataFolder folder) : m_folder(std::move(folder))
{
}

ProgramData::Report ProgramData::load()
{
    Report report;
    const auto guidResult = guids.load(m_folder.file("guids.dat"));
    if (guidResult.state == files::FileLoad::State::Unreadable) {
        // Marks the file as told, so that a later failed save of it adds to failures but not a
        // second message.
        m_toldFailures.insert("guids.dat");
        report.messages.push_back("guids.dat could not be read (" + guidResult.error +
                                  "). It is left as it is and will not be overwritten; GUIDs seen from now on are "
                                  "not saved until Korvix2 is started again with a readable file.");
    } else if (guidResult.keepFile()) {
        m_toldFailures.insert("guids.dat");
        report.messages.push_back(guidResult.error +
                                  ". The whole records were read; the file is left as it is and will not be "
                                  "overwritten until Korvix2 is started again.");
    } else if (guidResult.damagedCopy)
        report.messages.push_back(
            "guids.dat ended inside a record; the whole records were read and the file was kept as " +
            guidResult.damagedCopy->string());

    flags.load(m_folder.shipped("flags"));

    const auto loaded = servers.load(m_folder.file("servers.cfg"));
    if (!loaded.ok()) {
        std::string message = "servers.cfg could not be read completely (" + loaded.error + "). The " +
                              std::to_string(servers.count()) + " servers read before the fault are shown";
        message += loaded.damagedCopy ? "; the file was kept as " + loaded.damagedCopy->string() + "."
                                      : "; the file is left as it is and will not be overwritten.";
        report.messages.push_back(message);
        trace::failure(trace::words::kStart, loaded.error);
    }
    // Baseline for autosaveIfDue, taken after the load so that the list just read does not count
    // as a change.
    m_savedFingerprint = serversFingerprint();

    if (const auto loadedRanges = ranges.load(m_folder.shipped("ipranges.dat")); !loadedRanges)
        report.messages.push_back("ipranges.dat could not be read: " + loadedRanges.error());
    return report;
}

// Joins the settings of each server in list order and hashes the text, so moving a server changes
// the result as well as editing one. std::hash is dependable only within one run, which is enough
// because the value is kept in memory and not stored.
std::size_t ProgramData::serversFingerprint() const
{
    std::string all;
    for (std::size_t i = 0; i < servers.count(); ++i) {
        const ServerSettings s = servers.at(i)->settings();
        for (const std::string* text :
             {&s.rconPassword, &s.ip, &s.name, &s.provider, &s.countryCode, &s.country, &s.autoMessage}) {
            all += *text;
            // The separator keeps the field borders visible: without it, name "ab" with provider
            // "c" would give the same text as "a" with "bc".
            all += '\x1F';
        }
        all += servers.at(i)->unreadableRconPassword() + '\x1F';
        all += std::to_string(s.port) + ',' + std::to_string(s.autoMessageEnabled) + ',' +
               std::to_string(s.autoMessageInterval) + ',' + std::to_string(s.autoMessageLineInterval) + '\x1E';
        // The server object itself: a deleted and re-added server with equal fields is still a change.
        all += std::to_string(reinterpret_cast<std::uintptr_t>(servers.at(i).get())) + '\x1D';
    }
    return std::hash<std::string>{}(all);
}

void ProgramData::tellOnce(Report& report, const std::string& file, std::string message)
{
    // insert(...).second is true only when the name was not yet in the set, so the test and the
    // marking are one step.
    if (m_toldFailures.insert(file).second)
        report.messages.push_back(std::move(message));
}

ProgramData::Report ProgramData::saveServers()
{
    Report report;
    // Taken before the write: a setting changed during the save then still differs from
    // m_savedFingerprint and is picked up by a later autosaveIfDue.
    const auto fingerprint = serversFingerprint();
    const auto saved = servers.save(m_folder.file("servers.cfg"));
    if (!saved.ok) {
        trace::failure(trace::words::kEnd, saved.error);
        report.failures.push_back("servers.cfg: " + saved.error);
        // Both branches mark the same name, so a failure whose cause changes between two tries is
        // not told a second time.
        if (saved.keyUnavailable) {
            const auto key = secret::keyFilePath();
            tellOnce(report, "servers.cfg",
                     "The server list cannot be saved: the rcon passwords are stored encrypted, and the key file " +
                         key.string() + " cannot be read or created (" +
                         saved.error.substr(saved.error.find(": ") + 2) + "). Make sure the folder " +
                         key.parent_path().string() +
                         " exists and is writable for you; if secret.key there is damaged, move it away (a new key is "
                         "made, and passwords stored with the old one must be entered again). Korvix2 tries again "
                         "every two minutes and when it ends.");
        } else {
            tellOnce(report, "servers.cfg", "servers.cfg could not be saved: " + saved.error);
        }
        return report;
    }
    // Reached only after a successful save: the next failure is told again, and an autosave that
    // was waiting is cancelled.
    m_toldFailures.erase("servers.cfg");
    m_savedFingerprint = fingerprint;
    m_serversDirty = false;
    return report;
}

ProgramData::Report ProgramData::saveGuids()
{
    Report report;
    if (const auto saved = guids.save(m_folder.file("guids.dat")); !saved) {
        trace::failure(trace::words::kEnd, saved.error());
        report.failures.push_back("guids.dat: " + saved.error());
        tellOnce(report, "guids.dat", "guids.dat could not be saved: " + saved.error());
        return report;
    }
    m_toldFailures.erase("guids.dat");
    m_guidsDirty = false;
    return report;
}

ProgramData::Report ProgramData::saveAtExit()
{
    Report report = saveServers();
    const Report g = saveGuids();
    report.messages.insert(report.messages.end(), g.messages.begin(), g.messages.end());
    report.failures.insert(report.failures.end(), g.failures.begin(), g.failures.end());
    return report;
}

ProgramData::Report ProgramData::autosaveIfDue(std::chrono::steady_clock::time_point now,
                                               std::chrono::steady_clock::duration delay)
{
    Report report;
    // The flag is tested first, so a pending change is neither hashed again nor given a new time,
    // and further edits do not push the save back. With a delay of 2 minutes, edits noticed at
    // 0:00 and 1:30 are both written at the first tick from 2:00 on.
    if (!m_serversDirty && serversFingerprint() != m_savedFingerprint) {
        m_serversDirty = true;
        m_serversChangedAt = now;
    }
    if (!m_guidsDirty && guids.modified()) {
        m_guidsDirty = true;
        m_guidsChangedAt = now;
    }
    // A failed save is tried again one delay later, not on every tick.
    if (m_serversDirty && now - m_serversChangedAt >= delay) {
        report = saveServers();
        // The next delay counts from this try. After a failure at 2:00 the flag is still set, so
        // the next try comes at 4:00 or just after.
        m_serversChangedAt = now;
    }
    if (m_guidsDirty && now - m_guidsChangedAt >= delay) {
        const Report g = saveGuids();
        report.messages.insert(report.messages.end(), g.messages.begin(), g.messages.end());
        report.failures.insert(report.failures.end(), g.failures.begin(), g.failures.end());
        m_guidsChangedAt = now;
    }
    return report;
}

} // namespace korvix
