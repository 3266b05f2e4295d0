#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvix::keycodes {

// The keys a hotkey can use, named three ways: the Qt key that a key press in the window reports,
// the Windows virtual-key code that shortcutctrl.cfg stores (the format comes from Windows), and the
// X keysym that the desktop-wide grab looks up. Punctuation keys are named as on a US keyboard, as
// Windows names them there (VK_OEM_1 is the key of ';' and ':').
struct Key
{
    int qtKey = 0;       // Qt::Key; 0 for a key that Qt does not name
    bool keypad = false; // the key is on the numeric keypad (Qt::KeypadModifier)
    int virtualKey = 0;
    std::uint32_t keysym = 0;
};

// The virtual-key code of a key pressed in the window, or nothing for keys a hotkey cannot use
// (modifiers alone, Tab, Return, keys without a code). `unshiftedKeysym` is what the key gives without
// Shift in the keyboard's layout (0 when unknown, as without X): it names the key whatever the
// layout's shifted characters are. Without it a shifted character counts as its key on a US keyboard:
// Shift+1 reports '!' and is the key '1'. A keypad key is looked up by what it reports, so that its
// digits with NumLock on are the keypad's codes and with NumLock off the keys they double as (End,
// Down, ...), as on Windows.
std::optional<int> virtualKeyOfKeyPress(int qtKey, bool keypad, std::uint32_t unshiftedKeysym = 0);
// The key of a virtual-key code as a US keyboard has it, to name it; nothing for a code of no key here.
std::optional<Key> keyOfVirtualKey(int virtualKey);
// The keysyms under which the key of a virtual-key code may be found, the most telling first: a German
// keyboard's Ü before the US ';' of the same code, since the ';' of a German keyboard is on another key.
std::vector<std::uint32_t> keysymsOfVirtualKey(int virtualKey);

} // namespace korvix::keycodes
