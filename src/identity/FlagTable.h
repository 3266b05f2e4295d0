#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// One flag picture: its file and its code (file name without extension, upper case, two characters).
// The pictures themselves are loaded by the user interface.
struct FlagRec
{
    std::string FlagCode;
    std::string path;
};

class FlagTable
{
public:
    // Every "*.bmp" of the folder, in name order; a missing folder gives an empty table.
    void load(const std::filesystem::path& folder);
    std::size_t size() const { return m_flags.size(); }
    bool empty() const { return m_flags.empty(); }
    const FlagRec& operator[](std::size_t i) const { return m_flags[i]; }
    // The first flag whose code equals `code` ignoring case; 0 when none does.
    int indexOfCode(std::string_view code) const;

private:
    std::vector<FlagRec> m_flags;
};

} // namespace korvix
