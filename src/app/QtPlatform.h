#pragma once

#include <optional>
#include <string_view>

namespace korvix {

// The Qt platform the program has to ask for, given $QT_QPA_PLATFORM and $DISPLAY (null when unset).
// Global hotkeys and restored window positions need an X server; a Wayland desktop offers one through
// XWayland, but Qt would pick its Wayland plugin there. The user's own choice always stands; without
// any X display Qt chooses, and the hotkeys say once that they cannot work; an X display that does
// not answer falls back to Wayland.
inline std::optional<std::string_view> requiredQtPlatform(const char* chosen, const char* display)
{
    if (chosen && *chosen)
        return std::nullopt;
    if (display && *display)
        return "xcb;wayland";
    return std::nullopt;
}

} // namespace korvix
