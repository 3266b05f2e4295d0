#pragma once

#include "Edition.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvix::testserver {

// Connecting players read "CNCT" in the status table and ping 999 in getstatus; zombies (just
// dropped) show "ZMBI" in the status table only.
enum class PlayerState { Active, Connecting, Zombie };

struct Player
{
    int slot = -1; // client number; -1 takes the lowest free slot
    std::string name;
    int score = 0;
    int ping = 50;
    PlayerState state = PlayerState::Active;
    int guid = 0;                  // 0 when the player has no key
    std::string ip = "192.0.2.10"; // "bot" and "loopback" print without a port
    std::uint16_t port = 28960;    // the games print it as a signed 16-bit number
    int qport = 1500;
    int rate = 25000;
    int lastmsg = 0;
};

// Behaviour of the network and of the server process around the protocol. All of it can change
// while the farm runs.
struct Knobs
{
    int delayMs = 0;                // every reply waits this long
    int jitterMs = 0;               // plus or minus up to this much, once per reply
    double dropRate = 0.0;          // share of requests lost before the server sees them
    double replyDropRate = 0.0;     // share of reply datagrams lost on the way back
    bool reorder = false;           // multi-datagram replies go out second, first, third, ...
    bool silent = false;            // the server answers nothing at all
    bool rconGate = false;          // the games' one rcon request per 500 ms, the rest dropped silently
    int churnIntervalMs = 0;        // every interval one player leaves and a new one starts connecting
    std::size_t printChunkSize = 0; // 0: the edition's redirect buffer
};

// A variable to add or override. A new variable is visible in getstatus only with serverInfo; an
// existing one keeps its flags.
struct VariableSetting
{
    std::string name;
    std::string value;
    bool serverInfo = false;
};

// A file in the server's folders, for dir listings and exec. Paths are relative to the game folder
// ("maps/mp/mp_toujane.d3dbsp", "server.cfg"); content is what exec runs.
struct GameFile
{
    std::string path;
    std::string content;
};

struct ServerConfig
{
    Edition edition = Edition::Cod2;
    int protocol = 0;       // 0: the edition's own
    std::uint16_t port = 0; // 0: an ephemeral port
    std::string hostname = "Korvix2 Test Server";
    std::string mapname = "mp_toujane";
    std::string gametype = "tdm";
    int maxClients = 20;
    std::string rconPassword; // empty: the server has none set
    std::string joinPassword; // g_password; pswrd reads 1 when set
    std::vector<VariableSetting> variables;
    std::vector<Player> players;
    std::vector<GameFile> files; // empty: the edition's stock maps and config files
    Knobs knobs;
    std::uint64_t seed = 1;       // drops, jitter and churn are reproducible from it
    bool publicAddresses = false; // players joining by churn come from public networks (demo flags)
};

} // namespace korvix::testserver
