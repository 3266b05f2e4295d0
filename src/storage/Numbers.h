#pragma once

#include <optional>
#include <string_view>

namespace korvix {

// An optional sign and decimal digits filling the whole text, within int range; anything else
// (blanks, letters, overflow) is not a number, as for the games' own conversion.
std::optional<int> decimalInt(std::string_view s);
// Decimal digits only (no sign) filling the whole text, within int range: a version, a process number.
std::optional<int> digitsInt(std::string_view s);

} // namespace korvix
