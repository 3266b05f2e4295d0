#pragma once

#include "history/PlayerHistory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvix::history {

// A name as searches compare it: colour codes ("^" and the digit after it) dropped, upper case
// (Windows-1252 letters included).
std::string plainName(std::string_view name);

// A whole dotted IPv4 address as one number; nullopt for anything else.
std::optional<std::uint32_t> parseIpv4(std::string_view text);

// The addresses an address query covers, both ends included.
struct AddressRange
{
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
// For Kind::Address and Kind::AddressPrefix queries; nullopt for the other kinds.
std::optional<AddressRange> addressRange(const Query& query);

// The action log's local time with its offset ("2026-12-15T11:20:31+01:00", also "...Z") as UTC seconds.
std::optional<Seconds> parseIsoTime(std::string_view text);
// UTC seconds as "2026-12-15T10:20:31Z".
std::string isoTimeUtc(Seconds time);

} // namespace korvix::history
