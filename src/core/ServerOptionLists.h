#pragma once

#include "core/GameVersions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

class DataFolder;

// One row of a variable or command list: a server variable (or command) name, the value the user
// types for it and a short description. Texts are Windows-1252 bytes as read from the file.
struct VariableEntry
{
    std::string name;
    std::string value;
    std::string description;

    friend bool operator==(const VariableEntry&, const VariableEntry&) = default;
};

// Folder (inside the data folder and the shipped folder) of the variable and mod lists.
inline constexpr std::string_view kCodcfgFolder = "codcfg";

// The lines of a variable list ("name;description", CR LF or LF): every line that is not empty gives
// one entry in file order. The name is the text before the first ";", the description the text up to
// a second ";", both with blanks trimmed; what follows a second ";" is dropped. A line without ";" is
// a name alone; a line of blanks gives an empty name. Values start empty.
std::vector<VariableEntry> parseVariableList(std::string_view text);

// parseVariableList over a file; nothing when the file does not exist or cannot be read, so the
// caller keeps the list it has.
std::optional<std::vector<VariableEntry>> loadVariableList(const std::filesystem::path& path);

// "COD1" / "COD1UO" / "COD2" + prefix + ".cfg", e.g. "COD2de.cfg" for the German CoD2 list.
std::string codcfgFileName(GameEdition edition, std::string_view prefix);

// The file `fileName` of the codcfg folder: the user's copy in the data folder when there is one,
// else the shipped one.
std::filesystem::path codcfgFile(const DataFolder& folder, std::string_view fileName);

// The lines of a text file with blanks trimmed, empty lines left out, in file order; empty when the
// file does not exist. Used for weapons.txt (server variable names) and pam_modes.txt (mode names).
std::vector<std::string> loadLineList(const std::filesystem::path& path);

inline constexpr std::string_view kWeaponListFile = "weapons.txt";
inline constexpr std::string_view kPamModeFile = "pam_modes.txt";

// The mod lists of a language in the codcfg folders (data folder and shipped folder together):
// "*" + prefix + ".mdv" are variable lists, "*" + prefix + ".mdx" command lists, both in the format of
// parseVariableList. File names only, sorted, each once; codcfgFile finds the one to read.
struct ModListFiles
{
    std::vector<std::string> variableLists;
    std::vector<std::string> commandLists;
};
ModListFiles listModFiles(const DataFolder& folder, std::string_view prefix);

// The lists of the option pages for the whole run, kept by the user-interface thread. The values read
// from a server stay in the lists (one per edition, not per server) until read again or reloaded.
struct ServerOptionData
{
    std::string languagePrefix = "de";
    std::vector<VariableEntry> cod1;
    std::vector<VariableEntry> unitedOffensive;
    std::vector<VariableEntry> cod2;
    std::vector<VariableEntry> modVariables;
    std::vector<VariableEntry> modCommands;
    std::vector<std::string> weapons;  // weapons.txt
    std::vector<std::string> pamModes; // pam_modes.txt
    ModListFiles modFiles;

    // Start-up: the weapon and PAM mode lists, then what a language brings (editionLists, modFiles).
    void load(const DataFolder& folder);
    // The edition lists and the mod file names of the language prefix; a missing edition file keeps
    // that list as it is.
    void loadLanguageLists(const DataFolder& folder);
    // The list for a server's codversion ("COD1", "COD1UO", "COD2"); null for any other.
    std::vector<VariableEntry>* editionList(std::string_view codVersion);
    // Reloads the mod lists from the chosen files (empty name: no choice); a file that is gone keeps
    // its list.
    void loadModLists(const DataFolder& folder, const std::string& variableFile, const std::string& commandFile);
};

} // namespace korvix
