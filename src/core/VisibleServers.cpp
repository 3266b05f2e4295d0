/*
 * Keeps a duplicate-free list of server indexes as decimal text and picks from it the next server
 * for a worker. The public methods hold the one mutex whenever they touch the shared list, while
 * the insertion helper takes no lock and relies on its caller. Entries are turned back into
 * numbers only when a choice is made.
 */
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

void VisibleServers::insertSorted(std::vector<std::string>& entries, int serverIndex)
{
    const std::string text = std::to_string(serverIndex);
    // The search and the insertion must use the same ordering: an entry placed by another rule
    // could be missed here and stored twice.
    const auto at = std::lower_bound(entries.begin(), entries.end(), text,
                                     [](const std::string& a, const std::string& b) { return lessNoCase(a, b); });
    if (at == entries.end() || *at != text)
        entries.insert(at, text);
}

void VisibleServers::add(int serverIndex)
{
    std::lock_guard guard(m_lock);
    insertSorted(m_entries, serverIndex);
}

void VisibleServers::assign(const std::vector<int>& serverIndexes)
{
    // Built aside and swapped in whole: a rotating worker must never see half a list.
    std::vector<std::string> entries;
    entries.reserve(serverIndexes.size());
    for (int i : serverIndexes)
        insertSorted(entries, i);
    std::lock_guard guard(m_lock);
    m_entries.swap(entries);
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
    // The cursor is the caller's and may be stale after the list shrank; the modulo brings it back
    // in range. One skip is enough because entries are distinct. With "1", "10", "2", cursor 0 and
    // 10 selected, it steps to 1, meets 10, steps to 2 and gives server 2.
    cursor = (cursor + 1) % n;
    if (entryValue(m_entries[cursor]) == selectedIndex)
        cursor = (cursor + 1) % n;
    return entryValue(m_entries[cursor]);
}

} // namespace korvix
