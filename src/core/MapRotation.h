#pragma once

#include "storage/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// One step of a server's map rotation: the map, and the gametype switched to before it.
struct RotationEntry
{
    std::string gametype; // empty: the step keeps the gametype that is running
    std::string map;      // empty only where the text ended after "map"

    bool operator==(const RotationEntry&) const = default;
};

// The variable the rotation editor and the command line read and set.
inline constexpr std::string_view kRotationVariable = "sv_maprotation";

// The steps of an sv_mapRotation text. Every blank separates a word, so two blanks hold an empty word
// between them. "gametype G" starts a step, taking "map M" when that follows directly; "map M" alone
// is a step without a gametype; keywords are matched in any letter case, and any other word is
// skipped. A keyword that ends the text is dropped.
std::vector<RotationEntry> parseRotation(std::string_view text);

// The text of the steps as the editor writes it back: "gametype G map M " or "map M " per step, so
// it ends with a blank unless there are none; a step with a gametype and no map is "gametype G " at
// the end or before another gametype, "gametype G map  " before a step without one.
std::string composeRotation(const std::vector<RotationEntry>& entries);

// The rcon line that makes the steps the server's rotation: set sv_maprotation "TEXT".
std::string rotationSetLine(const std::vector<RotationEntry>& entries);

// Whether a name can go into a rotation line unchanged: one word without quotes, semicolons or
// control bytes, which the server's console would take as separators.
bool isRotationWord(std::string_view name);

// Steps given as UTF-8 JSON, [{"gametype": "sd", "map": "mp_toujane"}, ...], into game text. A step
// needs a map or a gametype (a gametype alone switches it, as a rotation may end); the gametype may be
// missing, null or empty. Every name must be a rotation word, and
// other keys are refused, so that a misspelt key is not silently dropped.
Result<std::vector<RotationEntry>> rotationFromJson(std::string_view json);

} // namespace korvix
