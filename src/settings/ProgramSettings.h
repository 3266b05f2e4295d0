#pragma once

#include "settings/IniFile.h"
#include "settings/RegistryDefaults.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvix {

// What the program does after starting a game. `none` (no button selected) behaves like keepOpen.
enum class JoinAction { keepOpen, minimise, quit, none };
// Which servers the background polling talks to; `none` polls no server at all.
enum class RefreshPolicy { allVisible, selectedOnly, twoAtATime, none };

enum class RegisteredGame { cod1, cod1uo, cod2 };

// One fixed row of the game-version table.
struct GameVersionRow
{
    int protocol;
    std::string_view label;       // "VER/PROTOCOL"
    std::string_view versionText; // "VER2", also named by the launcher when the executable is missing
    RegisteredGame registryDefault;
};

inline constexpr std::array<GameVersionRow, 7> kGameVersionRows{{
    {5, "COD1(5)", "1.4", RegisteredGame::cod1},
    {21, "COD1:UO(21)", "1.41", RegisteredGame::cod1uo},
    {6, "COD1(6)", "1.5", RegisteredGame::cod1},
    {22, "COD1:UO(22)", "1.51", RegisteredGame::cod1uo},
    {115, "COD2(115)", "1.0", RegisteredGame::cod2},
    {117, "COD2(117)", "1.2", RegisteredGame::cod2},
    {118, "COD2(118)", "1.3", RegisteredGame::cod2},
}};

// The main window's place on the screen.
struct WindowPlacement
{
    int left = 0;
    int top = 0;
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

// [formpos] as config.cfg held it at start-up; a value is absent when its key is missing or no number.
struct StoredWindowPosition
{
    std::optional<int> left;
    std::optional<int> top;
    std::optional<bool> maximized;
};

// The program-wide options of config.cfg. The settings window edits the fields directly, and the other
// parts read them when they need them, so a change takes effect at once.
struct ProgramSettings
{
    static constexpr std::size_t kGameRowCount = kGameVersionRows.size();

    // Executable paths in row order; the [CodExePath] key of a row is its protocol number. On Linux a
    // path is kept as the file system spells it.
    std::array<std::string, kGameRowCount> exePaths;
    std::string startParams = "+exec config.cfg";
    std::string joinCommand;
    // What starts a Windows program (the game, a .exe join command): "wine" by default; empty starts the
    // program itself, for native builds. May carry words of its own ("env WINEDEBUG=-all wine").
    std::string runner = "wine";
    JoinAction joinAction = JoinAction::minimise;
    RefreshPolicy refreshPolicy = RefreshPolicy::allVisible;
    bool fadeIn = true;
    bool trayOnMinimise = false;
    bool saveWindowPos = true;
    bool colouredNames = true;
    int languageIndex = 0;
    StoredWindowPosition windowPosition;

    static std::optional<std::size_t> rowOfProtocol(int protocol);
    // Empty for a protocol without a row.
    static std::string_view versionTextFor(int protocol);

    // The path of the protocol's row (possibly empty), nullopt for a protocol without a row.
    std::optional<std::string> exePathFor(int protocol) const;
    bool setExePathFor(int protocol, std::string path);

    // Start-up: reads every option, fills empty paths from the registry defaults and writes each
    // option back in the order config.cfg receives its sections on a first start.
    void loadSettings(IniFile& ini, const RegistryDefaults& registry);
    // Program end: writes every option; the main window's place and the language index only while
    // saveWindowPos is on.
    void saveSettings(IniFile& ini, const WindowPlacement& mainWindow) const;
};

// [formpos] with the current place as the default for left and top, not maximised by default.
WindowPlacement readWindowPosition(const IniFile& ini, const WindowPlacement& current);
// [formpos] left and top.
void writeWindowPosition(IniFile& ini, const WindowPlacement& placement);
// The main window's first timer tick: when saveWindowPos is on, the stored place (read, and left and
// top written back); nullopt when the window stays where it is.
std::optional<WindowPlacement> restoreWindowPosition(IniFile& ini, const ProgramSettings& settings,
                                                     const WindowPlacement& current);

} // namespace korvix
