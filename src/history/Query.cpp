#include "history/PlayerHistory.h"

#include <algorithm>
#include <cctype>

namespace korvix::history {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// One to three decimal octets of at most 255, the dot between them; `octets` gets their count.
bool dottedOctets(std::string_view text, int& octets)
{
    octets = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        if (part.empty() || part.size() > 3 || !allDigits(part) || std::stoi(std::string(part)) > 255)
            return false;
        ++octets;
        start = dot + 1;
    }
    return octets <= 4;
}

} // namespace

std::optional<Query> parseQuery(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n");
    Query query;
    query.text = text.substr(first, last - first + 1);
    const std::string_view typed = query.text;
    int octets = 0;
    if (allDigits(typed)) {
        query.kind = Query::Kind::Guid;
    } else if (const auto slash = typed.find('/'); slash != std::string_view::npos) {
        const std::string_view bits = typed.substr(slash + 1);
        const bool cidr = dottedOctets(typed.substr(0, slash), octets) && octets == 4 && allDigits(bits) &&
                          bits.size() <= 2 && std::stoi(std::string(bits)) <= 32;
        query.kind = cidr ? Query::Kind::AddressPrefix : Query::Kind::Name;
    } else {
        // "81.2." and "81.2.69" are the start of an address, "81.2.69.7" a whole one.
        const bool trailingDot = typed.back() == '.';
        const std::string_view dotted = trailingDot ? typed.substr(0, typed.size() - 1) : typed;
        if (dotted.find('.') == std::string_view::npos && !trailingDot)
            query.kind = Query::Kind::Name;
        else if (dottedOctets(dotted, octets))
            query.kind = octets == 4 && !trailingDot ? Query::Kind::Address : Query::Kind::AddressPrefix;
        else
            query.kind = Query::Kind::Name;
    }
    return query;
}

} // namespace korvix::history
