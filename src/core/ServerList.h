#pragma once

#include "core/Server.h"
#include "storage/GuardedFile.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

namespace korvix {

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
    files::FileLoad load(const std::filesystem::path& file);
    // Replaces the file atomically with the whole list.
    SaveResult save(const std::filesystem::path& file) const;

private:
    std::vector<std::shared_ptr<Server>> m_list;
    // An unreadable file that could not be copied aside is the only copy of the servers it holds.
    files::SaveGuard m_guard;
};

} // namespace korvix
