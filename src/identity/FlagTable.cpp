#include "FlagTable.h"

#include "storage/FileList.h"

#include <cctype>

namespace korvix {

void FlagTable::load(const std::filesystem::path& folder)
{
    m_flags.clear();
    std::vector<std::string> files;
    GetFiles(folder.string(), files, "*.bmp", false);
    for (auto& file : files) {
        std::string code = std::filesystem::path(file).stem().string().substr(0, 2);
        for (auto& c : code)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m_flags.push_back({std::move(code), std::move(file)});
    }
}

int FlagTable::GetFlagsIndexFromCountryCode(std::string_view code) const
{
    for (std::size_t i = 0; i < m_flags.size(); ++i) {
        const std::string& own = m_flags[i].FlagCode;
        if (own.size() != code.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < own.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(own[k])) == std::toupper(static_cast<unsigned char>(code[k]));
        if (same)
            return static_cast<int>(i);
    }
    return 0;
}

} // namespace korvix
