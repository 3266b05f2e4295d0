/*
 * Turns the names of a folder's bitmaps into two-character codes and finds a code by walking them
 * in order, so a position holds only until the next load.
 */
#include "FlagTable.h"

#include "storage/FileList.h"
#include "storage/TextCase.h"

namespace korvix {

void FlagTable::load(const std::filesystem::path& folder)
{
    m_flags.clear();
    std::vector<std::string> files;
    listFiles(folder.string(), files, "*.bmp", false);
    for (auto& file : files) {
        // The code is taken before the path is moved away below.
        std::string code = asciiUpper(std::filesystem::path(file).stem().string().substr(0, 2));
        m_flags.push_back({std::move(code), std::move(file)});
    }
}

int FlagTable::indexOfCode(std::string_view code) const
{
    for (std::size_t i = 0; i < m_flags.size(); ++i) {
        if (equalsNoCase(m_flags[i].FlagCode, code))
            return static_cast<int>(i);
    }
    // A match on the first flag gives 0 too.
    return 0;
}

} // namespace korvix
