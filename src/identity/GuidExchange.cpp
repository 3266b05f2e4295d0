/*
 * Converts between GUID records and the line-based exchange text. An import first turns the whole
 * text into entries and then hands them to the database in a single call, so parsing holds no
 * lock. Bytes read from a file should pass through the encoding conversion before they are parsed.
 */
#include "GuidExchange.h"

#include "storage/Cp1252.h"
#include "storage/Numbers.h"

#include <optional>

namespace korvix::guidexchange {
namespace {

// The GUID of one line, or nothing when the line names none that counts.
std::optional<GuidRecord> parseLine(std::string_view line)
{
    const std::size_t shiftOut = line.find(kShiftOut, 1);
    const char separator = shiftOut != std::string_view::npos ? kShiftOut : ' ';
    const std::size_t split = line.find(separator);
    if (split == std::string_view::npos)
        return std::nullopt;
    // Text that is no number becomes -1, which the length check below rejects. 12345678 is cut to
    // 1234567 and then to 123456.
    std::int32_t guid = decimalInt(line.substr(0, split)).value_or(-1);
    // Longer numbers keep their first six digits.
    while (guid > 999999)
        guid /= 10;
    if (std::to_string(guid).size() != 6)
        return std::nullopt;
    return GuidRecord{guid, std::string(line.substr(split + 1, kMaxNameLength))};
}

} // namespace

std::string exportText(const std::vector<GuidRecord>& records)
{
    std::string out;
    out.reserve(records.size() * 32);
    for (const auto& r : records) {
        out += std::to_string(r.guid);
        out += ' ';
        out += r.name;
        out += kLineEnd;
    }
    return out;
}

std::vector<GuidRecord> parse(std::string_view text)
{
    std::vector<GuidRecord> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        if (auto entry = parseLine(text.substr(pos, end - pos)))
            entries.push_back(std::move(*entry));
        // Stepping over CR and then LF takes a CR LF pair as one line end. Blank lines hold no
        // separator and so give no entry.
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return entries;
}

std::size_t importText(GuidDatabase& database, std::string_view text)
{
    const std::vector<GuidRecord> entries = parse(text);
    database.applyImport(entries);
    return entries.size();
}

std::string exchangeFileText(std::string_view bytes)
{
    // Pure ASCII reads the same in both encodings and needs no conversion.
    if (cp1252::isAscii(bytes) || !cp1252::isValidUtf8(bytes))
        return std::string(bytes);
    return cp1252::fromUtf8(bytes);
}

} // namespace korvix::guidexchange
