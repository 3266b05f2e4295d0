#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvix {

// Where the program keeps its files. Everything it writes goes into the data folder; read-only
// shipped data (ipranges.dat, flags/, ...) is taken from there when the user put a file of that name
// there, else from the share folder of the installation or, run from a build tree, the source's data/.
class DataFolder
{
public:
    DataFolder(std::filesystem::path dataDir, std::filesystem::path shareDir);

    // --data-dir, else $KORVIX2_DATA_DIR, else $XDG_DATA_HOME/Korvix2 (~/.local/share/Korvix2).
    static std::filesystem::path resolveDataDir(const std::optional<std::string>& option);
    // $KORVIX2_SHARE_DIR, else the source's data/ when this executable lives in the build tree,
    // else the installation's share folder.
    static std::filesystem::path defaultShareDir();
    static DataFolder fromOption(const std::optional<std::string>& option);

    const std::filesystem::path& dir() const { return m_dir; }
    const std::filesystem::path& shareDir() const { return m_share; }

    // A file the program reads and writes.
    std::filesystem::path file(std::string_view name) const { return m_dir / name; }
    // A shipped file or folder: the user's copy in the data folder wins.
    std::filesystem::path shipped(std::string_view name) const;

    // Makes the folder; false with a reason when that is not possible.
    bool ensureExists(std::string* error = nullptr) const;
    // Copies the shipped language files (*.ml) into the data folder, never overwriting one there,
    // because the program writes them back at exit.
    void seedLanguageFiles() const;

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_share;
};

} // namespace korvix
