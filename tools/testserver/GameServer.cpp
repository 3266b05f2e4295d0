/*
 * Answers the games' out-of-band queries and rcon commands from an in-memory model of variables,
 * players, bans and files, and hands back datagrams without sending them itself. receive() routes
 * each datagram to the status, info or rcon code, and finishReply then applies reordering, loss
 * and delay to the result. An rcon line passes the silent, gate and password checks before
 * execute() runs it, with its text going into a PrintRedirect that yields the reply datagrams.
 * tick() moves players in and out over time and returns the moment it next has work. Entry points
 * take m_mutex once and the helpers below them rely on it being held, so a helper must not call an
 * entry point. Changes to counters and the rcon log signal m_changed, which wakes the waitFor
 * calls.
 */
#include "GameServer.h"

#include "CommandLine.h"
#include "PrintRedirect.h"
#include "StockContent.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace korvix::testserver {
namespace {

// Four 0xFF bytes. Datagrams without them are counted but not answered, and the text of a request
// starts at index 4.
constexpr std::string_view kOutOfBand = "\xFF\xFF\xFF\xFF";
// encodeInfo keeps its result below this, so at most 1023 characters.
constexpr std::size_t kMaxInfoString = 1024;
// An rcon command runs at depth 0 and the script it starts at depth 1. cmdExec refuses at depth 8,
// which ends a script that executes itself.
constexpr int kMaxScriptDepth = 8;
constexpr std::size_t kMaxConsoleLine = 1023;
// Measured from the last rcon that got past the gate, so requests dropped in between do not
// lengthen the wait.
constexpr auto kRconGateInterval = std::chrono::milliseconds(500);

// Unscoped, so the values convert to the plain int that dropPlayer and the kick commands take.
enum BanKind { NoBan = 0, PermanentBan = 1, TemporaryBan = 2 };

// Right-aligns a number in a table column. A number wider than the column is kept whole and pushes
// the rest of the row along: 7 in width 3 gives two spaces and "7", while 12345 in width 3 stays
// "12345".
std::string padLeft(long long value, std::size_t width)
{
    std::string digits = std::to_string(value);
    // Without this test the unsigned subtraction would wrap for a long number.
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), ' ');
    return digits;
}

// Changes only A to Z, whatever the locale, so bytes above 127 in names and commands pass through
// untouched.
std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
// An empty suffix fits every text, which is how "dir" without an extension lists a whole folder.
bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The games' string reader: the text up to the first newline or zero byte, at most 1023 bytes, with
// "%" made harmless. CoD1 and UO also turn bytes above 127 into dots; CoD2 1.3 keeps them.
std::string readCommandLine(std::string_view datagram, Edition edition)
{
    std::string line;
    for (std::size_t i = kOutOfBand.size(); i < datagram.size() && line.size() < 1023; ++i) {
        // Taken as unsigned, since with a signed char the bytes above 127 would be negative and
        // miss the test below.
        auto c = static_cast<unsigned char>(datagram[i]);
        if (c == 0 || c == '\n')
            break;
        // The dot replaces the byte, so the line keeps its length. Password and command are both
        // read after this change: "50%" arrives as "50.".
        if (c == '%' || (c > 127 && edition != Edition::Cod2))
            c = '.';
        line += static_cast<char>(c);
    }
    return line;
}

// Names compared without colour codes, as the games look players up by name.
std::string withoutColours(std::string_view name)
{
    // Drops a caret together with the character after it, so "^1Red^7" becomes "Red". A caret at
    // the end or in front of another caret stays: "^^1x" becomes "^x".
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '^' && i + 1 < name.size() && name[i + 1] != '^') {
            ++i;
            continue;
        }
        out += name[i];
    }
    return out;
}

// Accepts a text only if all of it is a number in int range. "12a", an empty text, a leading space
// or plus sign and an overflowing number give nullopt; "-3" gives -3.
std::optional<int> parseInt(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// False for an empty text. playerByNumber uses this to tell a word that is no number from a number
// that is out of range.
bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bots and loopback players have no port in their address, and an empty address counts as a bot.
// For the others, ports above 32767 come out negative: 60000 is printed as -5536.
std::string addressText(const Player& p)
{
    if (p.ip.empty() || p.ip == "bot" || p.ip == "loopback")
        return p.ip.empty() ? std::string("bot") : p.ip;
    // NET_AdrToString prints the port as a signed short.
    return p.ip + ":" + std::to_string(static_cast<std::int16_t>(p.port));
}

// A backslash separates keys and values in an info string, so one inside a value would shift all
// pairs after it. cmdSet applies the same test to variable names.
bool infoAllowed(std::string_view text)
{
    return text.find_first_of("\\;\"") == std::string_view::npos;
}

// Info_SetValueForKey's rules: keys or values with "\", ";" or '"' and empty values are left out, and
// a pair that would overflow the info string is skipped.
std::string encodeInfo(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string info;
    for (const auto& [key, value] : pairs) {
        if (value.empty() || !infoAllowed(key) || !infoAllowed(value))
            continue;
        const std::string pair = "\\" + key + "\\" + value;
        // Only the pair that does not fit is skipped, and a shorter one after it can still go in.
        // With 1000 characters gathered, a pair of 24 is left out and a pair of 23 fills the
        // string to 1023.
        if (info.size() + pair.size() >= kMaxInfoString)
            continue;
        info += pair;
    }
    return info;
}

// Holds the spellings of all editions at once, so redact needs no edition check.
bool isPasswordVariable(std::string_view name)
{
    return equalsNoCase(name, "rconpassword") || equalsNoCase(name, "rcon_password") ||
           equalsNoCase(name, "g_password") || equalsNoCase(name, "sv_privatePassword");
}

// After one of these words the variable name is the second word, otherwise it is the first.
bool isSetCommand(std::string_view word)
{
    return equalsNoCase(word, "set") || equalsNoCase(word, "seta") || equalsNoCase(word, "sets") ||
           equalsNoCase(word, "setu");
}

// Hex digits standing in for a PunkBuster GUID, stable per player.
std::string punkBusterGuid(const Player& p)
{
    // Built from guid and qport alone, so the player list and the kick and ban messages show the
    // same digits for a player. The unsigned arithmetic is meant to wrap at 64 bits.
    std::uint64_t x = static_cast<std::uint64_t>(p.guid) * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(p.qport);
    std::string out;
    constexpr std::string_view hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        // Each round scrambles x further and turns its low four bits into one hex digit, giving 32
        // digits after 32 rounds.
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        out += hex[x & 15u];
    }
    return out;
}

} // namespace

// The order of the steps matters. Stock variables come first, the configured values replace them,
// and the free list of settings comes last so that it wins over both. Players follow at the end
// because the search for a free slot reads sv_maxclients. The random streams are separate, so
// packet loss and jitter do not alter which players the churn picks.
GameServer::GameServer(ServerConfig config)
    : m_edition(config.edition)
    , m_port(config.port)
    , m_knobs(config.knobs)
    , m_netRng(config.seed)
    , m_churnRng(config.seed ^ 0x5DEECE66Dull)
    , m_generator(config.seed + 1)
{
    m_generator.usePublicAddresses(config.publicAddresses);
    // Zero or a negative number asks for the edition's own protocol.
    const int protocol = config.protocol > 0 ? config.protocol : defaultProtocol(m_edition);
    defineStockVariables(m_vars, m_edition, protocol);
    m_vars.set("sv_hostname", config.hostname, 0, true);
    m_vars.set("mapname", config.mapname, 0, true);
    m_vars.set("g_gametype", config.gametype, 0, true);
    m_vars.set("sv_maxclients", std::to_string(config.maxClients), 0, true);
    m_vars.set(rconPasswordVariable(m_edition), config.rconPassword, 0, true);
    m_vars.set("g_password", config.joinPassword, 0, true);
    for (const auto& setting : config.variables)
        m_vars.set(setting.name, setting.value, setting.serverInfo ? ServerInfo : 0u, true);
    // Configured files replace the stock set instead of adding to it, so maps that should load
    // must be in the list.
    m_files = config.files.empty() ? stockFiles(m_edition) : std::move(config.files);
    for (auto& player : config.players) {
        // A negative result means the requested slot is taken or the table is full. Throwing here
        // keeps a test from starting with fewer players than it asked for.
        if (addPlayerLocked(std::move(player)) < 0)
            throw std::invalid_argument("test server: no free slot for a configured player");
    }
}

// ---- knobs and state, for tests ----

void GameServer::setPort(std::uint16_t port)
{
    std::lock_guard lock(m_mutex);
    m_port.store(port);
    // Kept in step with m_port, so a query for net_port over rcon shows the same number.
    m_vars.set("net_port", std::to_string(port), 0, true);
}

Knobs GameServer::knobs() const
{
    std::lock_guard lock(m_mutex);
    return m_knobs;
}

// Replaces all knobs at once. A changed churn interval is noticed by the next tick().
void GameServer::setKnobs(const Knobs& knobs)
{
    std::lock_guard lock(m_mutex);
    m_knobs = knobs;
}

// Jitter spreads the delay both ways: 100 with a jitter of 30 gives waits from 70 to 130 ms.
void GameServer::setDelay(int delayMs, int jitterMs)
{
    std::lock_guard lock(m_mutex);
    m_knobs.delayMs = delayMs;
    m_knobs.jitterMs = jitterMs;
}

// Loss on the way in: the datagram is counted, but no command runs and nothing is logged.
void GameServer::setDropRate(double rate)
{
    std::lock_guard lock(m_mutex);
    m_knobs.dropRate = rate;
}

// Loss on the way out: the command has already run and been logged, and each reply datagram is
// lost or kept on its own.
void GameServer::setReplyDropRate(double rate)
{
    std::lock_guard lock(m_mutex);
    m_knobs.replyDropRate = rate;
}

void GameServer::setReorder(bool on)
{
    std::lock_guard lock(m_mutex);
    m_knobs.reorder = on;
}

// Queries are still counted and rcon requests still logged in this state, but nothing is answered
// and no rcon command runs.
void GameServer::setSilent(bool on)
{
    std::lock_guard lock(m_mutex);
    m_knobs.silent = on;
}

// The time of the last rcon is also noted while the gate is off, so turning it on can affect the
// very next request.
void GameServer::setRconGate(bool on)
{
    std::lock_guard lock(m_mutex);
    m_knobs.rconGate = on;
}

// Zero or less stops the churn.
void GameServer::setChurnInterval(int intervalMs)
{
    std::lock_guard lock(m_mutex);
    m_knobs.churnIntervalMs = intervalMs;
}

// Zero returns to the edition's own size. The next rcon request picks up the change.
void GameServer::setPrintChunkSize(std::size_t size)
{
    std::lock_guard lock(m_mutex);
    m_knobs.printChunkSize = size;
}

// Tells a variable that does not exist (nullopt) from one that is set to an empty text.
std::optional<std::string> GameServer::variable(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    if (const Variable* v = m_vars.find(name))
        return v->value;
    return std::nullopt;
}

void GameServer::setVariable(std::string_view name, std::string_view value, bool serverInfo)
{
    std::lock_guard lock(m_mutex);
    m_vars.set(name, value, serverInfo ? ServerInfo : 0u, true);
}

std::string GameServer::mapname() const
{
    std::lock_guard lock(m_mutex);
    return m_vars.value("mapname");
}

std::string GameServer::gametype() const
{
    std::lock_guard lock(m_mutex);
    return m_vars.value("g_gametype");
}

std::string GameServer::rconPassword() const
{
    std::lock_guard lock(m_mutex);
    return m_vars.value(rconPasswordVariable(m_edition));
}

void GameServer::setRconPassword(std::string_view password)
{
    std::lock_guard lock(m_mutex);
    m_vars.set(rconPasswordVariable(m_edition), password, 0, true);
}

// Returns a copy ordered by slot, which later joins and kicks do not touch.
std::vector<Player> GameServer::players() const
{
    std::lock_guard lock(m_mutex);
    return m_players;
}

// Returns the slot used, or -1 if the requested one is taken or none is free. A negative slot in
// the player asks for the lowest free one.
int GameServer::addPlayer(Player player)
{
    std::lock_guard lock(m_mutex);
    return addPlayerLocked(std::move(player));
}

bool GameServer::removePlayer(int slot)
{
    std::lock_guard lock(m_mutex);
    if (!playerInSlot(slot))
        return false;
    dropPlayer(slot, NoBan);
    return true;
}

std::vector<Ban> GameServer::bans() const
{
    std::lock_guard lock(m_mutex);
    return m_bans;
}

std::vector<RconLogEntry> GameServer::rconLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

// Also restarts the count that waitForRconLog compares with, since it looks at the entries now in
// the log.
void GameServer::clearRconLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

std::size_t GameServer::datagramCount() const
{
    std::lock_guard lock(m_mutex);
    return m_datagramCount;
}

// Counts from the start of the server, not from this call, so a total already reached returns at
// once. The wait releases the mutex while it sleeps, which lets receive() go on. False means the
// timeout passed first.
bool GameServer::waitForDatagramCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_datagramCount >= count; });
}

std::size_t GameServer::getstatusCount() const
{
    std::lock_guard lock(m_mutex);
    return m_getstatusCount;
}

std::size_t GameServer::getinfoCount() const
{
    std::lock_guard lock(m_mutex);
    return m_getinfoCount;
}

std::size_t GameServer::churnCount() const
{
    std::lock_guard lock(m_mutex);
    return m_churnCount;
}

bool GameServer::waitForRconLog(std::size_t entries, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_log.size() >= entries; });
}

bool GameServer::waitForGetstatusCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_getstatusCount >= count; });
}

// Only tick() raises this count, so another thread has to keep calling it during the wait.
bool GameServer::waitForChurnCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_churnCount >= count; });
}

// Gives the text a getstatus would get, without raising counters or applying the network knobs.
std::string GameServer::statusResponse(std::string_view challenge) const
{
    std::lock_guard lock(m_mutex);
    return statusResponseLocked(challenge);
}

std::string GameServer::infoResponse(std::string_view challenge) const
{
    std::lock_guard lock(m_mutex);
    return infoResponseLocked(challenge);
}

// ---- the network side ----

GameServer::Reply GameServer::receive(std::string_view datagram, std::string_view from, Clock::time_point now)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        // Counted before any check, so tests also see datagrams that are malformed, lost or left
        // unanswered.
        ++m_datagramCount;
        m_changed.notify_all();
        if (datagram.size() < kOutOfBand.size() || datagram.substr(0, kOutOfBand.size()) != kOutOfBand)
            return reply;
        // Loss is decided before the text is read, so a lost rcon neither runs nor starts the gate
        // interval.
        if (chance(m_knobs.dropRate))
            return reply;
        const std::string line = readCommandLine(datagram, m_edition);
        const Words words = tokenize(line);
        if (words.empty())
            return reply;
        const std::string& command = words[0];
        // Only the first word after the command is echoed. Without one the challenge is empty and
        // encodeInfo leaves the pair out.
        const std::string challenge = words.size() > 1 ? words[1] : std::string();
        if (equalsNoCase(command, "getstatus")) {
            ++m_getstatusCount;
            m_changed.notify_all();
            if (!m_knobs.silent)
                reply.datagrams.push_back(statusResponseLocked(challenge));
        } else if (equalsNoCase(command, "getinfo")) {
            ++m_getinfoCount;
            m_changed.notify_all();
            if (!m_knobs.silent)
                reply.datagrams.push_back(infoResponseLocked(challenge));
        } else if (equalsNoCase(command, "rcon")) {
            // handleRcon deals with the silent knob itself because a silenced request must still
            // reach the log. It gets the whole line, not the words, to split password and command.
            reply.datagrams = handleRcon(line, from, now, reply.rcon);
        }
        finishReply(reply);
    }
    return reply;
}

// Rates at or beyond 0 and 1 are settled without drawing a number. A knob that is off therefore
// does not advance the random stream, and a rate of 1 is certain.
bool GameServer::chance(double rate)
{
    if (rate <= 0.0)
        return false;
    if (rate >= 1.0)
        return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_netRng) < rate;
}

void GameServer::finishReply(Reply& reply)
{
    // Only the first two datagrams trade places, before loss is applied: A, B, C becomes B, A, C,
    // and if B is then lost, A and C remain.
    if (m_knobs.reorder && reply.datagrams.size() >= 2)
        std::swap(reply.datagrams[0], reply.datagrams[1]);
    if (m_knobs.replyDropRate > 0.0) {
        std::vector<std::string> kept;
        for (auto& datagram : reply.datagrams) {
            // Each datagram gets its own draw, so a long rcon reply can arrive with a gap in the
            // middle.
            if (!chance(m_knobs.replyDropRate))
                kept.push_back(std::move(datagram));
        }
        reply.datagrams = std::move(kept);
    }
    int delay = m_knobs.delayMs;
    // One draw covers the whole reply, so its datagrams share a delay.
    if (m_knobs.jitterMs > 0)
        delay += std::uniform_int_distribution<int>(-m_knobs.jitterMs, m_knobs.jitterMs)(m_netRng);
    // Jitter larger than the delay can go below zero: 10 with a jitter of 30 may give -20, which
    // becomes no wait at all.
    reply.delay = std::chrono::milliseconds(std::max(0, delay));
}

// Runs at most one churn step and returns when the next is due. The caller can sleep until then,
// but a knob changed meanwhile takes effect only at the next call.
Clock::time_point GameServer::tick(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const int interval = m_knobs.churnIntervalMs;
    if (interval <= 0) {
        // Forgetting the interval makes a later switch-on wait a full interval first, even if the
        // same number is set again.
        m_churnIntervalApplied = 0;
        m_nextChurn = Clock::time_point::max();
        return m_nextChurn;
    }
    // A new interval starts counting from now instead of causing a step at once.
    if (interval != m_churnIntervalApplied) {
        m_churnIntervalApplied = interval;
        m_nextChurn = now + std::chrono::milliseconds(interval);
        return m_nextChurn;
    }
    if (now < m_nextChurn)
        return m_nextChurn;

    // Those who started connecting at the last step are in the game now.
    for (auto& p : m_players) {
        // Players that a test added as Connecting are not in the set and keep their state.
        if (m_churnJoined.count(p.slot) && p.state == PlayerState::Connecting) {
            p.state = PlayerState::Active;
            p.ping = std::uniform_int_distribution<int>(20, 200)(m_churnRng);
        }
    }
    m_churnJoined.clear();
    // The distribution needs at least one player to choose from. Leaving comes before joining, so
    // on a full server the newcomer finds a slot.
    if (!m_players.empty()) {
        const auto leaving = std::uniform_int_distribution<std::size_t>(0, m_players.size() - 1)(m_churnRng);
        dropPlayer(m_players[leaving].slot, NoBan);
    }
    Player joining = m_generator.player();
    joining.state = PlayerState::Connecting;
    joining.score = 0;
    joining.ping = 999;
    const int slot = addPlayerLocked(std::move(joining));
    // Without a free slot nobody joins, yet the step still counts.
    if (slot >= 0)
        m_churnJoined.insert(slot);
    ++m_churnCount;
    m_changed.notify_all();
    // Counted from now and not from the time the step was due, so a late call does not set off a
    // row of catch-up steps.
    m_nextChurn = now + std::chrono::milliseconds(interval);
    return m_nextChurn;
}

// ---- out-of-band replies ----

std::string GameServer::modValueLocked() const
{
    // A mod folder in fs_game is enough for "1", and so is sv_pure at exactly "0".
    return (!m_vars.value("fs_game").empty() || m_vars.value("sv_pure") == "0") ? "1" : "0";
}

// Gathers the variables flagged ServerInfo and adds pairs that are worked out on the spot. Both
// the getstatus reply and the serverinfo command are built from this list.
GameServer::InfoPairs GameServer::serverInfoLocked(std::string_view challenge) const
{
    InfoPairs pairs;
    for (const Variable* v : m_vars.sorted()) {
        if (v->flags & ServerInfo)
            pairs.emplace_back(v->name, v->value);
    }
    // Tells only whether a join password is set, not what it is.
    const std::string pswrd = m_vars.value("g_password").empty() ? "0" : "1";
    if (m_edition == Edition::Cod2) {
        // CoD2 adds these after the variables, in this order.
        pairs.emplace_back("challenge", std::string(challenge));
        pairs.emplace_back("pswrd", pswrd);
        pairs.emplace_back("mod", modValueLocked());
    } else {
        pairs.emplace_back("pswrd", pswrd);
        pairs.emplace_back("mod", modValueLocked());
        // Puts pswrd and mod in their alphabetical places among the variables. The challenge is
        // added after the sort so that it stays last.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& a, const auto& b) { return NoCaseLess()(a.first, b.first); });
        pairs.emplace_back("challenge", std::string(challenge));
    }
    return pairs;
}

// The reply is a header line, the info string, and then one line per player holding score, ping
// and quoted name, such as 12 48 "Soldier". Zombies are left out here although the rcon status
// table lists them.
std::string GameServer::statusResponseLocked(std::string_view challenge) const
{
    std::string reply(kOutOfBand);
    reply += "statusResponse\n";
    reply += encodeInfo(serverInfoLocked(challenge));
    reply += '\n';
    for (const auto& p : m_players) {
        if (p.state == PlayerState::Zombie)
            continue;
        // Players still connecting show 999, and real pings are capped at that number too.
        const int ping = p.state == PlayerState::Active ? std::min(p.ping, 999) : 999;
        reply += std::to_string(p.score) + " " + std::to_string(ping) + " \"" + p.name + "\"\n";
    }
    return reply;
}

std::string GameServer::infoResponseLocked(std::string_view challenge) const
{
    // The lowest slots are the private ones. Players in them are not counted, and the advertised
    // size shrinks by the same number: 32 slots with 4 private ones are reported as 28.
    const int privateClients = m_vars.integer("sv_privateClients");
    const auto clients = std::count_if(m_players.begin(), m_players.end(), [&](const Player& p) {
        return p.state != PlayerState::Zombie && p.slot >= privateClients;
    });
    // Only the text "1" counts as on; values such as "2" or an empty text are reported as "0".
    auto flag = [this](std::string_view name) {
        return m_vars.value(name) == "1" ? std::string("1") : std::string("0");
    };

    InfoPairs pairs;
    pairs.emplace_back("challenge", std::string(challenge));
    pairs.emplace_back("protocol", m_vars.value("protocol"));
    pairs.emplace_back("hostname", m_vars.value("sv_hostname"));
    pairs.emplace_back("mapname", m_vars.value("mapname"));
    // On an empty server the pair is missing instead of zero, so a reader must take its absence as
    // 0.
    if (clients > 0)
        pairs.emplace_back("clients", std::to_string(clients));
    pairs.emplace_back("sv_maxclients", std::to_string(m_vars.integer("sv_maxclients") - privateClients));
    pairs.emplace_back("gametype", m_vars.value("g_gametype"));
    // pure, minPing, maxPing and pswrd are sent only when they apply, whereas kc, mod and pb are
    // given as 0 or 1 either way.
    if (m_vars.value("sv_pure") == "1")
        pairs.emplace_back("pure", "1");
    if (m_vars.integer("sv_minPing") != 0)
        pairs.emplace_back("minPing", m_vars.value("sv_minPing"));
    if (m_vars.integer("sv_maxPing") != 0)
        pairs.emplace_back("maxPing", m_vars.value("sv_maxPing"));
    pairs.emplace_back("kc", flag("scr_killcam"));
    if (m_edition == Edition::Cod2)
        pairs.emplace_back("hw", "1");
    pairs.emplace_back("mod", modValueLocked());
    if (m_edition == Edition::Cod2)
        pairs.emplace_back("voice", flag("sv_voice"));
    pairs.emplace_back("pb", flag("sv_punkbuster"));
    if (!m_vars.value("g_password").empty())
        pairs.emplace_back("pswrd", "1");

    std::string reply(kOutOfBand);
    reply += "infoResponse\n";
    reply += encodeInfo(pairs);
    return reply;
}

// ---- rcon ----

std::size_t GameServer::chunkSizeLocked() const
{
    return m_knobs.printChunkSize > 0 ? m_knobs.printChunkSize : defaultPrintChunkSize(m_edition);
}

// Hides the value when a command sets a password variable, with or without a set word in front:
// "set g_password abc" is logged as "set g_password ********". Other commands are returned as they
// came.
std::string GameServer::redact(std::string_view command) const
{
    const Words words = tokenize(command);
    const std::size_t nameIndex = (!words.empty() && isSetCommand(words[0])) ? 1 : 0;
    // With no word after the name the command is a mere query and holds nothing to hide.
    if (words.size() <= nameIndex + 1 || !isPasswordVariable(words[nameIndex]))
        return std::string(command);
    std::string out;
    for (std::size_t i = 0; i <= nameIndex; ++i)
        out += words[i] + " ";
    return out + "********";
}

// Logs each request exactly once, whatever becomes of it. An empty result means no answer at all,
// while a missing or wrong password is answered with a message.
std::vector<std::string> GameServer::handleRcon(std::string_view line, std::string_view from, Clock::time_point now,
                                                std::optional<RconLogEntry>& logged)
{
    auto request = splitRcon(line);
    // The games gather the command into a 1024-byte console buffer: a longer line arrives cut.
    if (request && request->command.size() > kMaxConsoleLine)
        request->command.resize(kMaxConsoleLine);
    RconLogEntry entry;
    entry.received = now;
    entry.from = std::string(from);
    // A line that splitRcon could not split is logged with an empty command and later treated as a
    // bad password.
    entry.command = redact(request ? request->command : std::string());
    // A copy goes to the log and one to the caller. Waiters woken here can go on only after
    // receive() releases the mutex, and by then the command has finished.
    auto record = [&](RconLogEntry::Outcome outcome) {
        entry.outcome = outcome;
        m_log.push_back(entry);
        logged = entry;
        m_changed.notify_all();
    };

    if (m_knobs.silent) {
        record(RconLogEntry::Outcome::Silent);
        return {};
    }
    // With requests at 0, 300 and 600 ms the first and third are answered. The one at 300 does not
    // move m_lastRcon, so the third is measured from 0.
    if (m_knobs.rconGate && m_lastRcon && now - *m_lastRcon < kRconGateInterval) {
        record(RconLogEntry::Outcome::Gated);
        return {};
    }
    // Set before the password check, so a rejected request starts the interval as well.
    m_lastRcon = now;

    PrintRedirect out(chunkSizeLocked());
    const std::string password = m_vars.value(rconPasswordVariable(m_edition));
    RconLogEntry::Outcome outcome = RconLogEntry::Outcome::Executed;
    // Tested before the comparison, because an empty password in the request would otherwise equal
    // the unset one.
    if (password.empty()) {
        out.print(m_edition == Edition::Cod2 ? "The server must set 'rcon_password' for clients to use 'rcon'.\n"
                                             : "No rconpassword set on the server.\n");
        outcome = RconLogEntry::Outcome::NoPassword;
    } else if (!request || request->password != password) {
        out.print(m_edition == Edition::Cod2 ? "Invalid password.\n" : "Bad rconpassword.\n");
        outcome = RconLogEntry::Outcome::BadPassword;
    } else {
        execute(request->command, out, 0);
    }
    record(outcome);
    return out.finish();
}

// Commands are tried before variables, so a variable that shares a command's name can be changed
// only through one of the set words. depth counts the scripts around this command.
void GameServer::execute(std::string_view command, PrintRedirect& out, int depth)
{
    const Words words = tokenize(command);
    if (words.empty())
        return;
    if (executeCommand(words, out, depth))
        return;
    // Unknown commands print nothing over rcon.
    executeVariable(words, out);
}

// True means the name was recognised, even if the command printed only its usage text. False sends
// the words on to executeVariable.
bool GameServer::executeCommand(const Words& words, PrintRedirect& out, int depth)
{
    const std::string name = lowerCase(words[0]);
    if (name == "status") {
        cmdStatus(out);
    } else if (name == "serverinfo") {
        cmdServerInfo(out);
    } else if (name == "dir") {
        cmdDir(words, out);
    } else if (name == "set" || name == "seta" || name == "setu") {
        // These three create variables without flags; only "sets" puts a new one into the server
        // info.
        cmdSet(words, 0, out);
    } else if (name == "sets") {
        cmdSet(words, ServerInfo, out);
    } else if (name == "say") {
        // Goes to the players; nothing comes back.
    } else if (name == "tell") {
        cmdTell(words, out);
    } else if (name == "clientkick") {
        cmdKickNumber(words, out, "Usage: clientkick <client number>\n", NoBan);
    } else if (name == "kick") {
        cmdKickName(words, out, "Usage: kick <player name>\nkick all = kick everyone\nkick allbots = kick all bots\n",
                    NoBan);
    } else if (name == "banclient") {
        cmdKickNumber(words, out, "Usage: banClient <client number>\n", PermanentBan);
    } else if (name == "tempbanclient") {
        cmdKickNumber(words, out, "Usage: tempBanClient <client number>\n", TemporaryBan);
    } else if (name == "banuser") {
        cmdKickName(words, out, "Usage: banUser <player name>\n", PermanentBan);
    } else if (name == "tempbanuser") {
        cmdKickName(words, out, "Usage: tempBanUser <player name>\n", TemporaryBan);
    } else if (name == "unbanuser") {
        cmdUnban(words, out);
    } else if (name == "map" || name == "devmap") {
        cmdMap(words, out);
    } else if (name == "map_restart") {
        // Takes the full path of a map change, so latched values take effect. fast_restart below
        // only clears the scores.
        changeMap(m_vars.value("mapname"), out);
    } else if (name == "fast_restart") {
        for (auto& p : m_players)
            p.score = 0;
    } else if (name == "map_rotate") {
        cmdMapRotate(out);
    } else if (name == "exec") {
        cmdExec(words, out, depth);
    } else if ((name == "dvarlist" && m_edition == Edition::Cod2) ||
               (name == "cvarlist" && m_edition != Edition::Cod2)) {
        // The other edition's spelling does not match here and falls through to the variable
        // lookup.
        cmdVariableList(out);
    } else if (name.rfind("pb_sv_", 0) == 0) {
        return cmdPunkBuster(words, out);
    } else {
        return false;
    }
    return true;
}

bool GameServer::executeVariable(const Words& words, PrintRedirect& out)
{
    const Variable* v = m_vars.find(words[0]);
    if (!v)
        return false;
    // A name alone asks for the value, and a name with more words sets it.
    if (words.size() == 1) {
        printQuery(*v, out);
        return true;
    }
    // "sv_hostname My Server" becomes "set sv_hostname My Server", so the name, read-only and
    // latch handling of cmdSet holds for this form too.
    Words asSet = {"set"};
    asSet.insert(asSet.end(), words.begin(), words.end());
    cmdSet(asSet, 0, out);
    return true;
}

// Prints the name as stored, not as typed. The wording differs by edition down to the space after
// "is:", and only CoD2 adds a line on the allowed values. The "^7" after each value ends any
// colour it started.
void GameServer::printQuery(const Variable& v, PrintRedirect& out) const
{
    if (m_edition == Edition::Cod2) {
        out.print("\"" + v.name + "\" is: \"" + v.value + "^7\" default: \"" + v.resetValue + "^7\"\n");
        if (v.latchPending)
            out.print("latched: \"" + v.latchedValue + "\"\n");
        out.print("  " + (v.domain.empty() ? std::string("Domain is any text") : v.domain) + "\n");
        return;
    }
    out.print("\"" + v.name + "\" is:\"" + v.value + "^7\" default:\"" + v.resetValue + "^7\"\n");
    if (v.latchPending)
        out.print("latched: \"" + v.latchedValue + "\"\n");
}

// Prints the player table of the status command. Widths are minimums, so a long name or address
// moves the columns after it and a reader cannot rely on fixed positions.
void GameServer::cmdStatus(PrintRedirect& out)
{
    out.print("map: " + m_vars.value("mapname") + "\n");
    out.print("num score ping guid   name            lastmsg address               qport rate\n");
    out.print("--- ----- ---- ------ --------------- ------- --------------------- ----- -----\n");
    for (const auto& p : m_players) {
        out.print(padLeft(p.slot, 3) + " ");
        out.print(padLeft(p.score, 5) + " ");
        // Both words are four characters wide like the ping column, which keeps the row aligned.
        if (p.state == PlayerState::Connecting)
            out.print("CNCT ");
        else if (p.state == PlayerState::Zombie)
            out.print("ZMBI ");
        else
            out.print(padLeft(std::min(p.ping, 999), 4) + " ");
        out.print(padLeft(p.guid, 6) + " ");
        // The colour reset counts towards the 16 columns: a name of 10 characters becomes 12 and
        // gets 4 spaces, and one of 14 gets none.
        const std::string name = p.name + "^7";
        out.print(name);
        if (name.size() < 16)
            out.print(std::string(16 - name.size(), ' '));
        out.print(padLeft(p.lastmsg, 7) + " ");
        const std::string address = addressText(p);
        out.print(address);
        if (address.size() < 22)
            out.print(std::string(22 - address.size(), ' '));
        out.print(padLeft(p.qport, 5));
        out.print(" " + padLeft(p.rate, 5));
        out.print("\n");
    }
    out.print("\n");
}

void GameServer::cmdServerInfo(PrintRedirect& out)
{
    out.print("Server info settings:\n");
    // The empty challenge is dropped by encodeInfo, so it does not show up in the table.
    const std::string info = encodeInfo(serverInfoLocked({}));
    // Walk the encoded string so the table shows exactly what getstatus carries.
    std::size_t i = 1;
    // The index starts past the leading backslash. For "\mod\0\pswrd\1" the first round finds the
    // key end at 4 and the value end at 6, prints mod with 0 and goes on at 7. This works because
    // encodeInfo lets no backslash or empty value in, so separators come in pairs.
    while (i < info.size()) {
        const std::size_t keyEnd = info.find('\\', i);
        const std::size_t valueEnd = info.find('\\', keyEnd + 1);
        std::string key = info.substr(i, keyEnd - i);
        const std::string value =
            info.substr(keyEnd + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - keyEnd - 1);
        // Keys of 20 or more characters run straight into their value.
        if (key.size() < 20)
            key.append(20 - key.size(), ' ');
        out.print(key + value + "\n");
        if (valueEnd == std::string::npos)
            break;
        i = valueEnd + 1;
    }
}

void GameServer::cmdDir(const Words& words, PrintRedirect& out)
{
    if (words.size() < 2 || words.size() > 3) {
        out.print("usage: dir <directory> [extension]\n");
        return;
    }
    const std::string& path = words[1];
    const std::string extension = words.size() == 3 ? words[2] : std::string();
    out.print("Directory of " + path + " " + extension + "\n");
    out.print("---------------\n");
    // Brings the typed folder into the form of the stored paths: "\maps\mp\" becomes "maps/mp" and
    // "/" becomes the empty root. The heading above still shows what was typed.
    std::string folder = path;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (!folder.empty() && folder.front() == '/')
        folder.erase(folder.begin());
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    for (const auto& file : m_files) {
        // The last slash splits folder from name, so files in subfolders have a different folder
        // and are not listed.
        const std::size_t slash = file.path.rfind('/');
        const std::string_view fileFolder =
            slash == std::string::npos ? std::string_view() : std::string_view(file.path).substr(0, slash);
        const std::string_view fileName =
            slash == std::string::npos ? std::string_view(file.path) : std::string_view(file.path).substr(slash + 1);
        // The extension is compared as a plain ending, so "bsp" finds both ".bsp" and ".d3dbsp"
        // files.
        if (equalsNoCase(fileFolder, folder) && endsWithNoCase(fileName, extension))
            out.print(std::string(fileName) + "\n");
    }
}

// createFlags is ServerInfo for "sets" and 0 for the other forms.
void GameServer::cmdSet(const Words& words, unsigned createFlags, PrintRedirect& out)
{
    if (words.size() < 3) {
        out.print("usage: set <variable> <value>\n");
        return;
    }
    const std::string& name = words[1];
    if (!infoAllowed(name)) {
        out.print("invalid cvar name string: " + name + "\n");
        return;
    }
    // Everything after the name belongs to the value, so a text of several words needs no quotes.
    const std::string value = joinWords(words, 2);
    switch (m_vars.set(name, value, createFlags)) {
    case VariableTable::SetResult::ReadOnly:
        out.print(m_vars.find(name)->name + " is read only.\n");
        break;
    case VariableTable::SetResult::LatchPending:
        // CoD2 latches without a word; the Quake 3 based editions say so.
        if (m_edition != Edition::Cod2)
            out.print(m_vars.find(name)->name + " will be changed upon restarting.\n");
        break;
    // A successful set prints nothing, even when the value was already the same.
    case VariableTable::SetResult::Changed:
    case VariableTable::SetResult::Unchanged:
        break;
    }
}

// Returns null for an empty slot. The pointer goes into m_players and is no longer valid once a
// player is added or dropped.
Player* GameServer::playerInSlot(int slot)
{
    const auto it =
        std::find_if(m_players.begin(), m_players.end(), [slot](const Player& p) { return p.slot == slot; });
    return it == m_players.end() ? nullptr : &*it;
}

// Each failure has its own message. With 32 slots, "abc" is a bad slot number, "99" a bad client
// slot, and "5" not active if nobody sits there.
Player* GameServer::playerByNumber(const std::string& word, PrintRedirect& out)
{
    if (!isDigits(word)) {
        out.print("Bad slot number: " + word + "\n");
        return nullptr;
    }
    // The word is known to be digits, so this fails only on a number too large for int; the
    // message then repeats the word as typed.
    const auto slot = parseInt(word);
    if (!slot || *slot >= m_vars.integer("sv_maxclients")) {
        out.print("Bad client slot: " + (slot ? std::to_string(*slot) : word) + "\n");
        return nullptr;
    }
    Player* p = playerInSlot(*slot);
    if (!p)
        out.print("Client " + std::to_string(*slot) + " is not active\n");
    return p;
}

// The first pass compares the full names, colour codes included, so an exact match wins over a
// player whose name differs only in colours. Within a pass the lowest slot wins.
Player* GameServer::playerByName(const std::string& name, PrintRedirect& out)
{
    for (auto& p : m_players) {
        if (equalsNoCase(p.name, name))
            return &p;
    }
    const std::string clean = withoutColours(name);
    for (auto& p : m_players) {
        if (equalsNoCase(withoutColours(p.name), clean))
            return &p;
    }
    out.print("Player " + name + " is not on the server\n");
    return nullptr;
}

void GameServer::dropPlayer(int slot, int banKind)
{
    const auto it =
        std::find_if(m_players.begin(), m_players.end(), [slot](const Player& p) { return p.slot == slot; });
    if (it == m_players.end())
        return;
    // The ban is copied from the player before the erase below destroys the entry.
    if (banKind != NoBan)
        m_bans.push_back({it->name, it->guid, it->ip, banKind == TemporaryBan});
    // Otherwise the next player to take this slot while connecting could be made active by tick()
    // too early.
    m_churnJoined.erase(slot);
    m_players.erase(it);
}

void GameServer::cmdTell(const Words& words, PrintRedirect& out)
{
    if (words.size() < 3) {
        out.print("Usage: tell <client number> <text>\n");
        return;
    }
    // The lookup is made only for its error messages; the text itself goes nowhere.
    playerByNumber(words[1], out);
}

void GameServer::cmdKickNumber(const Words& words, PrintRedirect& out, std::string_view usage, int banKind)
{
    if (words.size() != 2) {
        out.print(usage);
        return;
    }
    if (Player* p = playerByNumber(words[1], out))
        dropPlayer(p->slot, banKind);
}

void GameServer::cmdKickName(const Words& words, PrintRedirect& out, std::string_view usage, int banKind)
{
    if (words.size() != 2) {
        out.print(usage);
        return;
    }
    // "all" and "allbots" have this meaning only for kick. In banUser and tempBanUser they are
    // ordinary player names.
    if (banKind == NoBan && (equalsNoCase(words[1], "all") || equalsNoCase(words[1], "allbots"))) {
        const bool botsOnly = equalsNoCase(words[1], "allbots");
        // Slots are gathered first because dropPlayer erases from m_players, which would upset a
        // loop running over it.
        std::vector<int> slots;
        for (const auto& p : m_players) {
            if (!botsOnly || p.ip == "bot")
                slots.push_back(p.slot);
        }
        for (int slot : slots)
            dropPlayer(slot, NoBan);
        return;
    }
    if (Player* p = playerByName(words[1], out))
        dropPlayer(p->slot, banKind);
}

void GameServer::cmdUnban(const Words& words, PrintRedirect& out)
{
    if (words.size() != 2) {
        out.print("Usage: unbanUser <player name>\n");
        return;
    }
    const auto before = m_bans.size();
    // Removes every ban under that name, temporary or permanent, not just the first.
    std::erase_if(m_bans, [&](const Ban& b) {
        return equalsNoCase(b.name, words[1]) || equalsNoCase(withoutColours(b.name), withoutColours(words[1]));
    });
    if (m_bans.size() == before)
        out.print(words[1] + " not found in ban list\n");
}

// "mp_harbor" becomes "maps/mp/mp_harbor.bsp", or the same with ".d3dbsp" on CoD2.
std::string GameServer::mapFilePath(std::string_view map) const
{
    return "maps/mp/" + std::string(map) + std::string(mapExtension(m_edition));
}

const GameFile* GameServer::findFile(std::string_view path) const
{
    const auto it =
        std::find_if(m_files.begin(), m_files.end(), [&](const GameFile& f) { return equalsNoCase(f.path, path); });
    return it == m_files.end() ? nullptr : &*it;
}

void GameServer::cmdMap(const Words& words, PrintRedirect& out)
{
    if (words.size() < 2)
        return;
    const std::string file = mapFilePath(words[1]);
    // An unknown map leaves the current one running with its players and scores.
    if (!findFile(file)) {
        out.print("Can't find map " + file + "\n");
        return;
    }
    changeMap(words[1], out);
}

void GameServer::changeMap(const std::string& map, PrintRedirect& out)
{
    // Comes first so that a pending sv_maxclients is already in force when it is read below.
    m_vars.applyLatched();
    m_vars.set("mapname", map, 0, true);
    const int maxClients = m_vars.integer("sv_maxclients");
    // Removes players whose slot no longer exists and those already on their way out: with 16
    // slots, players in slot 16 and above go. No bans are recorded. The others stay, with their
    // scores cleared.
    std::erase_if(m_players,
                  [maxClients](const Player& p) { return p.slot >= maxClients || p.state == PlayerState::Zombie; });
    for (auto& p : m_players)
        p.score = 0;
    out.print("------ Server Initialization ------\n");
    out.print("Server: " + map + "\n");
    out.print("-----------------------------------\n");
}

void GameServer::cmdMapRotate(PrintRedirect& out)
{
    // The rotation is consumed from sv_mapRotationCurrent, refilled from sv_mapRotation when used up.
    for (int pass = 0; pass < 2; ++pass) {
        // From "gametype dm map mp_a map mp_b" this run sets dm, loads mp_a and leaves "map mp_b"
        // for the next. If the remainder names no map, it is emptied and the second pass refills
        // from sv_mapRotation.
        Words words = tokenize(m_vars.value("sv_mapRotationCurrent"));
        if (words.empty()) {
            words = tokenize(m_vars.value("sv_mapRotation"));
            if (words.empty())
                break;
        }
        std::string map;
        std::size_t i = 0;
        while (i < words.size() && map.empty()) {
            if (equalsNoCase(words[i], "gametype") && i + 1 < words.size()) {
                // Takes effect as soon as it is read, even if no map follows it in this pass.
                m_vars.set("g_gametype", words[i + 1]);
                i += 2;
            } else if (equalsNoCase(words[i], "map") && i + 1 < words.size()) {
                map = words[i + 1];
                i += 2;
            } else {
                // Skips words it does not know, and also a "map" or "gametype" at the very end
                // with no name after it.
                ++i;
            }
        }
        // Stored before the file check, so a missing map is used up and the next map_rotate moves
        // on to the one after it.
        m_vars.set("sv_mapRotationCurrent", joinWords(words, i), 0, true);
        if (map.empty())
            continue;
        if (!findFile(mapFilePath(map))) {
            out.print("Can't find map " + mapFilePath(map) + "\n");
            return;
        }
        changeMap(map, out);
        return;
    }
    // Without a rotation the current map starts over.
    changeMap(m_vars.value("mapname"), out);
}

void GameServer::cmdExec(const Words& words, PrintRedirect& out, int depth)
{
    if (words.size() != 2) {
        out.print("exec <filename> : execute a script file\n");
        return;
    }
    std::string name = words[1];
    const std::size_t slash = name.rfind('/');
    // Looks for a dot only from the last slash on, so "configs.d/server" still gets ".cfg" while
    // "server.cfg" stays as it is.
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        name += ".cfg";
    const GameFile* file = findFile(name);
    // Too deep a nesting gives the same message as a missing file.
    if (!file || depth >= kMaxScriptDepth) {
        out.print("couldn't exec " + name + "\n");
        return;
    }
    out.print("execing " + name + "\n");
    // The script runs from the command buffer after the rcon reply has gone, so its output is not sent.
    PrintRedirect discard(defaultPrintChunkSize(m_edition));
    const std::string content = file->content;
    // All commands of one script run at the same depth, so the limit bounds nesting and not the
    // script's length.
    for (const auto& command : splitScript(content))
        execute(command, discard, depth + 1);
}

// Each row starts with flag letters at fixed places: S for server info at position 0, R for read
// only at 2, L for latched at 5. A space stands in for a flag that is not set.
void GameServer::cmdVariableList(PrintRedirect& out)
{
    std::size_t count = 0;
    for (const Variable* v : m_vars.sorted()) {
        std::string line;
        line += (v->flags & ServerInfo) ? 'S' : ' ';
        line += ' ';
        line += (v->flags & ReadOnly) ? 'R' : ' ';
        line += ' ';
        line += ' ';
        line += (v->flags & Latched) ? 'L' : ' ';
        line += ' ';
        out.print(line + " " + v->name + " \"" + v->value + "\"\n");
        ++count;
    }
    if (m_edition == Edition::Cod2) {
        out.print("\n" + std::to_string(count) + " total dvars\n");
    } else {
        out.print("\n" + std::to_string(count) + " total cvars\n");
        out.print(std::to_string(count) + " cvar indexes\n");
    }
}

// Every path returns true, so words starting with "pb_sv_" never reach the variable lookup.
bool GameServer::cmdPunkBuster(const Words& words, PrintRedirect& out)
{
    const std::string name = lowerCase(words[0]);
    // Handled before the check below, since otherwise a disabled PunkBuster could not be enabled
    // again.
    if (name == "pb_sv_enable" || name == "pb_sv_disable") {
        m_vars.set("sv_punkbuster", name == "pb_sv_enable" ? "1" : "0", 0, true);
        return true;
    }
    if (m_vars.value("sv_punkbuster") != "1")
        return true;
    constexpr std::string_view prefix = "PunkBuster Server: ";
    if (name == "pb_sv_plist") {
        out.print(std::string(prefix) +
                  "Player List: [Slot #] [GUID] [Address] [Status] [Power] [Auth Rate] [Recent SS] [O/S] [Name]\n");
        // PunkBuster numbers slots from 1 and the status table from 0, so the player in slot 0 is
        // listed here as 1.
        for (const auto& p : m_players) {
            out.print(std::string(prefix) + std::to_string(p.slot + 1) + "  " + punkBusterGuid(p) + "(-) " +
                      addressText(p) + " OK   1 5.0 0 (W) \"" + p.name + "\"\n");
        }
        out.print(std::string(prefix) + "End of Player List (" + std::to_string(m_players.size()) + " Players)\n");
        return true;
    }
    if (name == "pb_sv_kick" || name == "pb_sv_ban") {
        const auto pbSlot = words.size() >= 2 ? parseInt(words[1]) : std::nullopt;
        // Turns the PunkBuster number back into a slot: "pb_sv_kick 1" means slot 0. A given 0
        // becomes -1, which no player has.
        Player* p = pbSlot ? playerInSlot(*pbSlot - 1) : nullptr;
        if (!p) {
            out.print(std::string(prefix) + "Invalid Player Specified\n");
            return true;
        }
        const bool ban = name == "pb_sv_ban";
        // The kick form has one more word before the reason: "pb_sv_kick 3 10 spam" gives "spam",
        // and "pb_sv_ban 3 spam" gives the same.
        const std::string reason = joinWords(words, ban ? 2 : 3);
        // Printed before the drop because p points into m_players and its entry is gone
        // afterwards.
        out.print(std::string(prefix) + (ban ? "Ban" : "Kick") + " Command Issued (" + reason + ") for (slot#" +
                  std::to_string(p->slot + 1) + ") " + addressText(*p) + " " + punkBusterGuid(*p) + " " + p->name +
                  "\n");
        dropPlayer(p->slot, ban ? PermanentBan : NoBan);
        return true;
    }
    // Other PunkBuster commands are taken without a word back.
    return true;
}

// Finds the lowest slot below sv_maxclients that nobody holds, or -1 if all are taken.
int GameServer::freeSlotLocked() const
{
    const int maxClients = m_vars.integer("sv_maxclients");
    for (int slot = 0; slot < maxClients; ++slot) {
        if (std::none_of(m_players.begin(), m_players.end(), [slot](const Player& p) { return p.slot == slot; }))
            return slot;
    }
    return -1;
}

// A negative slot means any free one; a requested slot that is taken is refused, and its holder
// stays.
int GameServer::addPlayerLocked(Player player)
{
    if (player.slot < 0)
        player.slot = freeSlotLocked();
    if (player.slot < 0 || playerInSlot(player.slot))
        return -1;
    const int slot = player.slot;
    // Inserting before the first higher slot keeps m_players sorted, and the status tables rely on
    // that for their order. With slots 0, 1 and 3 in use, a player for slot 2 goes in front of 3.
    const auto at = std::find_if(m_players.begin(), m_players.end(), [slot](const Player& p) { return p.slot > slot; });
    m_players.insert(at, std::move(player));
    return slot;
}

} // namespace korvix::testserver
