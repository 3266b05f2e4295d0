/*
 * Holds GUID records as raw file bytes and converts them to numbers and names on each access.
 * Loading and saving do their disk work outside the mutex and take it only to exchange the record
 * list or to copy a snapshot. Each edit raises a change counter, which is compared with the count
 * last saved or loaded to tell whether the database is modified. The save guard is told the
 * outcome of a load and is asked before a save, so the two calls belong together.
 */
#include "GuidDatabase.h"

#include "storage/AtomicFile.h"
#include "storage/Numbers.h"
#include "storage/TextSplit.h"
#include "storage/Trace.h"

#include <algorithm>
#include <unordered_map>

namespace korvix {
namespace {

// A first sighting keeps 39 characters, an administrator's name all 40 the record holds.
std::string trimmedName(std::string_view name, std::size_t limit)
{
    // Trimmed again after the cut, which may have left a blank at the end: a name whose 39th
    // character is a blank is kept with 38 under a limit of 39.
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

namespace {

// The view must hold at least a whole record, since the copy takes 45 bytes without looking at its
// length.
std::array<char, GuidRecord::kSize> storedFrom(std::string_view record)
{
    std::array<char, GuidRecord::kSize> r;
    std::copy_n(record.data(), r.size(), r.begin());
    return r;
}

} // namespace

std::int32_t guidNumber(std::string_view text)
{
    return decimalInt(text).value_or(0);
}

bool isSixCharacterGuid(std::int32_t guid)
{
    // The minus sign counts as a character, so the accepted numbers are 100000 to 999999 and
    // -99999 to -10000.
    return std::to_string(guid).size() == 6;
}

files::FileLoad GuidDatabase::load(const std::filesystem::path& file)
{
    files::FileLoad result;
    std::error_code ec;
    // False alone does not mean missing: a failed check also gives false but sets the error code,
    // and that case must end as unreadable rather than as an empty database.
    const bool exists = std::filesystem::exists(file, ec);
    std::vector<StoredRecord> loaded;
    if (exists || ec) {
        // Record by record: the database may be large, and a torn tail still leaves the whole records.
        loaded.reserve(exists ? static_cast<std::size_t>(std::filesystem::file_size(file, ec) / GuidRecord::kSize) : 0);
        const auto size =
            exists ? files::readRecords(file, GuidRecord::kSize,
                                        [&loaded](std::string_view record) { loaded.push_back(storedFrom(record)); })
                   : Result<std::uint64_t>::failure("cannot open " + file.string() + ": " + ec.message());
        if (!size) {
            result.state = files::FileLoad::State::Unreadable;
            result.error = size.error();
            // Records delivered before the failure are dropped, so an unreadable file never shows
            // up as a shorter database.
            loaded.clear();
        } else if (*size % GuidRecord::kSize != 0) {
            // Saving writes whole records only: the torn original is kept before a save drops its tail.
            files::markDamaged(file, file.filename().string() + " ended inside a record", result);
        } else {
            result.state = files::FileLoad::State::Loaded;
        }
    }
    // Taken only after the file is read, so workers wait for the exchange of the list and not for
    // the disk.
    std::lock_guard guard(m_lock);
    m_records = std::move(loaded);
    // The change counter itself is never reset. Levelling the saved count with it makes the
    // database unmodified.
    m_savedChanges = m_changes;
    m_guard.afterLoad(file, result);
    return result;
}

void GuidDatabase::loadBytes(std::string_view bytes)
{
    std::vector<StoredRecord> loaded;
    loaded.reserve(bytes.size() / GuidRecord::kSize);
    // The condition lets only whole records through: of 100 bytes, those at 0 and 45 are read and
    // the last 10 are left.
    for (std::size_t pos = 0; pos + GuidRecord::kSize <= bytes.size(); pos += GuidRecord::kSize)
        loaded.push_back(storedFrom(bytes.substr(pos, GuidRecord::kSize)));
    std::lock_guard guard(m_lock);
    m_records = std::move(loaded);
    m_savedChanges = m_changes;
}

std::int32_t GuidDatabase::guidOf(const StoredRecord& r)
{
    std::uint32_t v = 0;
    // Lowest byte first in the record, so it is read from the highest down: 40 E2 01 00 gives
    // 0x0001E240, which is 123456. The unsigned casts keep bytes above 0x7F from spreading their
    // sign into the upper bits.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(r[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

std::string_view GuidDatabase::nameOf(const StoredRecord& r)
{
    // The length byte is read as unsigned and capped, so a damaged value such as 200 gives 40
    // bytes and not a read past the record.
    const std::size_t len = std::min<std::size_t>(static_cast<std::uint8_t>(r[4]), GuidRecord::kNameCapacity);
    // The view points into the record itself. Callers copy it before they release the lock,
    // because an append may move the records and a rename overwrites them.
    return std::string_view(r.data() + 5, len);
}

void GuidDatabase::setName(StoredRecord& r, std::string_view name)
{
    const std::size_t len = std::min(name.size(), GuidRecord::kNameCapacity);
    r[4] = static_cast<char>(len);
    // Clearing comes first so that a shorter name leaves nothing of the old one behind. For this
    // reason `name` must not be a view into the same record.
    std::fill(r.begin() + 5, r.end(), '\0');
    std::copy_n(name.data(), len, r.begin() + 5);
}

GuidDatabase::StoredRecord GuidDatabase::makeRecord(std::int32_t guid, std::string_view name)
{
    StoredRecord r{};
    const auto v = static_cast<std::uint32_t>(guid);
    // The shifts work on the unsigned value, so negative GUIDs keep their bit pattern and come
    // back unchanged.
    for (std::size_t i = 0; i < 4; ++i)
        r[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    setName(r, name);
    return r;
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
    // Written as read back: the length byte never above 40, the bytes after the name zero.
    for (const auto& r : m_records) {
        const StoredRecord clean = makeRecord(guidOf(r), nameOf(r));
        out.append(clean.data(), clean.size());
    }
    return out;
}

Result<void> GuidDatabase::save(const std::filesystem::path& file)
{
    std::string bytes;
    std::uint64_t changes = 0;
    {
        // The guard check, the bytes and the change count come from one lock hold, so the count
        // describes exactly what is written. The lock is released before the slow file write.
        std::lock_guard guard(m_lock);
        if (auto allowed = m_guard.allowSave(file); !allowed)
            return allowed;
        bytes = encodeLocked();
        changes = m_changes;
    }
    if (auto written = files::writeAtomically(file, bytes); !written)
        return written;
    std::lock_guard guard(m_lock);
    // Changes made during the write stay unsaved: with a snapshot at 5 and a worker's record
    // making it 6, the database is still modified. The maximum keeps a save that finishes late
    // from lowering a count set meanwhile by a newer save or load.
    m_savedChanges = std::max(m_savedChanges, changes);
    return Result<void>::success();
}

std::vector<GuidDatabase::StoredRecord>::iterator GuidDatabase::findLocked(std::int32_t guid)
{
    // The first match in file order wins, so later duplicates of a GUID are neither read nor
    // renamed. The iterator is good only while the caller holds the lock.
    return std::find_if(m_records.begin(), m_records.end(),
                        [guid](const StoredRecord& r) { return guidOf(r) == guid; });
}

std::string GuidDatabase::nameForGuid(std::int32_t guid, std::string_view currentName)
{
    if (!isSixCharacterGuid(guid))
        return {};
    std::lock_guard guard(m_lock);
    const auto it = findLocked(guid);
    // An existing record is never altered here, whatever the current name is. One stored with an
    // empty name answers empty, just as a new GUID does.
    if (it != m_records.end())
        return std::string(nameOf(*it));
    // Search and append share one lock hold; otherwise two workers meeting the same new GUID could
    // both append it.
    m_records.push_back(makeRecord(guid, firstSightingName(currentName)));
    ++m_changes;
    return {};
}

void GuidDatabase::setNameForGuid(std::int32_t guid, std::string_view name)
{
    if (!isSixCharacterGuid(guid))
        return;
    std::lock_guard guard(m_lock);
    const auto it = findLocked(guid);
    // Only a replaced name may use all 40 characters; a GUID not yet recorded gets the shorter
    // first-sighting form even here.
    if (it != m_records.end())
        setName(*it, adminName(name));
    else
        m_records.push_back(makeRecord(guid, firstSightingName(name)));
    ++m_changes;
}

std::vector<GuidRecord> GuidDatabase::records() const
{
    std::lock_guard guard(m_lock);
    std::vector<GuidRecord> out;
    out.reserve(m_records.size());
    for (const auto& r : m_records)
        out.push_back({guidOf(r), std::string(nameOf(r))});
    return out;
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

// Takes the GUID and name as given: no six-character check and no trimming, only the cut to 40
// bytes when stored.
void GuidDatabase::setOrAppend(std::int32_t guid, std::string_view name)
{
    std::lock_guard guard(m_lock);
    const auto it = findLocked(guid);
    if (it != m_records.end())
        setName(*it, name);
    else
        m_records.push_back(makeRecord(guid, name));
    ++m_changes;
}

void GuidDatabase::applyImport(std::span<const GuidRecord> entries)
{
    if (entries.empty())
        return;
    // Each GUID's first record found in one pass: entry by entry, a search through 100 000 records
    // for every line would hold the workers' lock for minutes.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Filled before the lock is taken, so workers do not wait for it. Negative GUIDs are left out
    // because they are never matched with a record.
    std::unordered_map<std::int32_t, std::size_t> firstRecord;
    for (const auto& entry : entries) {
        if (entry.guid >= 0)
            firstRecord.emplace(entry.guid, kNone);
    }
    std::lock_guard guard(m_lock);
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const auto it = firstRecord.find(guidOf(m_records[i]));
        // Only the first position is noted, which gives the same record that a search from the
        // front would find.
        if (it != firstRecord.end() && it->second == kNone)
            it->second = i;
    }
    for (const auto& entry : entries) {
        const auto it = entry.guid >= 0 ? firstRecord.find(entry.guid) : firstRecord.end();
        if (it != firstRecord.end() && it->second != kNone) {
            setName(m_records[it->second], entry.name);
            continue;
        }
        // Noted before the append, when the size is still the new record's index, so a later entry
        // with this GUID renames it. Into an empty database, 123456 "A" and then 123456 "B" leave
        // one record named "B", while -12345 twice leaves two.
        if (it != firstRecord.end())
            it->second = m_records.size();
        m_records.push_back(makeRecord(entry.guid, entry.name));
    }
    // The whole batch counts as one change, which is enough to make the database modified.
    ++m_changes;
}

bool GuidDatabase::modified() const
{
    std::lock_guard guard(m_lock);
    return m_changes != m_savedChanges;
}

} // namespace korvix
