#include "GuidDatabase.h"

#include "storage/AtomicFile.h"
#include "storage/ByteReader.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"

#include <algorithm>

namespace korvix {
namespace {

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
        s.remove_suffix(1);
    return s;
}

// A first sighting keeps 39 characters, an administrator's name all 40 the record holds.
std::string trimmedName(std::string_view name, std::size_t limit)
{
    return std::string(trimBlanks(trimBlanks(name).substr(0, limit)));
}

std::string firstSightingName(std::string_view name)
{
    return trimmedName(name, GuidRecord::kNameCapacity - 1);
}

std::string adminName(std::string_view name)
{
    return trimmedName(name, GuidRecord::kNameCapacity);
}

} // namespace

std::int32_t guidNumber(std::string_view text)
{
    return decimalInt(text).value_or(0);
}

bool isSixCharacterGuid(std::int32_t guid)
{
    return std::to_string(guid).size() == 6;
}

GuidLoadResult GuidDatabase::load(const std::filesystem::path& file)
{
    GuidLoadResult result;
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    if (!exists && !ec) {
        std::lock_guard guard(m_lock);
        m_records.clear();
        m_savedChanges = m_changes;
        m_protectedFile.clear();
        return result;
    }
    auto bytes = exists ? files::readAll(file, &result.error) : std::nullopt;
    if (!bytes) {
        if (!exists)
            result.error = "cannot open " + file.string() + ": " + ec.message();
        result.ok = false;
        std::lock_guard guard(m_lock);
        m_records.clear();
        m_savedChanges = m_changes;
        m_protectedFile = file;
        return result;
    }
    if (bytes->size() % GuidRecord::kSize != 0) {
        std::string error;
        if (auto copy = files::keepDamagedCopy(file, &error))
            result.damagedCopy = *copy;
        else
            result.error = error;
    }
    loadBytes(*bytes);
    std::lock_guard guard(m_lock);
    m_protectedFile.clear();
    return result;
}

void GuidDatabase::loadBytes(std::string_view bytes)
{
    std::vector<GuidRecord> loaded;
    loaded.reserve(bytes.size() / GuidRecord::kSize);
    for (std::size_t pos = 0; pos + GuidRecord::kSize <= bytes.size(); pos += GuidRecord::kSize) {
        ByteReader in(bytes.substr(pos, GuidRecord::kSize));
        GuidRecord r;
        std::uint8_t len = 0;
        std::string_view chars;
        in.readLE(r.Guid);
        in.readU8(len);
        in.readBytes(GuidRecord::kNameCapacity, chars);
        r.PlayerName = std::string(chars.substr(0, std::min<std::size_t>(len, GuidRecord::kNameCapacity)));
        loaded.push_back(std::move(r));
    }
    std::lock_guard guard(m_lock);
    m_records = std::move(loaded);
    m_savedChanges = m_changes;
}

std::string GuidDatabase::encode() const
{
    std::lock_guard guard(m_lock);
    return encodeLocked();
}

std::string GuidDatabase::encodeLocked() const
{
    std::string out;
    out.reserve(m_records.size() * GuidRecord::kSize);
    for (const auto& r : m_records) {
        appendLE(out, static_cast<std::uint32_t>(r.Guid), 4);
        const std::size_t len = std::min(r.PlayerName.size(), GuidRecord::kNameCapacity);
        out += static_cast<char>(len);
        out += std::string_view(r.PlayerName).substr(0, len);
        out.append(GuidRecord::kNameCapacity - len, '\0');
    }
    return out;
}

bool GuidDatabase::save(const std::filesystem::path& file, std::string* error)
{
    std::string bytes;
    std::uint64_t changes = 0;
    {
        std::lock_guard guard(m_lock);
        std::error_code ec;
        if (!m_protectedFile.empty() && (m_protectedFile == file || std::filesystem::equivalent(m_protectedFile, file, ec))) {
            if (error)
                *error = "not saved: " + file.string() + " could not be read and is left as it is";
            return false;
        }
        bytes = encodeLocked();
        changes = m_changes;
    }
    if (!files::writeAtomically(file, bytes, error))
        return false;
    std::lock_guard guard(m_lock);
    m_savedChanges = std::max(m_savedChanges, changes);
    return true;
}

std::vector<GuidRecord>::iterator GuidDatabase::findLocked(std::int32_t guid)
{
    return std::find_if(m_records.begin(), m_records.end(), [guid](const GuidRecord& r) { return r.Guid == guid; });
}

std::string GuidDatabase::nameForGuid(std::int32_t guid, std::string_view currentName)
{
    if (!isSixCharacterGuid(guid))
        return {};
    std::lock_guard guard(m_lock);
    const auto it = findLocked(guid);
    if (it != m_records.end())
        return it->PlayerName;
    m_records.push_back({guid, firstSightingName(currentName)});
    ++m_changes;
    return {};
}

void GuidDatabase::setNameForGuid(std::int32_t guid, std::string_view name)
{
    if (!isSixCharacterGuid(guid))
        return;
    std::lock_guard guard(m_lock);
    const auto it = findLocked(guid);
    if (it != m_records.end())
        it->PlayerName = adminName(name);
    else
        m_records.push_back({guid, firstSightingName(name)});
    ++m_changes;
}

std::vector<GuidRecord> GuidDatabase::records() const
{
    std::lock_guard guard(m_lock);
    return m_records;
}

std::size_t GuidDatabase::count() const
{
    std::lock_guard guard(m_lock);
    return m_records.size();
}

void GuidDatabase::clear()
{
    std::lock_guard guard(m_lock);
    m_records.clear();
    ++m_changes;
}

void GuidDatabase::setOrAppend(std::int32_t guid, std::string_view name)
{
    std::lock_guard guard(m_lock);
    const auto it = findLocked(guid);
    if (it != m_records.end())
        it->PlayerName = std::string(name.substr(0, GuidRecord::kNameCapacity));
    else
        m_records.push_back({guid, std::string(name.substr(0, GuidRecord::kNameCapacity))});
    ++m_changes;
}

bool GuidDatabase::modified() const
{
    std::lock_guard guard(m_lock);
    return m_changes != m_savedChanges;
}

} // namespace korvix
