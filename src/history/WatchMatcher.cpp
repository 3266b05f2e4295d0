#include "history/WatchMatcher.h"

#include "history/HistoryText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace korvix::history {

namespace {

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole address or a CIDR range: its network and prefix length.
struct Network
{
    std::uint32_t base = 0;
    int bits = 32;
};

std::uint32_t netMask(int bits)
{
    return bits == 0 ? 0u : 0xFFFFFFFFu << (32 - bits);
}

std::optional<Network> parseNetwork(std::string_view text)
{
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        auto ip = parseIpv4(text);
        if (!ip)
            return std::nullopt;
        return Network{*ip, 32};
    }
    auto ip = parseIpv4(text.substr(0, slash));
    const auto digits = text.substr(slash + 1);
    int bits = 0;
    if (!ip || !allDigits(digits) || digits.size() > 2 ||
        std::from_chars(digits.data(), digits.data() + digits.size(), bits).ec != std::errc() || bits > 32)
        return std::nullopt;
    return Network{*ip & netMask(bits), bits};
}

// The pattern as it is compared: colour codes gone, upper case, a run of `*` as one.
std::string plainPattern(std::string_view pattern)
{
    std::string plain;
    for (char c : plainName(pattern)) {
        if (c == '*' && !plain.empty() && plain.back() == '*')
            continue;
        plain.push_back(c);
    }
    return plain;
}

std::uint32_t pieceKey(std::string_view text, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8) |
           static_cast<unsigned char>(text[at + 2]);
}

// A text mixed into a hash, eight bytes at a step: a steady tick hashes every player's texts, and
// that is most of its time. The length goes in first, so ("ab", "c") and ("a", "bc") differ.
inline std::uint64_t mixHash(std::uint64_t hash, std::string_view text)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    hash = (hash ^ (text.size() + 0xFF51AFD7ED558CCDull)) * kMultiplier;
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < left; ++i)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    hash = (hash ^ tail) * kMultiplier;
    return hash ^ (hash >> 32);
}

} // namespace

bool isPlayerKey(std::string_view guid)
{
    return guid.find_first_not_of('0') != std::string_view::npos;
}

const char* kindWord(WatchEntry::Kind kind)
{
    switch (kind) {
    case WatchEntry::Kind::Guid:
        return "guid";
    case WatchEntry::Kind::Name:
        return "name";
    case WatchEntry::Kind::Address:
        return "address";
    }
    return "guid";
}

std::optional<WatchEntry::Kind> kindFromWord(const std::string& word)
{
    for (auto kind : {WatchEntry::Kind::Guid, WatchEntry::Kind::Name, WatchEntry::Kind::Address}) {
        if (word == kindWord(kind))
            return kind;
    }
    return std::nullopt;
}

std::optional<std::string> checkWatchValue(WatchEntry::Kind kind, const std::string& value)
{
    switch (kind) {
    case WatchEntry::Kind::Guid:
        if (!allDigits(value) || !isPlayerKey(value))
            return "a GUID is a number other than 0";
        return std::nullopt;
    case WatchEntry::Kind::Name: {
        const std::string plain = plainPattern(value);
        if (plain.find_first_not_of('*') == std::string::npos)
            return "a name pattern needs a character besides colour codes and *";
        return std::nullopt;
    }
    case WatchEntry::Kind::Address:
        if (!parseNetwork(value))
            return "an address is an IPv4 address or a range such as 81.2.0.0/16";
        return std::nullopt;
    }
    return "unknown kind";
}

bool WatchMatcher::patternMatches(std::string_view pattern, std::string_view name)
{
    // Greedy with one step back to the last `*`: linear enough for names of at most a few dozen letters.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

WatchMatcher::WatchMatcher(const std::vector<WatchEntry>& entries)
{
    const auto keep = [](auto& table, const auto& key, WatchId id) {
        auto [it, added] = table.emplace(key, id);
        if (!added)
            it->second = std::min(it->second, id);
    };
    for (const WatchEntry& e : entries) {
        if (checkWatchValue(e.kind, e.value))
            continue;
        m_entries.emplace(e.id, e);
        switch (e.kind) {
        case WatchEntry::Kind::Guid:
            keep(m_guids, e.value, e.id);
            break;
        case WatchEntry::Kind::Address: {
            const auto net = parseNetwork(e.value);
            keep(m_ranges[net->bits], net->base, e.id);
            break;
        }
        case WatchEntry::Kind::Name: {
            std::string plain = plainPattern(e.value);
            if (plain.find('*') == std::string::npos) {
                keep(m_names, plain, e.id);
                break;
            }
            // The longest literal part picks the piece a name must contain to be compared at all.
            std::string_view longest;
            std::string_view rest = plain;
            while (!rest.empty()) {
                const auto star = rest.find('*');
                const auto part = rest.substr(0, star);
                if (part.size() > longest.size())
                    longest = part;
                rest = star == std::string_view::npos ? std::string_view() : rest.substr(star + 1);
            }
            const std::size_t index = m_patterns.size();
            if (longest.size() >= 3)
                m_byPiece[pieceKey(longest, 0)].push_back(index);
            else
                m_unindexed.push_back(index);
            m_patterns.push_back({std::move(plain), e.id});
            break;
        }
        }
    }
    for (int bits = 32; bits >= 0; --bits) {
        if (!m_ranges[bits].empty())
            m_prefixLengths.push_back(bits);
    }
}

void WatchMatcher::better(std::optional<WatchId>& best, WatchId candidate) const
{
    if (!best || candidate < *best)
        best = candidate;
}

std::optional<WatchId> WatchMatcher::match(const WatchedPlayer& player) const
{
    std::optional<WatchId> best;
    if (isPlayerKey(player.guid)) {
        if (auto it = m_guids.find(player.guid); it != m_guids.end())
            better(best, it->second);
    }
    if (!m_prefixLengths.empty()) {
        if (auto ip = parseIpv4(player.ip)) {
            for (int bits : m_prefixLengths) {
                if (auto it = m_ranges[bits].find(*ip & netMask(bits)); it != m_ranges[bits].end())
                    better(best, it->second);
            }
        }
    }
    if (m_names.empty() && m_patterns.empty())
        return best;
    const std::string plain = plainName(player.name);
    if (auto it = m_names.find(plain); it != m_names.end())
        better(best, it->second);
    for (std::size_t index : m_unindexed) {
        if (patternMatches(m_patterns[index].plain, plain))
            better(best, m_patterns[index].id);
    }
    if (!m_byPiece.empty() && plain.size() >= 3) {
        std::uint32_t seen[64];
        std::size_t seenCount = 0;
        for (std::size_t at = 0; at + 3 <= plain.size(); ++at) {
            const std::uint32_t key = pieceKey(plain, at);
            if (std::find(seen, seen + seenCount, key) != seen + seenCount)
                continue;
            if (seenCount < std::size(seen))
                seen[seenCount++] = key;
            const auto it = m_byPiece.find(key);
            if (it == m_byPiece.end())
                continue;
            for (std::size_t index : it->second) {
                if ((!best || m_patterns[index].id < *best) && patternMatches(m_patterns[index].plain, plain))
                    better(best, m_patterns[index].id);
            }
        }
    }
    return best;
}

const WatchEntry* WatchMatcher::entry(WatchId id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

void WatchTracker::setMatcher(std::shared_ptr<const WatchMatcher> matcher)
{
    std::lock_guard guard(m_lock);
    m_matcher = std::move(matcher);
    ++m_generation;
}

std::shared_ptr<const WatchMatcher> WatchTracker::matcher() const
{
    std::lock_guard guard(m_lock);
    return m_matcher;
}

WatchTracker::Identity WatchTracker::identity(const WatchedPlayer& p)
{
    // Never 0 for a GUID: 0 stands for none.
    return {isPlayerKey(p.guid) ? mixHash(1, p.guid) | 1 : 0, mixHash(2, plainName(p.name))};
}

std::vector<WatchTracker::Arrival> WatchTracker::update(const std::string& server,
                                                        const std::vector<WatchedPlayer>& players)
{
    std::vector<std::uint64_t> hashes;
    hashes.reserve(players.size());
    std::uint64_t fingerprint = 0;
    for (const WatchedPlayer& p : players) {
        hashes.push_back(mixHash(mixHash(mixHash(0, p.guid), p.name), p.ip));
        fingerprint = mixHash(fingerprint, {}) ^ hashes.back();
    }
    std::vector<Arrival> arrivals;
    std::lock_guard guard(m_lock);
    ServerMemory& memory = m_servers[server];
    if (memory.generation == m_generation && memory.fingerprint == fingerprint)
        return arrivals;
    const bool sameList = memory.generation == m_generation;
    std::vector<Known> known;
    known.reserve(players.size());
    std::vector<Identity> present;
    for (std::size_t i = 0; i < players.size(); ++i) {
        // Mostly in the same slot as before; else anywhere in the last set.
        auto stayed = memory.players.end();
        if (sameList && i < memory.players.size() && memory.players[i].hash == hashes[i])
            stayed = memory.players.begin() + static_cast<std::ptrdiff_t>(i);
        else if (sameList)
            stayed = std::find_if(memory.players.begin(), memory.players.end(),
                                  [&](const Known& k) { return k.hash == hashes[i]; });
        std::optional<WatchId> match;
        if (stayed != memory.players.end())
            match = stayed->match;
        else if (m_matcher)
            match = m_matcher->match(players[i]);
        known.push_back({hashes[i], match});
        if (!match)
            continue;
        const Identity who = identity(players[i]);
        const auto same = [&who](const Identity& other) { return who.sameAs(other); };
        if (std::any_of(present.begin(), present.end(), same))
            continue;
        if (std::none_of(memory.alerted.begin(), memory.alerted.end(), same))
            arrivals.push_back({*match, players[i]});
        present.push_back(who);
    }
    memory.fingerprint = fingerprint;
    memory.generation = m_generation;
    memory.players = std::move(known);
    memory.alerted = std::move(present);
    return arrivals;
}

} // namespace korvix::history
