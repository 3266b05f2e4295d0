#pragma once

#include "automation/QuickCommands.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvix {

// Desktop-wide hotkeys through key grabs on the X11 root window, so that they reach the program while
// another window (the game) has the keyboard. Each hotkey is grabbed also with NumLock and CapsLock
// held, which X11 counts as modifiers. Without an X11 connection (Wayland without XWayland, the
// offscreen platform) nothing can be grabbed.
class GlobalHotkeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit GlobalHotkeys(QObject* parent = nullptr);
    ~GlobalHotkeys() override;

    // Whether the program talks to an X11 display at all.
    static bool x11Available();
    // Grabs the key of a Windows virtual-key code with the modifier; `id` comes back with pressed().
    // False when there is no display, no such key, or another program holds the combination.
    bool grab(int id, HotkeyModifier modifier, int virtualKey);
    // The keysym that the key of an X keycode gives without Shift in the keyboard's first layout, so
    // that a key field names the key and not its shifted character; nothing without a display.
    static std::optional<std::uint32_t> unshiftedKeysym(std::uint32_t keycode);
    // What the key that a grab of the virtual-key code takes gives without Shift on this keyboard, to
    // name the key as its cap does; nothing without a display or such a key.
    static std::optional<std::uint32_t> keysymOfVirtualKey(int virtualKey);
    void releaseAll();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void pressed(int id);

private:
    struct Grab
    {
        int id;
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    std::vector<Grab> m_grabs;
};

} // namespace korvix
