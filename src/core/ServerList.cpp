/*
 * Holds the ordered list of shared servers and moves it between memory and a file. Loading turns
 * each record into a new Server, and saving asks each Server for its record and writes them
 * together. The save guard links the two: it sees the outcome of each load and can forbid a later
 * save.
 */
#include "ServerList.h"

#include "storage/AtomicFile.h"
#include "storage/GuardedFile.h"

#include <algorithm>

namespace korvix {
namespace fs = std::filesystem;

void ServerList::move(std::size_t from, std::size_t to)
{
    if (from >= m_list.size() || to >= m_list.size() || from == to)
        return;
    // Rotating only the span between both places keeps the other entries in order: in A B C D,
    // moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(m_list.begin() + from, m_list.begin() + from + 1, m_list.begin() + to + 1);
    else
        std::rotate(m_list.begin() + to, m_list.begin() + from, m_list.begin() + from + 1);
}

void ServerList::remove(std::size_t index)
{
    if (index < m_list.size())
        m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(index));
}

long long ServerList::find(std::string_view ip, int port) const
{
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        const bool same = m_list[i]->read(
            [ip, port](const ServerState& s) { return s.settings.port == port && s.settings.ip == ip; });
        if (same)
            return static_cast<long long>(i);
    }
    return -1;
}

files::FileLoad ServerList::load(const fs::path& file)
{
    files::FileLoad result;
    const auto bytes = files::readGuarded(file, result);
    if (!bytes) {
        m_guard.afterLoad(file, result);
        return result;
    }
    const objrec::ReadResult read = objrec::readFile(*bytes, Server::objectClass());
    // The old list is dropped only once the file's bytes are in hand, so a failed read keeps it;
    // so does content under 4 bytes.
    if (bytes->size() >= 4)
        m_list.clear();
    for (const auto& values : read.objects) {
        auto server = std::make_shared<Server>();
        server->fromRecord(values);
        m_list.push_back(std::move(server));
    }
    if (!read.ok)
        files::markDamaged(file, file.filename().string() + ": " + read.error, result);
    m_guard.afterLoad(file, result);
    return result;
}

SaveResult ServerList::save(const fs::path& file) const
{
    SaveResult result;
    if (const auto allowed = m_guard.allowSave(file); !allowed) {
        result.ok = false;
        result.error = allowed.error();
        return result;
    }
    // Every record is built before the file is touched, so one password that cannot be protected
    // aborts the save and leaves the existing file as it was.
    std::vector<std::vector<objrec::PropValue>> records;
    records.reserve(m_list.size());
    for (const auto& server : m_list) {
        std::string error;
        std::optional<std::vector<objrec::PropValue>> record;
        // Takes the server's lock: workers write the reported name while the list is saved.
        record = server->toRecord(&error);
        if (!record) {
            result.ok = false;
            result.keyUnavailable = true;
            result.error = "cannot protect an rcon password: " + error;
            return result;
        }
        records.push_back(std::move(*record));
    }
    if (auto written = files::writeAtomically(file, objrec::writeFile(Server::objectClass(), records), 0600);
        !written) {
        result.ok = false;
        result.error = written.error();
    }
    return result;
}

} // namespace korvix
