#pragma once

#include "core/StatusPlayers.h"
#include "core/ServerVariables.h"
#include "core/RconPlayers.h"
#include "core/MergedPlayers.h"
#include "storage/ObjectRecord.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvix {

using Clock = std::chrono::steady_clock;

// One administered server: what the user configured (persisted in servers.cfg), what the last polls
// reported (runtime status and the four status lists) and its queue of rcon command lines.
// The main thread owns the persisted fields; `lock` guards the queue, runtime status and lists.
class Server
{
public:
    static constexpr std::string_view kDefaultAutomsg = "This server is administrated with Korvix2!";

    Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Persisted, in servers.cfg order.
    std::string Prconpw;
    std::string Pip;
    std::int32_t Pport = 0;
    std::string P_name;
    std::string Pprovider;
    std::string Pcountrycode;
    std::string Pcountry;
    bool Pautomsg_en = false;
    std::int32_t Pautomsg_interval = 120;
    std::string Pautomsg_msg{kDefaultAutomsg};
    std::int32_t Pautomsg_zinterval = 2;

    // Runtime status.
    bool online = false;
    int ping = 0;
    std::string gametype;
    std::string mapname;
    bool pswrd = false;
    bool killcam = false;
    bool friendlyfire = false;
    bool punkbuster = false;
    bool voice = false;
    bool antilag = false;
    int protocol = 0;
    int maxclients = 0;
    std::string codversion;
    bool maplistloaded = false;
    std::vector<std::string> maplist;
    std::string joinpassword;
    Clock::time_point lastslowquery;
    Clock::time_point lastexchange;
    Clock::time_point automsg_due{};
    int automsg_line = 0;

    std::deque<std::string> commands;
    mutable std::mutex lock;

    ServerVariables serverinfo;
    StatusPlayers playerinfo;
    RconPlayers statusinfo;
    MergedPlayers statusinfoaddon;

    // The servers.cfg layout of this class.
    static const objrec::ObjectClass& objectClass();
    // Values in property order, with the rcon password protected; nullopt (reason in `error`) when the
    // password cannot be protected, so that it is never written in the clear.
    std::optional<std::vector<objrec::PropValue>> toRecord(std::string* error = nullptr) const;
    // Applies the values read from a record; properties absent there keep their defaults.
    void fromRecord(const objrec::ObjectValues& values);
    // Sets a new rcon password and forgets a stored value that could not be opened.
    void setRconPassword(std::string password);
    // A stored protected password that this user's key could not open; kept so that saving does not lose it.
    const std::string& unreadableRconpw() const { return m_unreadableRconpw; }

private:
    std::string m_unreadableRconpw;
};

} // namespace korvix
