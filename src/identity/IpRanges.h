#pragma once

#include "storage/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// One record of ipranges.dat, 72 bytes little-endian: first and last address as signed 64-bit
// numbers, then the country code (length byte + 2) and name (length byte + 52), Windows-1252.
struct IpRangeRecord
{
    static constexpr std::size_t kSize = 72;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string countryCode; // at most 2 characters
    std::string countryName; // at most 52 characters
};

// The address ranges, in file order, held for the whole run and read without a lock after loading.
// Record 0 doubles as the answer when no range matches.
//
// The shipped table has some 356 000 ranges but only a few hundred countries, so each range keeps its
// bounds and a country number (12 bytes when the bounds fit 32 bits, as every real address does) and
// the distinct (code, name) pairs are kept once. A file with wider or negative bounds is held in a
// 64-bit form instead and answers exactly as before.
class IpRanges
{
public:
    // A missing file gives an empty table; whole records are read and a partial tail is ignored.
    // The file is read in small pieces, never whole.
    Result<void> load(const std::filesystem::path& file);
    void loadBytes(std::string_view bytes);
    static std::string encode(const std::vector<IpRangeRecord>& records);

    std::size_t size() const { return m_wide ? m_wideRanges.size() : m_narrowRanges.size(); }
    bool empty() const { return size() == 0; }
    // The record as the file holds it (texts cut to their capacity); an empty record past the end,
    // so that looking up record 0 of an empty table is harmless.
    IpRangeRecord operator[](std::size_t i) const;

    // The address as the ranges number it, parsed as the lookup does; nullopt for a text that is none.
    static std::optional<std::int64_t> addressNumber(std::string_view address);
    // The index of the range holding the dotted address; 0 when none does or the text is no address.
    int GetRangesIndexFromIP(std::string_view address) const;
    // The block scan itself (a bounds test per hundred records, then the block or every record); the
    // answer for tables that are not sorted, and the reference the fast path must agree with.
    int scanIndex(std::int64_t address) const;

private:
    struct NarrowRange
    {
        std::uint32_t start;
        std::uint32_t end;
        std::uint32_t country;
    };
    struct WideRange
    {
        std::int64_t start;
        std::int64_t end;
        std::uint32_t country;
    };
    struct Country
    {
        std::string code;
        std::string name;
    };

    class Loader;

    bool m_wide = false;
    std::vector<NarrowRange> m_narrowRanges;
    std::vector<WideRange> m_wideRanges;
    std::vector<Country> m_countries;
    // For a sorted table of disjoint ranges the block scan's answer is the one range holding the
    // address, so a binary search over the starts gives the same index in a handful of steps.
    bool m_sortedDisjoint = false;
};

} // namespace korvix
