#include "QuickCommands.h"

#include "settings/IniFile.h"
#include "storage/TextCase.h"
#include "storage/TextSplit.h"

namespace korvix {

namespace {

// Indexed by the value of QuickHotkey, so the order here must follow that enumeration.
constexpr std::array<std::string_view, kQuickHotkeyCount> kSections{"fastrestart", "reload", "change", "gametype"};
constexpr std::array<std::string_view, 9> kGametypes{"dm", "tdm", "sd", "ctf", "hq", "bel", "bas", "dom", "re"};

} // namespace

std::string HotkeySetting::fromEarlierBuild(std::string key)
{
    // The characters of Qt's key codes that have no virtual key of their own, and the key they were.
    struct Earlier
    {
        unsigned char character;
        unsigned char virtualKey;
    };
    constexpr Earlier kEarlier[] = {
        {':', 0xBA},  {';', 0xBA}, {'<', 0xBC}, {'=', 0xBB},  {'>', 0xBE},
        {'?', 0xBF},  {'@', '2'},  {'^', '6'},  {0xC4, 0xDE}, // 'Ä'
        {0xD6, 0xC0},                                         // 'Ö'
    };
    if (key.size() == 1) {
        for (const Earlier& earlier : kEarlier) {
            if (static_cast<unsigned char>(key.front()) == earlier.character)
                return keyText(earlier.virtualKey);
        }
    }
    return key;
}

std::string_view QuickCommandSettings::sectionOf(QuickHotkey hotkey)
{
    return kSections[std::size_t(hotkey)];
}

void QuickCommandSettings::load(const IniFile& ini)
{
    const QuickCommandSettings defaults;
    for (std::size_t i = 0; i < kQuickHotkeyCount; ++i) {
        const int modifier = ini.readInteger(kSections[i], "ctrl", int(defaults.hotkeys[i].modifier));
        hotkeys[i].modifier =
            modifier >= 0 && modifier <= int(HotkeyModifier::None) ? HotkeyModifier(modifier) : HotkeyModifier::None;
        hotkeys[i].key = HotkeySetting::fromEarlierBuild(ini.readString(kSections[i], "key", defaults.hotkeys[i].key));
    }
    enabled = ini.readBool("master", "enabled", false);
}

void QuickCommandSettings::save(IniFile& ini) const
{
    for (std::size_t i = 0; i < kQuickHotkeyCount; ++i) {
        ini.writeInteger(kSections[i], "ctrl", int(hotkeys[i].modifier));
        ini.writeString(kSections[i], "key", hotkeys[i].key);
    }
    ini.writeBool("master", "enabled", enabled);
}

bool hotkeyWanted(const QuickCommandSettings& settings, QuickHotkey hotkey)
{
    // A desktop-wide grab of a common combination that acts on a live server is the user's choice:
    // every hotkey, the gametype one too, waits for "Quick Commandos Aktivieren".
    return settings.enabled && settings[hotkey].modifier != HotkeyModifier::None;
}

void QuickTyping::start(TypingMode mode, Clock::time_point now)
{
    m_typing = true;
    m_mode = mode;
    m_text.clear();
    m_lastKey = now;
}

void QuickTyping::stop()
{
    m_typing = false;
    m_text.clear();
}

std::optional<std::string> QuickTyping::key(int code, Clock::time_point now)
{
    if (!m_typing)
        return std::nullopt;
    m_lastKey = now;
    // Backspace drops the whole input instead of one character.
    if (code == kBackspace) {
        stop();
        return std::nullopt;
    }
    if (code == kReturn) {
        // The text is copied out first, because stop() clears it.
        std::string typed = asciiLower(std::string(trimBlanks(m_text)));
        stop();
        return typed;
    }
    // Only the low byte is kept: code 0x164 adds 0x64, a "d".
    m_text += static_cast<char>(code & 0xFF);
    return std::nullopt;
}

// The time counts from the last key, not from the start, and true is returned once, since stop()
// ends the typing.
bool QuickTyping::expire(Clock::time_point now)
{
    if (!m_typing || now - m_lastKey < kTypingTimeout)
        return false;
    stop();
    return true;
}

std::optional<std::string> typedGametype(std::string_view typed)
{
    for (const auto gametype : kGametypes) {
        // The whole text must match: "tdm" and "ttddmm" both give "tdm", while "td" gives nothing.
        if (typed == gametype || typed == doubledText(gametype))
            return std::string(gametype);
    }
    return std::nullopt;
}

std::vector<std::string> quickCommandLines(TypingMode mode, std::string_view typed,
                                           const std::vector<MapAlias>& aliases,
                                           const std::vector<std::string>& mapList)
{
    std::vector<std::string> lines;
    if (mode == TypingMode::Gametype) {
        if (const auto gametype = typedGametype(typed))
            lines = {"set g_gametype " + *gametype, "map_restart"};
        return lines;
    }
    for (const auto& alias : aliases) {
        if (alias.alias == typed || alias.doubled == typed)
            lines.push_back("map " + alias.map);
    }
    // A matching alias takes precedence over map names. Empty input must stop here, because an
    // empty string is found in every map name.
    if (!lines.empty() || typed.empty())
        return lines;
    for (const auto& map : mapList) {
        // Part of a name is enough: "dawn" finds "mp_dawn", and so does "ddaawwnn" through the
        // doubled name. Every matching map adds one line, in list order.
        if (map.find(typed) != std::string::npos || doubledText(map).find(typed) != std::string::npos)
            lines.push_back("map " + map);
    }
    return lines;
}

} // namespace korvix
