#pragma once

#include "core/MergedPlayers.h"
#include "core/RconPlayers.h"
#include "core/ServerVariables.h"
#include "core/StatusPlayers.h"
#include "storage/ObjectRecord.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvix {

using Clock = std::chrono::steady_clock;

// What the user configured for a server, kept in servers.cfg.
struct ServerSettings
{
    static constexpr std::string_view kDefaultAutoMessage = "This server is administrated with Korvix2!";

    std::string rconPassword;
    std::string ip;
    std::int32_t port = 0;
    std::string name; // also what the server reports as sv_hostname
    std::string provider;
    std::string countryCode;
    std::string country;
    bool autoMessageEnabled = false;
    std::int32_t autoMessageInterval = 120;
    std::string autoMessage{kDefaultAutoMessage};
    std::int32_t autoMessageLineInterval = 2;
};

// What the last polls reported about a server.
struct ServerStatus
{
    bool online = false;
    // A new host name from one status reply; the stored name changes when the next reply agrees, so
    // that a single forged reply cannot rename a server in the list.
    std::string proposedName;
    int ping = 0;
    std::string gametype;
    std::string mapName;
    bool passwordProtected = false; // pswrd: a join password is set
    bool killcam = false;
    bool friendlyFire = false;
    bool punkBuster = false;
    bool voice = false;
    bool antilag = false;
    int protocol = 0;
    int maxClients = 0;
    std::string codVersion;
    bool mapListLoaded = false;
    std::vector<std::string> mapList;
    std::string joinPassword;
    Clock::time_point lastSlowQuery = Clock::now() - std::chrono::minutes(1);
    Clock::time_point lastExchange = Clock::now(); // paces the exchanges with this server
    Clock::time_point autoMessageDue{};
    int autoMessageLine = 0;
    std::uint64_t autoMessageMark = 0; // the queued automatic line not yet taken for sending; 0: none

    ServerVariables variables;   // of the last status reply
    StatusPlayers statusPlayers; // of the last status reply
    RconPlayers rconPlayers;     // of the last rcon status table
    MergedPlayers players;       // both merged, with the lookups
};

struct ServerState
{
    ServerSettings settings;
    ServerStatus status;
};

// One administered server, shared by the window thread and the polling workers: its state sits behind
// a private lock, read as a copy (or a quick look) and changed in one locked step; plus its queue of
// rcon command lines.
class Server
{
public:
    Server() = default;
    explicit Server(ServerSettings settings);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    ServerState snapshot() const;
    ServerSettings settings() const;
    // Runs `look` on the state under the lock and returns what it returns. It must be quick and must not
    // take another lock (the GUID database's is the one exception, for the merge).
    template <typename Look>
    decltype(auto) read(Look&& look) const
    {
        std::lock_guard guard(m_lock);
        return std::forward<Look>(look)(std::as_const(m_state));
    }
    // The one way to change the server: `change` runs on the state under the lock, with the same rules.
    template <typename Change>
    decltype(auto) update(Change&& change)
    {
        std::lock_guard guard(m_lock);
        return std::forward<Change>(change)(m_state);
    }

    // Sets a new rcon password and forgets a stored value that could not be opened.
    void setRconPassword(std::string password);
    // Queues a command line when the server has an rcon password; false when it has none. `mark`, when
    // given, receives the line's place in the server's queue history, for commandTaken().
    bool queueCommand(std::string line, std::uint64_t* mark = nullptr);
    // Queues the lines of one action (a message, the pause, the kick) in one step, so that whoever
    // takes the queue gets all of them or none; false, queuing nothing, without an rcon password.
    bool queueCommands(const std::vector<std::string>& lines);
    // The queued lines, leaving the queue empty.
    std::deque<std::string> takeCommands();
    // Whether the line queued with `mark` has been taken for sending.
    bool commandTaken(std::uint64_t mark) const;

    // The servers.cfg layout of this class.
    static const objrec::ObjectClass& objectClass();
    // Values in property order, with the rcon password protected; nullopt (reason in `error`) when the
    // password cannot be protected, so that it is never written in the clear.
    std::optional<std::vector<objrec::PropValue>> toRecord(std::string* error = nullptr) const;
    // Applies the values read from a record; properties absent there keep their defaults.
    void fromRecord(const objrec::ObjectValues& values);
    // A stored protected password that this user's key could not open; kept so that saving does not lose it.
    std::string unreadableRconPassword() const;

private:
    mutable std::mutex m_lock;
    ServerState m_state;
    std::deque<std::string> m_commands;
    std::uint64_t m_queuedTotal = 0;
    std::uint64_t m_takenTotal = 0;
    std::string m_unreadableRconPassword;
};

} // namespace korvix
