#pragma once

#include "core/Server.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

namespace korvix {

struct LoadResult
{
    bool ok = true;      // false: the file was there but could not be read completely
    bool existed = true; // false: no file, the list was left as it was
    std::string error;
    std::filesystem::path damagedCopy; // where the unreadable file was kept
};

struct SaveResult
{
    bool ok = true;
    std::string error;
    // The rcon passwords could not be encrypted because the user's key cannot be read or made.
    bool keyUnavailable = false;
};

// The administered servers in grid order. Only the main thread changes the list; a worker polling a
// server holds its own reference, so a deleted server is freed only after that poll.
class ServerList
{
public:
    std::size_t count() const { return m_list.size(); }
    bool validIndex(long long index) const { return index >= 0 && index < static_cast<long long>(m_list.size()); }
    const std::shared_ptr<Server>& at(std::size_t index) const { return m_list.at(index); }
    std::shared_ptr<Server> get(long long index) const { return validIndex(index) ? m_list[index] : nullptr; }

    void append(std::shared_ptr<Server> server) { m_list.push_back(std::move(server)); }
    // Moves the entry at `from` to `to`, shifting the ones between; out-of-range indexes do nothing.
    void move(std::size_t from, std::size_t to);
    void remove(std::size_t index);
    // The index of the first server with this address (the IP as stored), or -1.
    long long find(std::string_view ip, int port) const;
    void clear() { m_list.clear(); }

    // Replaces the list with the file's servers. A missing file changes nothing. A file that cannot be
    // read completely leaves the servers read before the fault, is kept as NAME.damaged, and reports it.
    LoadResult load(const std::filesystem::path& file);
    // Replaces the file atomically with the whole list.
    SaveResult save(const std::filesystem::path& file) const;

private:
    std::vector<std::shared_ptr<Server>> m_list;
    // Set when an unreadable file could not be copied aside: then it is the only copy, and saving over it
    // would lose the servers that could not be read.
    std::filesystem::path m_protectedFile;
};

} // namespace korvix
