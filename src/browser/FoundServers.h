#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvix {

// A server found through a master server, with what its probes reported. Every value is text as
// received (Windows-1252); where a number is needed, text that is none counts as 0.
struct FoundServer
{
    std::string ip;       // dotted IPv4
    std::string port;     // decimal
    std::string protocol; // of the refresh that found it; empty when loaded from mservers.dat
    std::string hostname; // with colour codes
    std::string mapname;
    std::string clients;
    std::string maxclients;
    std::string gametype;
    std::string pure;
    std::string maxping;
    std::string mod;
    std::string voice;
    std::string pswrd;
    bool answered = false;   // the last probe got an answer
    std::string country;     // name of the address's country
    std::string countryCode; // lower case, e.g. "de"
    std::string ping;        // ms, "999" without answer; empty until pinged

    friend bool operator==(const FoundServer&, const FoundServer&) = default;
};

// The found servers of the last refresh (or of mservers.dat) in the master's order, and the ones the
// window shows, in its order, as positions into them. One lock guards both and every record: the
// probes write while the window reads. Only the window's thread changes which records there are.
class FoundServerList
{
public:
    std::size_t size() const;
    std::vector<FoundServer> snapshot() const;
    std::optional<FoundServer> at(std::size_t index) const;
    // Changes one record under the lock; false when there is no such record any more.
    bool update(std::size_t index, const std::function<void(FoundServer&)>& change);
    void replace(std::vector<FoundServer> records);
    void clear();

    // The shown records (the filtered list): positions into the found list.
    void setShown(std::vector<std::size_t> indexes);
    std::vector<std::size_t> shown() const;
    // The found-list index of the record shown at `position`, looked up now.
    std::optional<std::size_t> shownIndex(std::size_t position) const;

private:
    mutable std::mutex m_lock;
    std::vector<FoundServer> m_records;
    std::vector<std::size_t> m_shown;
};

} // namespace korvix
