/*
 * Parses text to int strictly, with decimalInt() doing the work and digitsInt() refusing a sign
 * before it.
 */
#include "Numbers.h"

#include <climits>

namespace korvix {

std::optional<int> decimalInt(std::string_view s)
{
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        i = 1;
    if (i == s.size())
        return std::nullopt;
    long long value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
        // Checked per digit so that long input cannot overflow value. The + 1 lets "-2147483648"
        // through; "+2147483648" fails at the last check.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> digitsInt(std::string_view s)
{
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return std::nullopt;
    return decimalInt(s);
}

} // namespace korvix
