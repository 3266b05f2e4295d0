#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// folder + name, with one path separator between them.
std::string appendPathPart(std::string_view folder, std::string_view name);

// Appends the full path of every regular file in `folder` whose name matches the wildcard `pattern`
// (letter case ignored, as the shipped file names come from a case-blind file system); with
// `subfolders`, walks each subfolder the same way, depth first. Names are taken in sorted order so
// that tables built from them do not depend on the file system's order.
void listFiles(std::string_view folder, std::vector<std::string>& list, std::string_view pattern, bool subfolders);

} // namespace korvix
