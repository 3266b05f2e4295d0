#pragma once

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

// The game a list of variables belongs to.
enum class GameEdition { Cod1, UnitedOffensive, Cod2 };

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

} // namespace korvix
