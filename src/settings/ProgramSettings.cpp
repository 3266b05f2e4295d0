#include "ProgramSettings.h"

#include <algorithm>
#include <span>

namespace korvix {

namespace {

constexpr std::string_view kPaths = "CodExePath";
constexpr std::string_view kJoin = "Join";
constexpr std::string_view kRefresh = "refresh";
constexpr std::string_view kStart = "Start";
constexpr std::string_view kRunner = "wine";
constexpr std::string_view kFormPos = "formpos";
constexpr std::string_view kHistory = "History";
constexpr std::string_view kHistoryDays = "days";

struct RadioKey
{
    std::string_view name;
    bool defaultValue;
};

constexpr std::array<RadioKey, 3> kJoinKeys{{{"noop", false}, {"min", true}, {"quit", false}}};
constexpr std::array<RadioKey, 3> kRefreshKeys{{{"all", true}, {"one", false}, {"2", false}}};

// The keys of a radio group are applied one after the other as if each set its button: a true key
// selects its button and so deselects the others, a false key deselects only its own. Each key is
// written back right after it was applied.
std::optional<std::size_t> loadRadioGroup(IniFile& ini, std::string_view section, std::span<const RadioKey> keys)
{
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (ini.readBool(section, keys[i].name, keys[i].defaultValue))
            selected = i;
        else if (selected == i)
            selected.reset();
        ini.writeBool(section, keys[i].name, selected == i);
    }
    return selected;
}

void saveRadioGroup(IniFile& ini, std::string_view section, std::span<const RadioKey> keys,
                    std::optional<std::size_t> selected)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        ini.writeBool(section, keys[i].name, selected == i);
}

// A radio group's enum counts its buttons from 0; `none` stands for no button selected.
template <typename Enum>
std::optional<std::size_t> buttonOf(Enum value, Enum none)
{
    if (value == none)
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

template <typename Enum>
Enum valueOf(std::optional<std::size_t> button, Enum none)
{
    return button ? static_cast<Enum>(*button) : none;
}

std::string keyOf(const GameVersion& row)
{
    return std::to_string(row.protocol);
}

const std::string& registryPath(const RegistryDefaults& registry, GameEdition edition)
{
    switch (edition) {
    case GameEdition::Cod1:
        return registry.cod1;
    case GameEdition::UnitedOffensive:
        return registry.cod1uo;
    case GameEdition::Cod2:
        return registry.cod2;
    case GameEdition::Ioq3:
        break;
    }
    // The ioquake3 games are not started from here: no row of game paths names them.
    static const std::string none;
    return none;
}

void writePaths(IniFile& ini, const std::array<std::string, ProgramSettings::kGameRowCount>& paths)
{
    for (std::size_t i = 0; i < kGameVersions.size(); ++i)
        ini.writeString(kPaths, keyOf(kGameVersions[i]), paths[i]);
}

} // namespace

std::optional<std::size_t> ProgramSettings::rowOfProtocol(int protocol)
{
    const GameVersion* row = gameVersion(protocol);
    if (!row)
        return std::nullopt;
    return static_cast<std::size_t>(row - kGameVersions.data());
}

std::optional<std::string> ProgramSettings::exePathFor(int protocol) const
{
    const auto row = rowOfProtocol(protocol);
    if (!row)
        return std::nullopt;
    return exePaths[*row];
}

bool ProgramSettings::setExePathFor(int protocol, std::string path)
{
    const auto row = rowOfProtocol(protocol);
    if (!row)
        return false;
    exePaths[*row] = std::move(path);
    return true;
}

void ProgramSettings::loadSettings(IniFile& ini, const RegistryDefaults& registry)
{
    for (std::size_t i = 0; i < kGameVersions.size(); ++i)
        exePaths[i] = ini.readString(kPaths, keyOf(kGameVersions[i]), "");
    startParams = ini.readString(kStart, "param", "+exec config.cfg");
    joinCommand = ini.readString(kStart, "command", "");
    runner = ini.readString(kStart, kRunner, "wine");

    for (std::size_t i = 0; i < kGameVersions.size(); ++i) {
        if (exePaths[i].empty())
            exePaths[i] = registryPath(registry, kGameVersions[i].edition);
    }
    writePaths(ini, exePaths);

    joinAction = valueOf(loadRadioGroup(ini, kJoin, kJoinKeys), JoinAction::none);
    pollPolicy = valueOf(loadRadioGroup(ini, kRefresh, kRefreshKeys), PollPolicy::None);

    fadeIn = ini.readBool("fade", "fade", true);
    trayOnMinimise = ini.readBool("hide", "tray", false);
    saveWindowPos = ini.readBool("save", "windowpos", true);
    colouredNames = ini.readBool("table", "colors", true);
    ini.writeBool("fade", "fade", fadeIn);
    ini.writeBool("hide", "tray", trayOnMinimise);
    ini.writeBool("save", "windowpos", saveWindowPos);
    ini.writeBool("table", "colors", colouredNames);
    ini.writeString(kStart, "param", startParams);
    ini.writeString(kStart, "command", joinCommand);
    ini.writeString(kStart, kRunner, runner);

    historyDays = std::clamp(ini.readInteger(kHistory, kHistoryDays, kDefaultHistoryDays), 0, kMaxHistoryDays);
    ini.writeInteger(kHistory, kHistoryDays, historyDays);

    languageIndex = ini.readInteger("LNG", "index", 0);
    windowPosition.left = ini.readOptionalInteger(kFormPos, "left");
    windowPosition.top = ini.readOptionalInteger(kFormPos, "top");
    windowPosition.maximized = ini.readOptionalBool(kFormPos, "maximized");
}

void ProgramSettings::saveSettings(IniFile& ini, const WindowPlacement& mainWindow) const
{
    writePaths(ini, exePaths);
    saveRadioGroup(ini, kJoin, kJoinKeys, buttonOf(joinAction, JoinAction::none));
    saveRadioGroup(ini, kRefresh, kRefreshKeys, buttonOf(pollPolicy, PollPolicy::None));
    ini.writeBool("fade", "fade", fadeIn);
    ini.writeString(kStart, "param", startParams);
    ini.writeString(kStart, "command", joinCommand);
    ini.writeString(kStart, kRunner, runner);
    ini.writeBool("hide", "tray", trayOnMinimise);
    ini.writeBool("save", "windowpos", saveWindowPos);
    ini.writeBool("table", "colors", colouredNames);
    ini.writeInteger(kHistory, kHistoryDays, historyDays);
    if (!saveWindowPos)
        return;
    writeWindowPosition(ini, mainWindow);
    ini.writeInteger("LNG", "index", languageIndex);
    ini.writeBool(kFormPos, "maximized", mainWindow.maximized);
}

WindowPlacement readWindowPosition(const IniFile& ini, const WindowPlacement& current)
{
    WindowPlacement placement;
    placement.maximized = ini.readBool(kFormPos, "maximized", false);
    placement.left = ini.readInteger(kFormPos, "left", current.left);
    placement.top = ini.readInteger(kFormPos, "top", current.top);
    return placement;
}

void writeWindowPosition(IniFile& ini, const WindowPlacement& placement)
{
    ini.writeInteger(kFormPos, "left", placement.left);
    ini.writeInteger(kFormPos, "top", placement.top);
}

std::optional<WindowPlacement> restoreWindowPosition(IniFile& ini, const ProgramSettings& settings,
                                                     const WindowPlacement& current)
{
    if (!settings.saveWindowPos)
        return std::nullopt;
    const WindowPlacement placement = readWindowPosition(ini, current);
    writeWindowPosition(ini, placement);
    return placement;
}

} // namespace korvix
