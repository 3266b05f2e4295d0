// korvix2-mkipranges: turns DB-IP's IPv4 country CSV (numeric form: start,end,code per line) and
// the iso-codes country list into ipranges.dat. Prints what it wrote; exits 1 on bad input.

#include "identity/IpRanges.h"
#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kNameBytes = 52;
constexpr std::int64_t kLastAddress = 0xFFFFFFFFLL;

// Codes that geolocation data uses but ISO 3166-1 does not assign.
const std::map<std::string, std::string, std::less<>> kExtraNames = {
    {"AP", "Asia/Pacific"},
    {"EU", "Europe"},
    {"XK", "Kosovo"},
    {"ZZ", "Unknown"},
};

// One CSV line. Both ends belong to the range, so a range of a single address has start equal to
// end.
struct Row
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string code;
};

// Maps each alpha_2 code to its common_name where the entry has one, otherwise to its name. Broken
// JSON or a missing key throws from the library, and main turns that into exit code 1.
std::map<std::string, std::string, std::less<>> readCountryNames(const std::string& jsonPath)
{
    std::ifstream in(jsonPath);
    if (!in)
        throw std::runtime_error("cannot read " + jsonPath);
    const auto doc = nlohmann::json::parse(in);
    std::map<std::string, std::string, std::less<>> names;
    for (const auto& entry : doc.at("3166-1")) {
        const auto& nameField = entry.contains("common_name") ? entry.at("common_name") : entry.at("name");
        names[entry.at("alpha_2").get<std::string>()] = nameField.get<std::string>();
    }
    return names;
}

// Accepts only text that is a number from its first to its last character. from_chars skips no
// blanks and takes no plus sign, so " 5" fails at once, "5x" leaves ptr short of the end, and
// "4294967296" parses but exceeds kLastAddress.
std::int64_t parseAddress(std::string_view text, std::size_t lineNo)
{
    std::int64_t value = -1;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 0 || value > kLastAddress)
        throw std::runtime_error("line " + std::to_string(lineNo) + ": '" + std::string(text) +
                                 "' is no IPv4 address number");
    return value;
}

std::vector<Row> readRows(const std::string& csvPath)
{
    std::ifstream in(csvPath);
    if (!in)
        throw std::runtime_error("cannot read " + csvPath);
    std::vector<Row> rows;
    std::string line;
    std::size_t lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline removes only the line feed; the carriage return of a CRLF file would otherwise
        // stay on the code and fail the two-letter check.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto c1 = line.find(',');
        const auto c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        if (c2 == std::string::npos)
            throw std::runtime_error("line " + std::to_string(lineNo) + ": expected start,end,code");
        const std::string_view view(line);
        Row row;
        row.start = parseAddress(view.substr(0, c1), lineNo);
        row.end = parseAddress(view.substr(c1 + 1, c2 - c1 - 1), lineNo);
        // The code takes everything after the second comma, so a fourth field or a trailing blank
        // is refused by the check below.
        row.code = line.substr(c2 + 1);
        const bool twoLetters = row.code.size() == 2 && std::all_of(row.code.begin(), row.code.end(),
                                                                    [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!twoLetters)
            throw std::runtime_error("line " + std::to_string(lineNo) + ": '" + row.code +
                                     "' is no upper-case two-letter country code");
        if (row.start > row.end)
            throw std::runtime_error("line " + std::to_string(lineNo) + ": range ends before it starts");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Sorted by start; overlapping input would make a lookup's answer depend on record order, so it is refused.
std::vector<Row> sortAndMerge(std::vector<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.start < b.start; });
    std::vector<Row> merged;
    merged.reserve(rows.size());
    for (auto& row : rows) {
        if (!merged.empty()) {
            Row& last = merged.back();
            // The rows are sorted and the merged ones do not overlap, so the last merged row has
            // the highest end so far. Comparing with it alone finds every overlap, including two
            // rows with the same start.
            if (row.start <= last.end)
                throw std::runtime_error("ranges overlap at address number " + std::to_string(row.start));
            // Only direct neighbours with the same code join: 100-199 DE and 200-299 DE become
            // 100-299 DE, since 199 + 1 is 200. With 201 as the second start the gap stays and
            // both rows remain.
            if (row.code == last.code && last.end + 1 == row.start) {
                last.end = row.end;
                continue;
            }
        }
        merged.push_back(std::move(row));
    }
    return merged;
}

// Cuts at a byte, which is also a character boundary as long as the text is already in single-byte
// Windows-1252; UTF-8 text could be split inside a character.
std::string cutToBytes(std::string text, std::size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Builds ipranges.dat from DB-IP's IPv4 country CSV (numeric form) and iso-codes' country names."};
    std::string csvPath;
    std::string isoPath = "/usr/share/iso-codes/json/iso_3166-1.json";
    std::string outPath;
    app.add_option("--csv", csvPath, "dbip-country-ipv4-num.csv")->required();
    app.add_option("--iso", isoPath, "iso_3166-1.json of Debian's iso-codes");
    app.add_option("--out", outPath, "the ipranges.dat to write")->required();
    CLI11_PARSE(app, argc, argv);

    try {
        const auto isoNames = readCountryNames(isoPath);
        const auto rows = readRows(csvPath);
        auto ranges = sortAndMerge(rows);
        // Sorted order puts the lowest start first, so one test covers the whole list. The first
        // start that passes is 16777216, which is 1.0.0.0.
        if (!ranges.empty() && ranges.front().start <= 0x00FFFFFF)
            throw std::runtime_error("the source covers 0.0.0.0/8, which the unknown record 0 takes");

        std::vector<korvix::IpRangeRecord> records;
        records.reserve(ranges.size() + 1);
        // Record 0 is what every address outside all ranges (LAN, loopback) shows; "this network"
        // 0.0.0.0/8 never belongs to a player, so it can carry an honest "Unknown" there.
        records.push_back({0, 0x00FFFFFF, "ZZ", "Unknown"});
        std::set<std::string> codes;
        std::set<std::string> extraUsed;
        std::set<std::string> unnamed;
        std::set<std::string> lossy;
        for (const auto& range : ranges) {
            std::string nameUtf8;
            if (auto it = isoNames.find(range.code); it != isoNames.end()) {
                nameUtf8 = it->second;
            } else if (auto extra = kExtraNames.find(range.code); extra != kExtraNames.end()) {
                nameUtf8 = extra->second;
                extraUsed.insert(range.code);
            } else {
                // Codes without a name are collected so that one run reports all of them; the
                // throw after the loop stops the tool before anything is written.
                unnamed.insert(range.code);
                continue;
            }
            codes.insert(range.code);
            korvix::IpRangeRecord rec;
            rec.start = range.start;
            rec.end = range.end;
            rec.countryCode = range.code;
            rec.countryName = cutToBytes(korvix::cp1252::fromUtf8(nameUtf8), kNameBytes);
            // A '?' that the UTF-8 name does not hold comes from the conversion, so the code is
            // reported as lossy. The set gives one warning per code, however many ranges the code
            // has.
            if (rec.countryName.find('?') != std::string::npos && nameUtf8.find('?') == std::string::npos)
                lossy.insert(range.code);
            records.push_back(std::move(rec));
        }
        if (!unnamed.empty()) {
            std::string list;
            for (const auto& code : unnamed)
                list += " " + code;
            throw std::runtime_error("no country name for" + list + "; add them to the tool's table of extra names");
        }

        const std::string bytes = korvix::IpRanges::encode(records);
        if (auto written = korvix::files::writeAtomically(outPath, bytes); !written)
            throw std::runtime_error(written.error());

        // The merged count is the input rows plus the unknown record minus the records written: 10
        // rows of which 2 were joined give 9 records, and 10 + 1 - 9 is 2.
        std::cout << "input rows:    " << rows.size() << "\n"
                  << "records:       " << records.size() << " (record 0 the unknown range, "
                  << rows.size() + 1 - records.size() << " rows merged into a neighbour)\n"
                  << "file size:     " << bytes.size() << " bytes\n"
                  << "country codes: " << codes.size() << "\n";
        if (!extraUsed.empty()) {
            std::cout << "named by the tool's own table:";
            for (const auto& code : extraUsed)
                std::cout << " " << code << " (" << kExtraNames.find(code)->second << ")";
            std::cout << "\n";
        }
        for (const auto& code : lossy)
            std::cout << "warning: the name of " << code << " has characters outside Windows-1252, written as '?'\n";
        std::cout << "wrote " << outPath << "\n";
    } catch (const std::exception& e) {
        std::cerr << "korvix2-mkipranges: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
