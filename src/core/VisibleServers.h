#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace korvix {

// The server indexes whose grid rows were painted at the last collection, kept sorted as text
// without regard to case ("10" before "2") and without duplicates, under their own lock.
class VisibleServers
{
public:
    void clear();
    // Refused silently when present.
    void add(int serverIndex);
    void assign(const std::vector<int>& serverIndexes);
    std::vector<std::string> entries() const;
    std::size_t size() const;

    // The server a rotating worker polls next: fewer than two entries give -1; two give the one that
    // is not selected (the second when neither is); more advance the worker's cursor, skipping the
    // selected server.
    int rotationChoice(std::size_t& cursor, int selectedIndex) const;

private:
    static void insertSorted(std::vector<std::string>& entries, int serverIndex);

    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};

} // namespace korvix
