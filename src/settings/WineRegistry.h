#pragma once

#include "settings/RegistryDefaults.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvix {

// The string values of a Wine registry file (system.reg holds HKEY_LOCAL_MACHINE), read-only. Key
// paths are given with single backslashes ("Software\\Activision\\Call of Duty 2" in C++ spelling);
// key and value names compare without regard to case. Values come out as UTF-8.
class WineRegistry
{
public:
    // nullopt when the text is not a Wine registry file.
    static std::optional<WineRegistry> parse(std::string_view text);
    static std::optional<WineRegistry> load(const std::filesystem::path& file);

    // A string value (REG_SZ or REG_EXPAND_SZ, unexpanded); nullopt for a missing key, a missing value
    // or a value of another type.
    std::optional<std::string> stringValue(std::string_view keyPath, std::string_view valueName) const;

private:
    std::map<std::string, std::map<std::string, std::string>> m_keys;
};

// $WINEPREFIX, else ~/.wine; empty when neither can be named.
std::filesystem::path defaultWinePrefix();

// "C:\Games\CoD2\CoD2MP_s.exe" as a path of this system, through the prefix's dosdevices folder.
// Components that do not exist in that spelling are matched without regard to case; components that
// match nothing are kept as given. nullopt when the text names no drive of the prefix.
std::optional<std::filesystem::path> windowsPathToHost(const std::filesystem::path& prefix,
                                                       std::string_view windowsPath);

// The game paths that installers left in the prefix's system.reg, as paths of this system. The
// 32-bit view (Software\Wow6432Node) comes first, as the Windows program saw it on 64-bit systems.
// Anything missing leaves that default empty.
RegistryDefaults readWineRegistryDefaults(const std::filesystem::path& prefix);

} // namespace korvix
