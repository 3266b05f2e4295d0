#pragma once

#include "storage/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// A language file (*.ml): one "key|text" line per entry, Windows-1252 bytes, kept line for line so
// that comments and unused entries survive a save. Keys ignore ASCII case and the first matching line
// wins; a key that is looked up and missing is appended with the text the program shows, so that a
// file saved at exit is a complete template for a translator.
class LanguageTable
{
public:
    static constexpr std::string_view kExtension = ".ml";

    const std::vector<std::string>& lines() const { return m_lines; }
    void loadText(std::string_view bytes);
    // Replaces the lines with the file's; a missing or unreadable file leaves them as they are. A
    // damaged file (bytes that no text file holds) is kept as NAME.damaged before it can be replaced.
    Result<void> load(const std::filesystem::path& file);
    // CR LF after every line, replaced atomically.
    Result<void> save(const std::filesystem::path& file) const;

    // The text of the first line whose key equals `key` without regard to case: what stands between
    // the first and a second "|" (empty for a line without "|"). A missing key is appended with
    // `builtIn`, which is then returned; in the appended line its line ends are blanks and its "|"
    // the broken bar, so that it stays one entry.
    std::string lookup(std::string_view key, std::string_view builtIn);

private:
    std::vector<std::string> m_lines;
};

// Whether a language file's "languageprefix" can name the option files (codcfg, mods): no folder
// separator, no "..", nothing that leads out of the data folder.
bool isUsableLanguagePrefix(std::string_view prefix);

// The names of the language files in `folder`, sorted by name.
std::vector<std::string> listLanguageFiles(const std::filesystem::path& folder);

} // namespace korvix
