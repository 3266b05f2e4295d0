#include "LanguageTable.h"

#include "settings/IniFile.h"
#include "storage/AtomicFile.h"
#include "storage/TextCase.h"
#include "storage/TextSplit.h"

#include <algorithm>

namespace korvix {

void LanguageTable::loadText(std::string_view bytes)
{
    m_lines.clear();
    for (std::string_view line : textLines(bytes))
        m_lines.emplace_back(line);
}

Result<void> LanguageTable::load(const std::filesystem::path& file)
{
    const auto bytes = files::readAll(file);
    if (!bytes)
        return Result<void>::failure(bytes.error());
    if (IniFile::looksDamaged(*bytes)) {
        if (auto copy = files::keepDamagedCopy(file); !copy)
            return Result<void>::failure(file.filename().string() +
                                         " is damaged and could not be kept aside: " + copy.error());
    }
    loadText(*bytes);
    return {};
}

Result<void> LanguageTable::save(const std::filesystem::path& file) const
{
    std::string text;
    for (const auto& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return files::writeAtomically(file, text);
}

std::string LanguageTable::lookup(std::string_view key, std::string_view builtIn)
{
    for (const std::string& line : m_lines) {
        const std::string_view view(line);
        const std::size_t bar = view.find('|');
        if (!equalsNoCase(view.substr(0, bar), key))
            continue;
        if (bar == std::string_view::npos)
            return {};
        const std::string_view rest = view.substr(bar + 1);
        return std::string(rest.substr(0, rest.find('|')));
    }
    // Every entry stays one line with one text: a line end would split it and a "|" would cut it.
    std::string added(key);
    added += '|';
    for (const char c : builtIn)
        added += c == '\r' || c == '\n' ? ' ' : c == '|' ? '\xA6' : c;
    m_lines.push_back(std::move(added));
    return std::string(builtIn);
}

bool isUsableLanguagePrefix(std::string_view prefix)
{
    return prefix.find_first_of("/\\") == std::string_view::npos && prefix.find("..") == std::string_view::npos &&
           prefix.find('\0') == std::string_view::npos;
}

std::vector<std::string> listLanguageFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == LanguageTable::kExtension)
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace korvix
