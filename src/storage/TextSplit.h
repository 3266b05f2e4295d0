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

// The lines of a text file's bytes, each without its LF and a CR before it. A last line without LF
// counts; a text ending in LF gives no empty line after it; an empty text gives none. The views point
// into `text`.
std::vector<std::string_view> textLines(std::string_view text);

// `text` without the blanks and control characters (every byte up to 0x20) at both ends.
std::string_view trimBlanks(std::string_view text);

} // namespace korvix
