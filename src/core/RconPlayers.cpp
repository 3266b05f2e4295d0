/*
 * Removes and resizes rows of the rcon player table; shrinking keeps the last rows, so setCount(2)
 * on A, B, C leaves B, C.
 */
#include "RconPlayers.h"

namespace korvix {

void RconPlayers::deleteAt(std::size_t index)
{
    if (index < m_items.size())
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
}

void RconPlayers::setCount(std::size_t n)
{
    if (m_items.size() < n)
        m_items.resize(n);
    else if (m_items.size() > n)
        m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_items.size() - n));
}

} // namespace korvix
