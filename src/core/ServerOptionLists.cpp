#include "core/ServerOptionLists.h"

#include "storage/AtomicFile.h"
#include "storage/DataFolder.h"
#include "storage/TextSplit.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace korvix {
namespace fs = std::filesystem;

namespace {

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trimSpacesAndTabs(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    // The size check must come first: for a shorter text the unsigned subtraction would wrap round
    // and substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void collectNames(const fs::path& dir, std::string_view prefix, std::set<std::string>& variables,
                  std::set<std::string>& commands)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return;
    const std::string variableTail = std::string(prefix) + ".mdv";
    const std::string commandTail = std::string(prefix) + ".mdx";
    // The error codes keep an unreadable folder from throwing. A failed check of one entry only
    // skips it, because increment sets ec anew; a failed increment ends the loop and keeps the
    // names found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (endsWith(name, variableTail))
            variables.insert(name);
        else if (endsWith(name, commandTail))
            commands.insert(name);
    }
}

} // namespace

std::vector<VariableEntry> parseVariableList(std::string_view text)
{
    std::vector<VariableEntry> entries;
    for (std::string_view line : textLines(text)) {
        if (line.empty())
            continue;
        VariableEntry entry;
        // Only the first two fields count: "a ; b ; c" gives name "a" and description "b". Without
        // a semicolon, find returns npos and the whole line becomes the name.
        const auto first = line.find(';');
        entry.name = std::string(trimSpacesAndTabs(line.substr(0, first)));
        if (first != std::string_view::npos) {
            const std::string_view rest = line.substr(first + 1);
            entry.description = std::string(trimSpacesAndTabs(rest.substr(0, rest.find(';'))));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Having no value means the file is missing or unreadable, while an existing file without entries
// gives an empty list; replaceFrom depends on that difference.
std::optional<std::vector<VariableEntry>> loadVariableList(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    auto bytes = files::readAll(path);
    if (!bytes)
        return std::nullopt;
    return parseVariableList(*bytes);
}

std::string codcfgFileName(GameEdition edition, std::string_view prefix)
{
    return std::string(editionFacts(edition).codVersion) + std::string(prefix) + ".cfg";
}

fs::path codcfgFile(const DataFolder& folder, std::string_view fileName)
{
    return folder.shipped((fs::path(kCodcfgFolder) / fileName).string());
}

// Unlike loadVariableList, a missing file and an empty one look the same to the caller: both give
// an empty list.
std::vector<std::string> loadLineList(const fs::path& path)
{
    std::vector<std::string> lines;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return lines;
    const auto bytes = files::readAll(path);
    if (!bytes)
        return lines;
    for (std::string_view line : textLines(*bytes)) {
        line = trimSpacesAndTabs(line);
        if (!line.empty())
            lines.emplace_back(line);
    }
    return lines;
}

ModListFiles listModFiles(const DataFolder& folder, std::string_view prefix)
{
    // Sets merge a name present in both folders into one entry and return the names sorted,
    // whatever order the folders list them in.
    std::set<std::string> variables;
    std::set<std::string> commands;
    collectNames(folder.dir() / kCodcfgFolder, prefix, variables, commands);
    collectNames(folder.shareDir() / kCodcfgFolder, prefix, variables, commands);
    return {{variables.begin(), variables.end()}, {commands.begin(), commands.end()}};
}

namespace {

void replaceFrom(std::vector<VariableEntry>& list, const fs::path& path)
{
    // A list that cannot be loaded leaves the previous one in place, so after a change of language
    // prefix an edition without a matching file still shows its former entries.
    if (auto loaded = loadVariableList(path))
        list = std::move(*loaded);
}

// Another language's list describes the same variables: the values read from a server stay.
void replaceKeepingValues(std::vector<VariableEntry>& list, const fs::path& path)
{
    auto loaded = loadVariableList(path);
    if (!loaded)
        return;
    for (VariableEntry& entry : *loaded) {
        const auto old = std::find_if(list.begin(), list.end(),
                                      [&entry](const VariableEntry& kept) { return kept.name == entry.name; });
        if (old != list.end())
            entry.value = old->value;
    }
    list = std::move(*loaded);
}

} // namespace

void ServerOptionData::load(const DataFolder& folder)
{
    weapons = loadLineList(folder.shipped(kWeaponListFile));
    pamModes = loadLineList(folder.shipped(kPamModeFile));
    loadLanguageLists(folder);
}

void ServerOptionData::loadLanguageLists(const DataFolder& folder)
{
    replaceKeepingValues(cod1, codcfgFile(folder, codcfgFileName(GameEdition::Cod1, languagePrefix)));
    replaceKeepingValues(unitedOffensive,
                         codcfgFile(folder, codcfgFileName(GameEdition::UnitedOffensive, languagePrefix)));
    replaceKeepingValues(cod2, codcfgFile(folder, codcfgFileName(GameEdition::Cod2, languagePrefix)));
    modFiles = listModFiles(folder, languagePrefix);
}

std::vector<VariableEntry>* ServerOptionData::editionList(std::string_view codVersion)
{
    const auto edition = editionOfCodVersion(codVersion);
    if (!edition)
        return nullptr;
    switch (*edition) {
    case GameEdition::Cod1:
        return &cod1;
    case GameEdition::UnitedOffensive:
        return &unitedOffensive;
    case GameEdition::Cod2:
        return &cod2;
    case GameEdition::Ioq3:
        break;
    }
    return nullptr;
}

void ServerOptionData::loadModLists(const DataFolder& folder, const std::string& variableFile,
                                    const std::string& commandFile)
{
    // An empty name leaves its list untouched, so either list can be loaded without the other.
    if (!variableFile.empty())
        replaceFrom(modVariables, codcfgFile(folder, variableFile));
    if (!commandFile.empty())
        replaceFrom(modCommands, codcfgFile(folder, commandFile));
}

} // namespace korvix
