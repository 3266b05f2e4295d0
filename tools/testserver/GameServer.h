#pragma once

#include "ContentGenerator.h"
#include "Edition.h"
#include "ServerConfig.h"
#include "VariableTable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::testserver {

class PrintRedirect;

using Clock = std::chrono::steady_clock;

struct RconLogEntry
{
    enum class Outcome {
        Executed, // right password: the command ran
        BadPassword,
        NoPassword, // the server has no rcon password set
        Gated,      // dropped by the one-per-500-ms rcon gate
        Silent,     // the server is silent and ignored it
    };
    Clock::time_point received;
    std::string from;    // sender "ip:port"
    std::string command; // as sent, without the password; values of password variables hidden
    Outcome outcome = Outcome::Executed;
};

struct Ban
{
    std::string name;
    int guid = 0;
    std::string ip;
    bool temporary = false;
};

// One simulated game server: its variables, players and files, and the replies the game would send.
// Sockets are the farm's; this class turns one received datagram into the reply datagrams. Every
// public method is thread-safe.
class GameServer
{
public:
    struct Reply
    {
        std::vector<std::string> datagrams; // in sending order, knobs applied
        Clock::duration delay{};
        std::optional<RconLogEntry> rcon; // the log entry an rcon request made
    };

    explicit GameServer(ServerConfig config);
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    Edition edition() const { return m_edition; }
    std::uint16_t port() const { return m_port.load(); }
    // The farm reports the bound port; net_port follows it.
    void setPort(std::uint16_t port);

    Knobs knobs() const;
    void setKnobs(const Knobs& knobs);
    void setDelay(int delayMs, int jitterMs = 0);
    void setDropRate(double rate);
    void setReplyDropRate(double rate);
    void setReorder(bool on);
    void setSilent(bool on);
    void setRconGate(bool on);
    void setChurnInterval(int intervalMs);
    void setPrintChunkSize(std::size_t size);

    // The variable's current value; nullopt when the server has no such variable.
    std::optional<std::string> variable(std::string_view name) const;
    // Sets a variable as the engine itself would: read-only and latched ones change at once.
    void setVariable(std::string_view name, std::string_view value, bool serverInfo = false);
    std::string mapname() const;
    std::string gametype() const;
    std::string rconPassword() const;
    void setRconPassword(std::string_view password);

    std::vector<Player> players() const; // by slot
    // Adds a player in its slot (or the lowest free one); returns the slot, or -1 when none is free.
    int addPlayer(Player player);
    bool removePlayer(int slot);
    std::vector<Ban> bans() const;

    std::vector<RconLogEntry> rconLog() const;
    void clearRconLog();
    std::size_t datagramCount() const; // everything that reached the socket, lost requests included
    std::size_t getstatusCount() const;
    std::size_t getinfoCount() const;
    std::size_t churnCount() const;
    // Wait until the log holds `entries` entries, `count` datagrams or getstatus queries arrived, or
    // `count` churn steps ran; false when the timeout passed first.
    bool waitForRconLog(std::size_t entries, std::chrono::milliseconds timeout) const;
    bool waitForDatagramCount(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForGetstatusCount(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForChurnCount(std::size_t count, std::chrono::milliseconds timeout) const;

    // The farm's loop: one datagram from `from` received at `now`.
    Reply receive(std::string_view datagram, std::string_view from, Clock::time_point now);
    // The farm's loop: runs a due churn step; returns when the server next wants a tick.
    Clock::time_point tick(Clock::time_point now);

    // What the server would put in a getstatus or getinfo reply right now (header included).
    std::string statusResponse(std::string_view challenge = {}) const;
    std::string infoResponse(std::string_view challenge = {}) const;

private:
    using Words = std::vector<std::string>;
    using InfoPairs = std::vector<std::pair<std::string, std::string>>;

    std::string statusResponseLocked(std::string_view challenge) const;
    std::string infoResponseLocked(std::string_view challenge) const;
    InfoPairs serverInfoLocked(std::string_view challenge) const;
    std::string modValueLocked() const;

    std::vector<std::string> handleRcon(std::string_view line, std::string_view from, Clock::time_point now,
                                        std::optional<RconLogEntry>& logged);
    void execute(std::string_view command, PrintRedirect& out, int depth);
    bool executeCommand(const Words& words, PrintRedirect& out, int depth);
    bool executeVariable(const Words& words, PrintRedirect& out);
    std::string redact(std::string_view command) const;

    void cmdStatus(PrintRedirect& out);
    void cmdServerInfo(PrintRedirect& out);
    void cmdDir(const Words& words, PrintRedirect& out);
    void cmdSet(const Words& words, unsigned createFlags, PrintRedirect& out);
    void cmdTell(const Words& words, PrintRedirect& out);
    void cmdKickNumber(const Words& words, PrintRedirect& out, std::string_view usage, int banKind);
    void cmdKickName(const Words& words, PrintRedirect& out, std::string_view usage, int banKind);
    void cmdUnban(const Words& words, PrintRedirect& out);
    void cmdMap(const Words& words, PrintRedirect& out);
    void cmdMapRotate(PrintRedirect& out);
    void cmdExec(const Words& words, PrintRedirect& out, int depth);
    void cmdVariableList(PrintRedirect& out);
    bool cmdPunkBuster(const Words& words, PrintRedirect& out);

    void changeMap(const std::string& map, PrintRedirect& out);
    void printQuery(const Variable& v, PrintRedirect& out) const;
    Player* playerInSlot(int slot);
    Player* playerByNumber(const std::string& word, PrintRedirect& out);
    Player* playerByName(const std::string& name, PrintRedirect& out);
    void dropPlayer(int slot, int banKind);
    int freeSlotLocked() const;
    int addPlayerLocked(Player player);
    const GameFile* findFile(std::string_view path) const;
    std::string mapFilePath(std::string_view map) const;
    std::size_t chunkSizeLocked() const;
    void finishReply(Reply& reply);
    bool chance(double rate);

    const Edition m_edition;
    std::atomic<std::uint16_t> m_port{0};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Knobs m_knobs;
    VariableTable m_vars;
    std::vector<Player> m_players; // sorted by slot
    std::vector<GameFile> m_files;
    std::vector<Ban> m_bans;
    std::vector<RconLogEntry> m_log;
    std::size_t m_datagramCount = 0;
    std::size_t m_getstatusCount = 0;
    std::size_t m_getinfoCount = 0;
    std::size_t m_churnCount = 0;
    std::optional<Clock::time_point> m_lastRcon;
    std::mt19937_64 m_netRng;
    std::mt19937_64 m_churnRng;
    ContentGenerator m_generator;
    std::set<int> m_churnJoined; // slots that started connecting at the last churn step
    int m_churnIntervalApplied = 0;
    Clock::time_point m_nextChurn = Clock::time_point::max();
};

} // namespace korvix::testserver
