#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// Fills `list` with the pieces of `text` cut at every occurrence of `separator`. A text ending in the
// separator gives a last empty piece; an empty text gives none. An empty separator cuts nothing.
bool splitList(std::vector<std::string>& list, std::string_view text, std::string_view separator);

// The piece with the 0-based `index` of `text` cut at every occurrence of `separator`; pieces may be
// empty, and an index beyond the last piece gives an empty text.
std::string splitPiece(std::string_view text, std::string_view separator, int index);

// `text` without the blanks and control characters (every byte up to 0x20) at both ends.
std::string_view trimBlanks(std::string_view text);

} // namespace korvix
