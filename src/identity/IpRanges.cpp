/*
 * Maps an IPv4 address to the index of the range record that holds it. The loader fills the table
 * record by record, stores each distinct country once and keeps ranges in 32-bit form until one
 * does not fit, after which the whole table is 64-bit. Once loading ends, the ranges are checked
 * for order and overlap, and that result decides whether lookups use a binary search or a scan.
 * Only one of the two range lists is in use at a time.
 */
#include "IpRanges.h"

#include "storage/AtomicFile.h"
#include "storage/ByteReader.h"
#include "storage/Numbers.h"
#include "storage/TextSplit.h"
#include "storage/Trace.h"

#include <algorithm>
#include <unordered_map>

namespace korvix {
namespace {

constexpr std::size_t kBlock = 100;
constexpr std::int64_t kNarrowMax = 0xFFFFFFFFLL;

// A length byte followed by the text, with the length capped at the field's capacity. At least one
// byte must be there, and the result is a view into the caller's bytes.
std::string_view fixedString(std::string_view bytes, std::size_t capacity)
{
    const std::size_t len = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), capacity);
    return bytes.substr(1, len);
}

// Padded with zeros so that the field takes capacity + 1 bytes whatever the text's length; records
// keep their fixed size only through this.
void appendFixed(std::string& out, std::string_view text, std::size_t capacity)
{
    const std::size_t len = std::min(text.size(), capacity);
    out += static_cast<char>(len);
    out += text.substr(0, len);
    out.append(capacity - len, '\0');
}

template <typename Range>
bool contains(const Range& r, std::int64_t address)
{
    return static_cast<std::int64_t>(r.start) <= address && address <= static_cast<std::int64_t>(r.end);
}

// Both ends belong to a range, so neighbours may not share an address: 10-20 and 21-30 pass, 10-20
// and 20-30 do not. An empty table passes.
template <typename Range>
bool sortedDisjoint(const std::vector<Range>& ranges)
{
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].start > ranges[i].end || (i > 0 && ranges[i - 1].end >= ranges[i].start))
            return false;
    }
    return true;
}

template <typename Range>
int binarySearch(const std::vector<Range>& ranges, std::int64_t target)
{
    // Finds the first range that starts after the target, so only the one before it can hold the
    // target. With starts 10, 20 and 30 and target 25 that is index 1, whose end then decides.
    // This needs sorted ranges without overlap.
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), target, [](std::int64_t t, const Range& r) {
        return t < static_cast<std::int64_t>(r.start);
    });
    if (after == ranges.begin())
        return 0;
    const auto k = static_cast<std::size_t>(after - ranges.begin()) - 1;
    return contains(ranges[k], target) ? static_cast<int>(k) : 0;
}

template <typename Range>
int blockScan(const std::vector<Range>& ranges, std::int64_t target)
{
    const std::size_t n = ranges.size();
    // A block runs from j to j + 100 inclusive, so neighbours share a record and the condition
    // keeps the last one inside the table. With 250 records the blocks are 0-100 and 100-200;
    // records 201 to 249 are reached only by the full scan below.
    for (std::size_t j = 0; j + kBlock < n; j += kBlock) {
        if (static_cast<std::int64_t>(ranges[j].start) <= target &&
            target <= static_cast<std::int64_t>(ranges[j + kBlock].end)) {
            for (std::size_t k = j; k <= j + kBlock; ++k) {
                if (contains(ranges[k], target))
                    return static_cast<int>(k);
            }
            // The first block whose outer bounds enclose the target decides alone; later blocks
            // and the full scan are not tried.
            return 0;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (contains(ranges[k], target))
            return static_cast<int>(k);
    }
    return 0;
}

} // namespace

// Fills a table record by record. The few hundred distinct countries are found again through a map
// that lives only as long as the loading.
class IpRanges::Loader
{
public:
    Loader(IpRanges& table, std::size_t expectedRecords) : m_table(table)
    {
        m_table = IpRanges();
        // Only a hint that saves reallocations; a wrong count does not change the result.
        m_table.m_narrowRanges.reserve(expectedRecords);
    }

    void append(std::string_view record)
    {
        // The fields are read in the order encode() writes them: two 8-byte numbers, then code and
        // name, each with its length byte in front. The texts are views into the record and are
        // copied only when a country is new.
        ByteReader in(record);
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::string_view code;
        std::string_view name;
        in.readLE(start);
        in.readLE(end);
        in.readBytes(3, code);
        in.readBytes(53, name);
        const std::uint32_t country = countryNumber(fixedString(code, 2), fixedString(name, 52));
        const bool fits = start >= 0 && start <= kNarrowMax && end >= 0 && end <= kNarrowMax;
        // Happens at most once per load. From then on every record goes to the wide list, even one
        // that would fit 32 bits, so indexes keep following the file order.
        if (!m_table.m_wide && !fits)
            widen();
        if (m_table.m_wide)
            m_table.m_wideRanges.push_back({start, end, country});
        else
            m_table.m_narrowRanges.push_back(
                {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), country});
    }

    // Must follow the last append, because the flag describes the table as a whole and lookups
    // rely on it.
    void finish()
    {
        m_table.m_sortedDisjoint =
            m_table.m_wide ? sortedDisjoint(m_table.m_wideRanges) : sortedDisjoint(m_table.m_narrowRanges);
    }

private:
    std::uint32_t countryNumber(std::string_view code, std::string_view name)
    {
        // The code's length first keeps the key unambiguous whatever bytes the texts hold.
        m_key.assign(1, static_cast<char>(code.size()));
        // Without the length, code "A" with name "BC" and code "AB" with name "C" would both give
        // the key "ABC" and share one country.
        m_key.append(code);
        m_key.append(name);
        // The number offered is the position the country will take in the list, so a successful
        // insertion must be followed at once by the push below. For a known country the map keeps
        // the old number.
        const auto [it, inserted] =
            m_numbers.try_emplace(m_key, static_cast<std::uint32_t>(m_table.m_countries.size()));
        if (inserted)
            m_table.m_countries.push_back({std::string(code), std::string(name)});
        return it->second;
    }

    void widen()
    {
        auto& wide = m_table.m_wideRanges;
        wide.reserve(m_table.m_narrowRanges.capacity());
        for (const auto& r : m_table.m_narrowRanges)
            wide.push_back({r.start, r.end, r.country});
        // Swapping with an empty vector releases the memory, which clear() would keep.
        std::vector<NarrowRange>().swap(m_table.m_narrowRanges);
        m_table.m_wide = true;
    }

    IpRanges& m_table;
    std::unordered_map<std::string, std::uint32_t> m_numbers;
    std::string m_key;
};

Result<void> IpRanges::load(const std::filesystem::path& file)
{
    *this = IpRanges();
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // If the size cannot be read, only the reservation is lost; the read below finds out by itself
    // whether the file can be opened.
    Loader loader(*this, ec ? 0 : static_cast<std::size_t>(size / IpRangeRecord::kSize));
    bool missing = false;
    const auto read = files::readRecords(
        file, IpRangeRecord::kSize, [&loader](std::string_view record) { loader.append(record); }, &missing);
    // Records appended before a failure are thrown away, so a table is never left half filled. A
    // missing file counts as success with an empty table.
    if (!read) {
        *this = IpRanges();
        return missing ? Result<void>::success() : Result<void>::failure(read.error());
    }
    loader.finish();
    return Result<void>::success();
}

void IpRanges::loadBytes(std::string_view bytes)
{
    // The loader empties the table first, so earlier ranges do not mix with the new ones.
    Loader loader(*this, bytes.size() / IpRangeRecord::kSize);
    for (std::size_t pos = 0; pos + IpRangeRecord::kSize <= bytes.size(); pos += IpRangeRecord::kSize)
        loader.append(bytes.substr(pos, IpRangeRecord::kSize));
    loader.finish();
}

std::string IpRanges::encode(const std::vector<IpRangeRecord>& records)
{
    std::string out;
    out.reserve(records.size() * IpRangeRecord::kSize);
    for (const auto& r : records) {
        appendLE(out, static_cast<std::uint64_t>(r.start), 8);
        appendLE(out, static_cast<std::uint64_t>(r.end), 8);
        appendFixed(out, r.countryCode, 2);
        appendFixed(out, r.countryName, 52);
    }
    return out;
}

IpRangeRecord IpRanges::operator[](std::size_t i) const
{
    // Lookups answer 0 even for an empty table, so an index past the end has to give an empty
    // record instead of reading outside the list.
    if (i >= size())
        return {};
    IpRangeRecord rec;
    std::uint32_t country = 0;
    if (m_wide) {
        const auto& r = m_wideRanges[i];
        rec.start = r.start;
        rec.end = r.end;
        country = r.country;
    } else {
        const auto& r = m_narrowRanges[i];
        rec.start = r.start;
        rec.end = r.end;
        country = r.country;
    }
    rec.countryCode = m_countries[country].code;
    rec.countryName = m_countries[country].name;
    return rec;
}

std::optional<std::int64_t> IpRanges::addressNumber(std::string_view address)
{
    if (address.size() < 5)
        return std::nullopt;
    std::uint32_t number = 0;
    for (int part = 0; part < 4; ++part) {
        // Each part is cut to three characters before it is read as a number, so a last part of
        // "100:28960" counts as 100.
        const std::string piece = splitPiece(address, ".", part).substr(0, 3);
        const auto value = decimalInt(piece);
        if (!value) {
            trace::failure("GetRangesIndexFromIP", "'" + piece + "' is not a valid integer value");
            return std::nullopt;
        }
        // Computed in 32 bits as the address's four bytes; a part above 255 wraps as it always did.
        number = number * 256u + static_cast<std::uint32_t>(*value);
    }
    return static_cast<std::int64_t>(number);
}

int IpRanges::GetRangesIndexFromIP(std::string_view address) const
{
    const auto number = addressNumber(address);
    // The answer 0 stands for an unreadable address, for no match and for a match on the first
    // record alike. A caller who must tell them apart has to compare the address with that
    // record's bounds.
    if (!number)
        return 0;
    // The binary search is right only for ordered ranges without overlap, where at most one range
    // can hold an address; other tables go through the scan.
    if (m_sortedDisjoint)
        return m_wide ? binarySearch(m_wideRanges, *number) : binarySearch(m_narrowRanges, *number);
    return scanIndex(*number);
}

int IpRanges::scanIndex(std::int64_t target) const
{
    return m_wide ? blockScan(m_wideRanges, target) : blockScan(m_narrowRanges, target);
}

} // namespace korvix
