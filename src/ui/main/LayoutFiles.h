#pragma once

#include "settings/IniFile.h"

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QTableView;
class QWidget;

namespace korvix {

class AppServices;
class MainWindow;

// The window layout kept between runs: the column widths of the grids (colwidths.cfg) and the sizes
// of the main window and its areas (objectpos.cfg).
class LayoutFiles
{
public:
    // One grid of colwidths.cfg: its section, which is also the grid's design name, and the columns kept.
    struct Grid
    {
        std::string_view section;
        int firstColumn;
        int lastColumn;
    };
    static constexpr std::array<Grid, 6> kGrids{{
        {"servergrid", 1, 6},
        {"playergrid", 0, 7},
        {"sonstiges", 1, 3},
        {"masterserver", 0, 9},
        {"modvars", 0, 3},
        {"modexec", 0, 2},
    }};
    static constexpr int kDefaultColumnWidth = 100;

    // The grids that exist at the moment, by section.
    using Grids = std::map<std::string, QTableView*, std::less<>>;

    struct ObjectPositions
    {
        int infoGridColumn0 = 100;
        int infoGridColumn1 = 500;
        int infoPanelWidth = 300;
        int upperAreaHeight = 209;
        bool infoPanelVisible = true;
        int formHeight = 569;
        int formWidth = 789;

        bool operator==(const ObjectPositions&) const = default;
    };

    explicit LayoutFiles(std::filesystem::path folder);

    std::filesystem::path columnWidthsFile() const { return m_folder / "colwidths.cfg"; }
    std::filesystem::path objectPositionsFile() const { return m_folder / "objectpos.cfg"; }

    // What the user is to be told about layout files that did not load, each file once.
    std::vector<std::string> takeNotices();

    // Every grid of the program windows whose design name is a section of colwidths.cfg.
    static Grids findGrids();

    // Applies each stored width (default 100) and writes every key back, with the width the column
    // took, so that the file holds every key after a start. A grid or column that does not exist keeps
    // its stored or default value.
    Result<void> loadColumnWidths(const Grids& grids) const;
    // Writes the widths of the existing columns and keeps the stored values of the others.
    Result<void> saveColumnWidths(const Grids& grids) const;

    static ObjectPositions readObjectPositions(const IniFile& ini);
    static void writeObjectPositions(IniFile& ini, const ObjectPositions& positions);
    static void applyObjectPositions(MainWindow& form, const ObjectPositions& positions);
    static ObjectPositions currentObjectPositions(const MainWindow& form);

    void loadObjectPositions(MainWindow& form) const;
    Result<void> saveObjectPositions(const MainWindow& form) const;

    // The main window's first timer tick: when "Hauptfenster Position speichern" is on, moves the
    // window to the place of config.cfg's [formpos], maximises it when stored so, and saves config.cfg
    // with left and top written back.
    static void restoreMainWindowPosition(QWidget& form, AppServices& services);

private:
    void noteLoad(const std::filesystem::path& file, const IniFile::LoadResult& loaded) const;
    // Loads a file that is to be written back; false when it did not load and must not be saved over
    // (told once).
    bool loadForSaving(IniFile& ini, const std::filesystem::path& file) const;
    // Files that did not load and must not be saved over; notices not yet taken; files told about.
    mutable std::set<std::string> m_kept;
    mutable std::vector<std::string> m_notices;
    mutable std::set<std::string> m_told;
    std::filesystem::path m_folder;
};

} // namespace korvix
