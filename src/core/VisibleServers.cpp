#include "VisibleServers.h"

#include "storage/Numbers.h"
#include "storage/TextCase.h"

#include <algorithm>

namespace korvix {
namespace {

int entryValue(const std::string& entry)
{
    return decimalInt(entry).value_or(-1);
}

} // namespace

void VisibleServers::clear()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
}

void VisibleServers::add(int serverIndex)
{
    const std::string text = std::to_string(serverIndex);
    std::lock_guard guard(m_lock);
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), text,
                                     [](const std::string& a, const std::string& b) { return lessNoCase(a, b); });
    if (at == m_entries.end() || *at != text)
        m_entries.insert(at, text);
}

void VisibleServers::assign(const std::vector<int>& serverIndexes)
{
    {
        std::lock_guard guard(m_lock);
        m_entries.clear();
    }
    for (int i : serverIndexes)
        add(i);
}

std::vector<std::string> VisibleServers::entries() const
{
    std::lock_guard guard(m_lock);
    return m_entries;
}

std::size_t VisibleServers::size() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

int VisibleServers::rotationChoice(std::size_t& cursor, int selectedIndex) const
{
    std::lock_guard guard(m_lock);
    const std::size_t n = m_entries.size();
    if (n < 2)
        return -1;
    if (n == 2) {
        const int first = entryValue(m_entries[0]);
        const int second = entryValue(m_entries[1]);
        return second == selectedIndex ? first : second;
    }
    cursor = (cursor + 1) % n;
    if (entryValue(m_entries[cursor]) == selectedIndex)
        cursor = (cursor + 1) % n;
    return entryValue(m_entries[cursor]);
}

} // namespace korvix
