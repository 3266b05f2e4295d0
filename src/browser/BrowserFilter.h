#pragma once

#include "browser/FoundServers.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// The browser's filter page and sort choice, as mservconfig.cfg keeps them.
struct BrowserFilter
{
    enum Condition { Less = 0, Greater = 1 };

    bool mapname = false;  // checkbox1, edit2
    bool gametype = false; // checkbox2, edit3
    bool pure = false;     // checkbox3, "Aktiv" checkbox4
    bool pureActive = false;
    bool password = false; // checkbox5, checkbox6
    bool passwordActive = false;
    bool mod = false; // checkbox7, checkbox8
    bool modActive = false;
    bool voice = false; // checkbox9, checkbox10
    bool voiceActive = false;
    bool maxPing = false;         // checkbox11, edit4, radiogroup1
    bool maxClients = false;      // checkbox12, edit5, radiogroup2
    bool clients = false;         // checkbox13, edit6, radiogroup3
    bool notEmptyNotFull = false; // checkbox14
    bool country = false;         // checkbox15, edit7
    std::string mapText;
    std::string gametypeText;
    std::string maxPingValue;
    std::string maxClientsValue;
    std::string clientsValue;
    std::string countryText;
    int maxPingCondition = Less;
    int maxClientsCondition = Less;
    int clientsCondition = Less;
    int sortChoice = 0; // combobox3, 0 to 11

    friend bool operator==(const BrowserFilter&, const BrowserFilter&) = default;
};

inline constexpr std::string_view kBrowserConfigFile = "mservconfig.cfg";
inline constexpr std::string_view kBrowserConfigSection = "Filter";

// The keys of mservconfig.cfg's section "Filter" with their values, in the file's order, booleans as
// "1" and "0".
std::vector<std::pair<std::string, std::string>> browserFilterEntries(const BrowserFilter& filter);
// The filter from the section's values (`value` gives none for a missing key): a missing key gives
// false, empty text or 0; a boolean is any number but 0; a condition or sort choice outside the
// boxes' items gives the first.
BrowserFilter browserFilterFrom(const std::function<std::optional<std::string>(std::string_view key)>& value);

// Every active rule of the filter page; texts compared with ASCII case ignored, numbers as integers
// (text that is none counts as 0), both comparisons strict.
bool passesBrowserFilter(const FoundServer& record, const BrowserFilter& filter);
// The positions of the passing records, in list order.
std::vector<std::size_t> filterFoundServers(const std::vector<FoundServer>& records, const BrowserFilter& filter);

// The twelve sort orders of the sort box ("Servername up" ... "Country down").
inline constexpr std::string_view kSortChoices[] = {
    "Servername up", "Servername down", "Map up",        "Map down",        "Gametype up", "Gametype down",
    "Clients up",    "Clients down",    "MaxClients up", "MaxClients down", "Country up",  "Country down",
};
void sortShownServers(std::vector<std::size_t>& shown, const std::vector<FoundServer>& records, int choice);

// A host name as the name search sees it: every "^" and every digit removed.
std::string plainSearchName(std::string_view hostname);
// A name as the grids draw it: every "^" and the character after it are not shown.
std::string visibleName(std::string_view name);

// "Suche": from the search position on, the first shown server whose plain name holds the text
// (ASCII case ignored); the position moves past it, or back to the top when none is found. An empty
// text finds nothing.
class NameSearch
{
public:
    std::optional<std::size_t> next(const std::vector<FoundServer>& records, const std::vector<std::size_t>& shown,
                                    std::string_view text);
    // The search text changed.
    void reset() { m_position = 0; }
    std::size_t position() const { return m_position; }

private:
    std::size_t m_position = 0;
};

} // namespace korvix
