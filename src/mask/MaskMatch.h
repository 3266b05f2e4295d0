#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvix {

// The captures of the last match: entry 0 holds the start position the caller gave, entry n the
// 1-based position and the text that capture n matched. Entries above `count` keep older values.
struct MaskCaptures
{
    std::array<std::int32_t, 256> positions{};
    std::array<std::string, 256> texts;
    std::uint8_t count = 0;
};

// Matches `mask` against `text` from the 1-based position `start` (1 <= start <= length + 1) to the
// end of the text; true when the whole of that part matches. Captures go to `captures` whether or not
// the match succeeds.
bool MaskMatch(std::string_view text, std::string_view mask, int start, MaskCaptures& captures);

// The same with the program's own capture table (one per thread).
bool MaskMatch(std::string_view text, std::string_view mask, int start = 1);
MaskCaptures& maskCaptures();

// Ratcliff/Obershelp similarity of two texts in percent, rounded half to even; 0 when either is empty.
int MaskSimilarity(std::string_view a, std::string_view b);

} // namespace korvix
