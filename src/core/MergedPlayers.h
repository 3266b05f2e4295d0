#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvix {

// One row of the merged player table: the status reply's and the rcon table's view of a player,
// plus what was looked up for it.
struct MergedPlayer
{
    int num = 0;          // the slot, valid only with hasSlot
    bool hasSlot = false; // num is the player's slot in the newest rcon table: actions by slot may reach him
    std::string name;
    int ping = 0;
    std::string guid;
    int score = 0;
    int lastmsg = 0;
    std::string address;
    std::string qport;
    int rate = 0;
    std::string guidName; // the name the GUID database holds
    std::string ip;       // host part of address
    std::string countryCode;
    std::string countryName;
    std::string provider;
    bool stale = false; // working mark of the merge
};

class MergedPlayers
{
public:
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    MergedPlayer& operator[](std::size_t i) { return m_items[i]; }
    const MergedPlayer& operator[](std::size_t i) const { return m_items[i]; }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    void clear() { m_items.clear(); }
    void push_back(MergedPlayer item) { m_items.push_back(std::move(item)); }
    // An index outside the list changes nothing.
    void deleteAt(std::size_t index)
    {
        if (index < m_items.size())
            m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    }

private:
    std::vector<MergedPlayer> m_items;
};

} // namespace korvix
