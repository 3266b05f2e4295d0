#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvix {

// One row of the rcon "status" table.
struct RconPlayer
{
    int num = 0;
    std::string name; // without the colour reset the server appends
    int ping = 0;     // 999 when not a number (CNCT, ZMBI)
    std::string guid;
    int score = 0;
    int lastmsg = 0;
    std::string address; // "ip:port"
    std::string qport;
    int rate = 0;
};

class RconPlayers
{
public:
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    RconPlayer& operator[](std::size_t i) { return m_items[i]; }
    const RconPlayer& operator[](std::size_t i) const { return m_items[i]; }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    void clear() { m_items.clear(); }
    void push_back(RconPlayer item) { m_items.push_back(std::move(item)); }
    // An index outside the list changes nothing.
    void deleteAt(std::size_t index);
    // Appends default rows when shorter; when longer, drops rows from the front until n remain.
    void setCount(std::size_t n);

private:
    std::vector<RconPlayer> m_items;
};

} // namespace korvix
