#pragma once

#include "core/GameVersions.h"
#include "core/PollPolicy.h"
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
    static constexpr std::size_t kGameRowCount = kGameVersions.size();

    // Executable paths in row order; the [CodExePath] key of a row is its protocol number. On Linux a
    // path is kept as the file system spells it.
    std::array<std::string, kGameRowCount> exePaths;
    std::string startParams = "+exec config.cfg";
    std::string joinCommand;
    // What starts a Windows program (the game, a .exe join command): "wine" by default; empty starts the
    // program itself, for native builds. May carry words of its own ("env WINEDEBUG=-all wine").
    std::string runner = "wine";
    JoinAction joinAction = JoinAction::minimise;
    PollPolicy pollPolicy = PollPolicy::AllVisible;
    bool fadeIn = true;
    bool trayOnMinimise = false;
    bool saveWindowPos = true;
    bool colouredNames = true;
    int languageIndex = 0;
    // [History] days: how long the player history keeps what it saw; 0 keeps nothing.
    static constexpr int kDefaultHistoryDays = 90;
    static constexpr int kMaxHistoryDays = 3650;
    int historyDays = kDefaultHistoryDays;
    StoredWindowPosition windowPosition;

    // The row of exePaths for a protocol (kGameVersions' order); none for a protocol without a row.
    static std::optional<std::size_t> rowOfProtocol(int protocol);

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
