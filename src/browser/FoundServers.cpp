/*
 * Guards the found records and the shown positions with one mutex; readers get copies, so nothing
 * they hold refers to the list after the lock is released.
 */
#include "FoundServers.h"

namespace korvix {

std::size_t FoundServerList::size() const
{
    std::lock_guard lock(m_lock);
    return m_records.size();
}

std::vector<FoundServer> FoundServerList::snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_records;
}

std::optional<FoundServer> FoundServerList::at(std::size_t index) const
{
    std::lock_guard lock(m_lock);
    if (index >= m_records.size())
        return std::nullopt;
    return m_records[index];
}

bool FoundServerList::update(std::size_t index, const std::function<void(FoundServer&)>& change)
{
    std::lock_guard lock(m_lock);
    if (index >= m_records.size())
        return false;
    // Runs with the lock held: the mutex is not recursive, so a change that calls back into this
    // list would deadlock.
    change(m_records[index]);
    return true;
}

void FoundServerList::replace(std::vector<FoundServer> records)
{
    std::lock_guard lock(m_lock);
    m_records = std::move(records);
    // The positions belong to the records just replaced, so they go under the same lock.
    m_shown.clear();
}

void FoundServerList::clear()
{
    replace({});
}

void FoundServerList::setShown(std::vector<std::size_t> indexes)
{
    std::lock_guard lock(m_lock);
    m_shown = std::move(indexes);
}

std::vector<std::size_t> FoundServerList::shown() const
{
    std::lock_guard lock(m_lock);
    return m_shown;
}

std::optional<std::size_t> FoundServerList::shownIndex(std::size_t position) const
{
    std::lock_guard lock(m_lock);
    // setShown stores positions unchecked, so the record bound is tested here too.
    if (position >= m_shown.size() || m_shown[position] >= m_records.size())
        return std::nullopt;
    return m_shown[position];
}

} // namespace korvix
