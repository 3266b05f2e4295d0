#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvix::mask {

// The number of characters that the Ratcliff/Obershelp matching pairs up between a and b (the sum of
// the common blocks' lengths). `fold` compares in Windows-1252 upper case; `cells` grows by the size
// of every table searched, for the matcher's step budget.
std::size_t commonCharacters(std::string_view a, std::string_view b, bool fold, std::uint64_t& cells);

// 100 * 2 * common / total, rounded to the nearest integer, halves to even; 0 for an empty total.
int similarityPercent(std::size_t common, std::size_t total);

} // namespace korvix::mask
