#include "IpRanges.h"

#include "storage/AtomicFile.h"
#include "storage/ByteReader.h"
#include "storage/Numbers.h"
#include "storage/TextSplit.h"
#include "storage/Trace.h"

#include <algorithm>

namespace korvix {
namespace {

constexpr std::size_t kBlock = 100;

std::string fixedString(std::string_view bytes, std::size_t capacity)
{
    const std::size_t len = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), capacity);
    return std::string(bytes.substr(1, len));
}

void appendFixed(std::string& out, std::string_view text, std::size_t capacity)
{
    const std::size_t len = std::min(text.size(), capacity);
    out += static_cast<char>(len);
    out += text.substr(0, len);
    out.append(capacity - len, '\0');
}

bool contains(const IpRangeRec& r, std::int64_t address)
{
    return r.RangeStart <= address && address <= r.RangeEnd;
}

} // namespace

bool IpRanges::load(const std::filesystem::path& file, std::string* error)
{
    m_records.clear();
    m_starts.clear();
    m_sortedDisjoint = false;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    auto bytes = files::readAll(file, error);
    if (!bytes)
        return false;
    loadBytes(*bytes);
    return true;
}

void IpRanges::loadBytes(std::string_view bytes)
{
    m_records.clear();
    m_records.reserve(bytes.size() / IpRangeRec::kSize);
    for (std::size_t pos = 0; pos + IpRangeRec::kSize <= bytes.size(); pos += IpRangeRec::kSize) {
        ByteReader in(bytes.substr(pos, IpRangeRec::kSize));
        IpRangeRec r;
        in.readLE(r.RangeStart);
        in.readLE(r.RangeEnd);
        std::string_view code;
        std::string_view name;
        in.readBytes(3, code);
        in.readBytes(53, name);
        r.CountryCode = fixedString(code, 2);
        r.CountryName = fixedString(name, 52);
        m_records.push_back(std::move(r));
    }
    index();
}

void IpRanges::index()
{
    m_starts.clear();
    m_sortedDisjoint = true;
    for (std::size_t i = 0; i < m_records.size() && m_sortedDisjoint; ++i) {
        const auto& r = m_records[i];
        m_sortedDisjoint = r.RangeStart <= r.RangeEnd && (i == 0 || m_records[i - 1].RangeEnd < r.RangeStart);
    }
    if (!m_sortedDisjoint)
        return;
    m_starts.reserve(m_records.size());
    for (const auto& r : m_records)
        m_starts.push_back(r.RangeStart);
}

std::string IpRanges::encode(const std::vector<IpRangeRec>& records)
{
    std::string out;
    out.reserve(records.size() * IpRangeRec::kSize);
    for (const auto& r : records) {
        appendLE(out, static_cast<std::uint64_t>(r.RangeStart), 8);
        appendLE(out, static_cast<std::uint64_t>(r.RangeEnd), 8);
        appendFixed(out, r.CountryCode, 2);
        appendFixed(out, r.CountryName, 52);
    }
    return out;
}

std::optional<std::int64_t> IpRanges::addressNumber(std::string_view address)
{
    if (address.size() < 5)
        return std::nullopt;
    std::uint32_t number = 0;
    for (int part = 0; part < 4; ++part) {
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
    if (!number)
        return 0;
    const std::int64_t target = *number;
    if (m_sortedDisjoint) {
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), target);
        if (after == m_starts.begin())
            return 0;
        const auto k = static_cast<std::size_t>(after - m_starts.begin()) - 1;
        return contains(m_records[k], target) ? static_cast<int>(k) : 0;
    }
    return scanIndex(target);
}

int IpRanges::scanIndex(std::int64_t target) const
{
    const std::size_t n = m_records.size();
    for (std::size_t j = 0; j + kBlock < n; j += kBlock) {
        if (m_records[j].RangeStart <= target && target <= m_records[j + kBlock].RangeEnd) {
            for (std::size_t k = j; k <= j + kBlock; ++k) {
                if (contains(m_records[k], target))
                    return static_cast<int>(k);
            }
            return 0;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (contains(m_records[k], target))
            return static_cast<int>(k);
    }
    return 0;
}

} // namespace korvix
