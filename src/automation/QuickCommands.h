#pragma once

#include "automation/MapAliases.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

class IniFile;

// The four hotkeys of the quick commands, in the window's order.
enum class QuickHotkey { FastRestart, Reload, MapChange, Gametype };
inline constexpr std::size_t kQuickHotkeyCount = 4;

// The modifier box's items: ALT, CTRL, SHIFT, WIN, NONE (not registered).
enum class HotkeyModifier { Alt = 0, Ctrl = 1, Shift = 2, Win = 3, None = 4 };

// A hotkey's key is kept as shortcutctrl.cfg keeps it: the one character whose code is the key's
// Windows virtual-key code. Letters and digits are their own characters, letters in upper case ("R"
// is the R key); every other key is its code's character exactly as it is, never upper-cased, because
// the codes of other keys fall on lower-case letters: "p" is F1 (0x70), "a" numpad 1 (0x61), and
// upper-casing them would make them P and A.
struct HotkeySetting
{
    HotkeyModifier modifier = HotkeyModifier::Ctrl;
    std::string key; // one character (Windows-1252) as above; empty: no key chosen

    // The key's virtual-key code, the code of the key text's first character; 0 without a key.
    int virtualKey() const { return key.empty() ? 0 : static_cast<unsigned char>(key.front()); }
    // The key text of a virtual-key code (1 to 255).
    static std::string keyText(int virtualKey) { return std::string(1, static_cast<char>(virtualKey)); }
    // The key text of a file that an earlier build of this program wrote, which kept the key's character
    // as Qt reported it (":" for the key of ';' and ':', "@" for Shift+2, "Ä" for the German Ä) where
    // the format wants the key's code. Only characters that are no key's code are taken that way; any
    // other is read as the code it is, which a file in the format means by it.
    static std::string fromEarlierBuild(std::string key);

    bool operator==(const HotkeySetting&) const = default;
};

// shortcutctrl.cfg: a section per hotkey (fastrestart, reload, change, gametype) with "ctrl" (the
// modifier's index) and "key", and [master] enabled for "Quick Commandos Aktivieren".
struct QuickCommandSettings
{
    static constexpr std::string_view kFileName = "shortcutctrl.cfg";

    std::array<HotkeySetting, kQuickHotkeyCount> hotkeys{{{HotkeyModifier::Ctrl, "R"},
                                                          {HotkeyModifier::Ctrl, "L"},
                                                          {HotkeyModifier::Ctrl, "M"},
                                                          {HotkeyModifier::Ctrl, "G"}}};
    bool enabled = false;

    HotkeySetting& operator[](QuickHotkey hotkey) { return hotkeys[std::size_t(hotkey)]; }
    const HotkeySetting& operator[](QuickHotkey hotkey) const { return hotkeys[std::size_t(hotkey)]; }
    bool operator==(const QuickCommandSettings&) const = default;

    static std::string_view sectionOf(QuickHotkey hotkey);
    // Missing keys take the defaults; a modifier index outside 0 to 4 counts as NONE.
    void load(const IniFile& ini);
    void save(IniFile& ini) const;
};

// Whether the hotkey is registered at all: NONE never, and only the gametype hotkey while the quick
// commands are not activated.
bool hotkeyWanted(const QuickCommandSettings& settings, QuickHotkey hotkey);

enum class TypingMode { Map, Gametype };

// The keys typed after the map-change or gametype hotkey, up to Return. Typing also ends by itself after
// kTypingTimeout without a key, so that the keyboard is not watched any longer than needed.
class QuickTyping
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kTypingTimeout{30};
    static constexpr int kBackspace = 8;
    static constexpr int kReturn = 13;

    void start(TypingMode mode, Clock::time_point now);
    void stop();
    bool isTyping() const { return m_typing; }
    TypingMode mode() const { return m_mode; }
    const std::string& text() const { return m_text; }

    // A key from the hook while typing: Backspace cancels, Return ends and gives the text trimmed and
    // in lower case, anything else adds the character of its low 8 bits. Ignored when not typing.
    std::optional<std::string> key(int code, Clock::time_point now);
    // Ends typing when the last key (or the hotkey) is kTypingTimeout ago; true when it did.
    bool expire(Clock::time_point now);

private:
    bool m_typing = false;
    TypingMode m_mode = TypingMode::Map;
    std::string m_text;
    Clock::time_point m_lastKey{};
};

// The gametype for a typed text: each in its plain form and with every letter doubled ("ddmm").
std::optional<std::string> typedGametype(std::string_view typed);

// The rcon lines for a finished text. Gametype mode: "set g_gametype G" and "map_restart". Map mode:
// "map MAP" for every alias whose alias or doubled alias equals the text; when none does, for every map
// of the server's list that contains the text or whose doubled name contains it (never for an empty
// text).
std::vector<std::string> quickCommandLines(TypingMode mode, std::string_view typed,
                                           const std::vector<MapAlias>& aliases,
                                           const std::vector<std::string>& mapList);

} // namespace korvix
