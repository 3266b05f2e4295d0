#include "history/HistoryText.h"

#include "storage/Cp1252.h"

#include <charconv>
#include <ctime>

namespace korvix::history {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Up to four dotted decimal octets, each 0..255; a trailing dot is allowed (a prefix as typed).
struct Octets
{
    std::uint32_t value = 0; // the given octets, shifted to their places
    int count = 0;
    bool trailingDot = false;
};

std::optional<Octets> parseOctets(std::string_view text)
{
    Octets o;
    std::size_t i = 0;
    while (i < text.size()) {
        if (o.count == 4)
            return std::nullopt;
        std::size_t j = i;
        while (j < text.size() && isDigit(text[j]) && j - i < 4)
            ++j;
        if (j == i || j - i > 3)
            return std::nullopt;
        unsigned octet = 0;
        std::from_chars(text.data() + i, text.data() + j, octet);
        if (octet > 255)
            return std::nullopt;
        o.value |= static_cast<std::uint32_t>(octet) << (8 * (3 - o.count));
        ++o.count;
        if (j == text.size())
            break;
        if (text[j] != '.')
            return std::nullopt;
        i = j + 1;
        if (i == text.size()) {
            o.trailingDot = true;
            break;
        }
    }
    if (o.count == 0)
        return std::nullopt;
    return o;
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

int twoDigits(std::string_view s, std::size_t at)
{
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

} // namespace

std::string plainName(std::string_view name)
{
    std::string plain;
    plain.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '^' && i + 1 < name.size() && isDigit(name[i + 1])) {
            ++i;
            continue;
        }
        plain.push_back(name[i]);
    }
    return cp1252::toUpper(plain);
}

std::optional<std::uint32_t> parseIpv4(std::string_view text)
{
    auto o = parseOctets(text);
    if (!o || o->count != 4 || o->trailingDot)
        return std::nullopt;
    return o->value;
}

std::optional<Query> parseQuery(const std::string& text)
{
    const std::string_view t = trimmed(text);
    if (t.empty())
        return std::nullopt;
    Query q;
    q.text = std::string(t);
    const auto slash = t.find('/');
    if (slash != std::string_view::npos) {
        const auto bits = t.substr(slash + 1);
        if (parseIpv4(t.substr(0, slash)) && allDigits(bits) && bits.size() <= 2) {
            int n = 0;
            std::from_chars(bits.data(), bits.data() + bits.size(), n);
            if (n <= 32) {
                q.kind = Query::Kind::AddressPrefix;
                return q;
            }
        }
        return q;
    }
    if (allDigits(t)) {
        q.kind = Query::Kind::Guid;
        return q;
    }
    if (t.find('.') != std::string_view::npos) {
        if (auto o = parseOctets(t)) {
            q.kind = o->count == 4 && !o->trailingDot ? Query::Kind::Address : Query::Kind::AddressPrefix;
            return q;
        }
    }
    return q;
}

std::optional<AddressRange> addressRange(const Query& query)
{
    if (query.kind == Query::Kind::Address) {
        auto ip = parseIpv4(query.text);
        if (!ip)
            return std::nullopt;
        return AddressRange{*ip, *ip};
    }
    if (query.kind != Query::Kind::AddressPrefix)
        return std::nullopt;
    std::string_view t = query.text;
    int bits = 0;
    std::uint32_t base = 0;
    const auto slash = t.find('/');
    if (slash != std::string_view::npos) {
        auto ip = parseIpv4(t.substr(0, slash));
        const auto digits = t.substr(slash + 1);
        if (!ip || std::from_chars(digits.data(), digits.data() + digits.size(), bits).ec != std::errc() || bits < 0 ||
            bits > 32)
            return std::nullopt;
        base = *ip;
    } else {
        auto o = parseOctets(t);
        if (!o)
            return std::nullopt;
        base = o->value;
        bits = 8 * o->count;
    }
    const std::uint32_t hostMask = bits == 0 ? 0xFFFFFFFFu : (bits == 32 ? 0u : (0xFFFFFFFFu >> bits));
    return AddressRange{base & ~hostMask, (base & ~hostMask) | hostMask};
}

std::optional<Seconds> parseIsoTime(std::string_view s)
{
    // YYYY-MM-DDTHH:MM:SS then Z or +HH:MM / -HH:MM
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
        if (!isDigit(s[i]))
            return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = twoDigits(s, 0) * 100 + twoDigits(s, 2) - 1900;
    tm.tm_mon = twoDigits(s, 5) - 1;
    tm.tm_mday = twoDigits(s, 8);
    tm.tm_hour = twoDigits(s, 11);
    tm.tm_min = twoDigits(s, 14);
    tm.tm_sec = twoDigits(s, 17);
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    Seconds offset = 0;
    const auto zone = s.substr(19);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' && isDigit(zone[1]) &&
               isDigit(zone[2]) && isDigit(zone[4]) && isDigit(zone[5])) {
        offset = (twoDigits(zone, 1) * 60 + twoDigits(zone, 4)) * 60;
        if (zone[0] == '-')
            offset = -offset;
    } else {
        return std::nullopt;
    }
    return static_cast<Seconds>(timegm(&tm)) - offset;
}

std::string isoTimeUtc(Seconds time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace korvix::history
