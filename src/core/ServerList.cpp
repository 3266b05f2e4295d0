#include "ServerList.h"

#include "storage/AtomicFile.h"

#include <algorithm>

namespace korvix {
namespace fs = std::filesystem;

void ServerList::move(std::size_t from, std::size_t to)
{
    if (from >= m_list.size() || to >= m_list.size() || from == to)
        return;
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

LoadResult ServerList::load(const fs::path& file)
{
    LoadResult result;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        result.existed = false;
        return result;
    }
    auto bytes = files::readAll(file);
    if (!bytes) {
        // Unreadable as a whole (permissions, I/O): nothing to copy, but nothing may overwrite it either.
        result.ok = false;
        result.error = bytes.error();
        m_protectedFile = file;
        return result;
    }
    const objrec::ReadResult read = objrec::readFile(*bytes, Server::objectClass());
    if (bytes->size() >= 4)
        m_list.clear();
    for (const auto& values : read.objects) {
        auto server = std::make_shared<Server>();
        server->fromRecord(values);
        m_list.push_back(std::move(server));
    }
    if (read.ok) {
        m_protectedFile.clear();
        return result;
    }
    result.ok = false;
    result.error = file.filename().string() + ": " + read.error;
    if (auto copy = files::keepDamagedCopy(file)) {
        result.damagedCopy = *copy;
        m_protectedFile.clear();
    } else {
        result.error += "; no copy could be kept (" + copy.error() + ")";
        m_protectedFile = file;
    }
    return result;
}

SaveResult ServerList::save(const fs::path& file) const
{
    SaveResult result;
    std::error_code ec;
    if (!m_protectedFile.empty() && fs::equivalent(m_protectedFile, file, ec)) {
        result.ok = false;
        result.error = "not saved: " + file.string() + " could not be read and has no copy yet";
        return result;
    }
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
