/*
 * Reads and writes the filter page's settings as key and text pairs, tests found servers against
 * them, and sorts and searches the servers that pass. filterFoundServers gives positions into the
 * record vector rather than records; sortShownServers reorders those positions and NameSearch
 * walks them, so the three must work on the same vector. Reading and writing the settings share
 * the three key tables, which keeps both directions in step. NameSearch alone keeps state between
 * calls: the place where its next search begins.
 */
#include "BrowserFilter.h"

#include "storage/Numbers.h"

#include <algorithm>
#include <array>

namespace korvix {

namespace {

// Folds A to Z alone, whatever the locale is; bytes above 127, such as Windows-1252 umlauts, stay
// as they are and so compare case-sensitively.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

int number(std::string_view text)
{
    return decimalInt(text).value_or(0);
}

// Both sides go through number(), so an empty value takes part as 0: with Less and a limit of 100
// it passes, with Greater it fails. A value equal to the limit fails either way.
bool compare(std::string_view value, int condition, std::string_view limit)
{
    return condition == BrowserFilter::Greater ? number(value) > number(limit) : number(value) < number(limit);
}

struct BoolKey
{
    std::string_view key;
    bool BrowserFilter::*field;
};
// The array size must match the number of rows: with too few rows the rest would hold null member
// pointers, which both loops over the table would dereference.
constexpr std::array<BoolKey, 15> kBoolKeys{{
    {"checkbox1", &BrowserFilter::mapname},
    {"checkbox2", &BrowserFilter::gametype},
    {"checkbox3", &BrowserFilter::pure},
    {"checkbox4", &BrowserFilter::pureActive},
    {"checkbox5", &BrowserFilter::password},
    {"checkbox6", &BrowserFilter::passwordActive},
    {"checkbox7", &BrowserFilter::mod},
    {"checkbox8", &BrowserFilter::modActive},
    {"checkbox9", &BrowserFilter::voice},
    {"checkbox10", &BrowserFilter::voiceActive},
    {"checkbox11", &BrowserFilter::maxPing},
    {"checkbox12", &BrowserFilter::maxClients},
    {"checkbox13", &BrowserFilter::clients},
    {"checkbox14", &BrowserFilter::notEmptyNotFull},
    {"checkbox15", &BrowserFilter::country},
}};

struct TextKey
{
    std::string_view key;
    std::string BrowserFilter::*field;
};
constexpr std::array<TextKey, 6> kTextKeys{{
    {"edit2", &BrowserFilter::mapText},
    {"edit3", &BrowserFilter::gametypeText},
    {"edit4", &BrowserFilter::maxPingValue},
    {"edit5", &BrowserFilter::maxClientsValue},
    {"edit6", &BrowserFilter::clientsValue},
    {"edit7", &BrowserFilter::countryText},
}};

struct IntKey
{
    std::string_view key;
    int BrowserFilter::*field;
};
constexpr std::array<IntKey, 4> kIntKeys{{
    {"radiogroup1", &BrowserFilter::maxPingCondition},
    {"radiogroup2", &BrowserFilter::maxClientsCondition},
    {"radiogroup3", &BrowserFilter::clientsCondition},
    {"combobox3", &BrowserFilter::sortChoice},
}};

} // namespace

BrowserFilter browserFilterFrom(const std::function<std::optional<std::string>(std::string_view key)>& value)
{
    BrowserFilter filter;
    const auto integer = [&value](std::string_view key) { return decimalInt(value(key).value_or("0")).value_or(0); };
    for (const auto& [key, field] : kBoolKeys)
        filter.*field = integer(key) != 0;
    for (const auto& [key, field] : kTextKeys)
        filter.*field = value(key).value_or("");
    for (const auto& [key, field] : kIntKeys)
        filter.*field = integer(key);
    // The boxes offer two conditions and twelve orders; a stored value outside them means the first.
    for (int BrowserFilter::*condition :
         {&BrowserFilter::maxPingCondition, &BrowserFilter::maxClientsCondition, &BrowserFilter::clientsCondition}) {
        if (filter.*condition != BrowserFilter::Greater)
            filter.*condition = BrowserFilter::Less;
    }
    if (filter.sortChoice < 0 || filter.sortChoice >= static_cast<int>(std::size(kSortChoices)))
        filter.sortChoice = 0;
    return filter;
}

std::vector<std::pair<std::string, std::string>> browserFilterEntries(const BrowserFilter& filter)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [key, field] : kBoolKeys)
        entries.emplace_back(key, filter.*field ? "1" : "0");
    for (const auto& [key, field] : kTextKeys)
        entries.emplace_back(key, filter.*field);
    for (const auto& [key, field] : kIntKeys)
        entries.emplace_back(key, std::to_string(filter.*field));
    return entries;
}

bool passesBrowserFilter(const FoundServer& r, const BrowserFilter& f)
{
    const auto same = [](std::string_view a, std::string_view b) { return lowerAscii(a) == lowerAscii(b); };
    if (f.mapname && !same(r.mapname, f.mapText))
        return false;
    // Matched against countryCode, not the country's name: "DE" finds "de", "Germany" does not.
    if (f.country && !same(r.countryCode, f.countryText))
        return false;
    if (f.gametype && !same(r.gametype, f.gametypeText))
        return false;
    // Only the exact text "1" counts as on. With pureActive false the rule therefore keeps "0" and
    // also the empty text of a server that has not reported yet. The next three rules work the
    // same way.
    if (f.pure && (r.pure == "1") != f.pureActive)
        return false;
    if (f.password && (r.pswrd == "1") != f.passwordActive)
        return false;
    if (f.mod && (r.mod == "1") != f.modActive)
        return false;
    if (f.voice && (r.voice == "1") != f.voiceActive)
        return false;
    if (f.maxPing && !compare(r.maxping, f.maxPingCondition, f.maxPingValue))
        return false;
    if (f.maxClients && !compare(r.maxclients, f.maxClientsCondition, f.maxClientsValue))
        return false;
    if (f.clients && !compare(r.clients, f.clientsCondition, f.clientsValue))
        return false;
    // Empty text counts as 0, so a server without a reported client count is dropped as well, and
    // 16 of 16 is dropped as full.
    if (f.notEmptyNotFull && (number(r.clients) == 0 || number(r.clients) == number(r.maxclients)))
        return false;
    return true;
}

std::vector<std::size_t> filterFoundServers(const std::vector<FoundServer>& records, const BrowserFilter& filter)
{
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (passesBrowserFilter(records[i], filter))
            shown.push_back(i);
    }
    return shown;
}

void sortShownServers(std::vector<std::size_t>& shown, const std::vector<FoundServer>& records, int choice)
{
    // The choice holds two things: the remainder by 2 is the direction, the quotient the field.
    // For 7, "Clients down", 7 % 2 is 1 and 7 / 2 is 3, the clients case. kSortChoices must keep
    // its up and down pairs in this layout.
    const bool descending = choice % 2 == 1;
    const auto byText = [&](std::string FoundServer::*field, bool visible = false) {
        // Keys are built once, before sorting, so the comparison does not fold case again each
        // time. They are indexed by record position, hence the size of records; every entry of
        // shown must be below it.
        std::vector<std::string> keys(records.size());
        for (std::size_t i : shown)
            keys[i] = lowerAscii(visible ? visibleName(records[i].*field) : records[i].*field);
        std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
            // Swapping the operands instead of negating the result keeps equal keys in their
            // previous order in both directions.
            return descending ? keys[b] < keys[a] : keys[a] < keys[b];
        });
    };
    const auto byNumber = [&](std::string FoundServer::*field) {
        std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
            const int x = number(records[a].*field);
            const int y = number(records[b].*field);
            return descending ? y < x : x < y;
        });
    };
    switch (choice / 2) {
    case 0:
        // By the name the admin reads, not by its colour codes.
        byText(&FoundServer::hostname, true);
        break;
    case 1:
        byText(&FoundServer::mapname);
        break;
    case 2:
        byText(&FoundServer::gametype);
        break;
    case 3:
        byNumber(&FoundServer::clients);
        break;
    case 4:
        byNumber(&FoundServer::maxclients);
        break;
    case 5:
        byText(&FoundServer::countryCode);
        break;
    default:
        break;
    }
}

std::string plainSearchName(std::string_view hostname)
{
    std::string plain;
    for (char c : hostname) {
        if (c != '^' && !(c >= '0' && c <= '9'))
            plain += c;
    }
    return plain;
}

std::string visibleName(std::string_view name)
{
    std::string visible;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A character is kept when neither it nor the one before it is "^": "^1Foo" gives "Foo".
        // The test for i == 0 keeps name[i - 1] from reading before the start.
        if (name[i] != '^' && (i == 0 || name[i - 1] != '^'))
            visible += name[i];
    }
    return visible;
}

std::optional<std::size_t> NameSearch::next(const std::vector<FoundServer>& records,
                                            const std::vector<std::size_t>& shown, std::string_view text)
{
    if (!text.empty()) {
        const std::string wanted = lowerAscii(text);
        for (std::size_t i = m_position; i < shown.size(); ++i) {
            // Positions beyond the records are passed over, so a shown list that is older than the
            // records cannot cause a read past the end.
            if (shown[i] < records.size() &&
                lowerAscii(plainSearchName(records[shown[i]].hostname)).find(wanted) != std::string::npos) {
                m_position = i + 1;
                return i;
            }
        }
    }
    // Reached with an empty text or no further match: this call gives nothing and the next one
    // begins at the top.
    m_position = 0;
    return std::nullopt;
}

} // namespace korvix
