#include "GlobalHotkeys.h"

#include <QGuiApplication>

#include <cstdint>
#include <vector>

#include "platform/KeyCodes.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

namespace {
// The keyboard's map as the X server has it now, in the layout (group) in use. Asked afresh each time:
// Xlib's own copy is not brought up to date when the layout changes, because Qt reads the display's
// events itself.
class KeyboardMap
{
public:
    explicit KeyboardMap(Display* display) : m_map(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd))
    {
        XkbStateRec state{};
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
            m_group = state.group;
    }
    ~KeyboardMap()
    {
        if (m_map)
            XkbFreeKeyboard(m_map, 0, True);
    }
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    int minKeycode() const { return m_map ? m_map->min_key_code : 0; }
    int maxKeycode() const { return m_map ? m_map->max_key_code : -1; }
    // What the key gives without Shift or other modifiers.
    unsigned long firstLevelKeysym(unsigned keycode) const
    {
        if (!m_map || int(keycode) < m_map->min_key_code || int(keycode) > m_map->max_key_code)
            return 0;
        const int groups = XkbKeyNumGroups(m_map, keycode);
        if (groups == 0)
            return 0;
        const int group = m_group < groups ? m_group : 0;
        if (XkbKeyGroupWidth(m_map, keycode, group) < 1)
            return 0;
        return XkbKeySymEntry(m_map, keycode, 0, group);
    }

    // A key that gives the keysym at any level of the layout in use; 0 when none does.
    unsigned keycodeAtAnyLevel(unsigned long keysym) const
    {
        for (int keycode = minKeycode(); keycode <= maxKeycode(); ++keycode) {
            const int groups = XkbKeyNumGroups(m_map, keycode);
            if (groups == 0)
                continue;
            const int group = m_group < groups ? m_group : 0;
            for (int level = 0; level < XkbKeyGroupWidth(m_map, keycode, group); ++level) {
                if (XkbKeySymEntry(m_map, keycode, level, group) == keysym)
                    return unsigned(keycode);
            }
        }
        return 0;
    }

private:
    XkbDescPtr m_map;
    int m_group = 0;
};

// The key of a virtual-key code on this keyboard: the one that gives one of the code's keysyms without
// Shift, so that the US ';' is not found as Shift+, on a German keyboard. Keypad digits are looked up
// at any level, as they lie behind NumLock.
unsigned keycodeOf(Display* display, int virtualKey)
{
    const KeyboardMap map(display);
    const std::vector<std::uint32_t> keysyms = korvix::keycodes::keysymsOfVirtualKey(virtualKey);
    for (const std::uint32_t keysym : keysyms) {
        for (int keycode = map.minKeycode(); keycode <= map.maxKeycode(); ++keycode) {
            if (map.firstLevelKeysym(unsigned(keycode)) == keysym)
                return unsigned(keycode);
        }
    }
    for (const std::uint32_t keysym : keysyms) {
        if (IsKeypadKey(keysym)) {
            if (const unsigned keycode = map.keycodeAtAnyLevel(keysym))
                return keycode;
        }
    }
    return 0;
}
} // namespace

// Xlib's macros clash with the modifier names below.
#undef None
#undef Bool
#undef Status

#include <array>
#include <memory>

namespace korvix {

namespace {

// What X11 reports for NumLock (Mod2) and CapsLock (Lock), which must not spoil a hotkey.
constexpr std::array<std::uint16_t, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                     XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

QNativeInterface::QX11Application* x11()
{
    // Null without an application object, and also when Qt runs on a platform other than X11.
    auto* app = qGuiApp;
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

std::uint16_t modifierMask(HotkeyModifier modifier)
{
    switch (modifier) {
    case HotkeyModifier::Alt:
        return XCB_MOD_MASK_1;
    case HotkeyModifier::Ctrl:
        return XCB_MOD_MASK_CONTROL;
    case HotkeyModifier::Shift:
        return XCB_MOD_MASK_SHIFT;
    case HotkeyModifier::Win:
        return XCB_MOD_MASK_4;
    case HotkeyModifier::None:
        break;
    }
    return 0;
}

xcb_window_t rootWindow(xcb_connection_t* connection)
{
    // The root of the first screen; grab() and releaseAll() must use the same one.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

} // namespace

GlobalHotkeys::GlobalHotkeys(QObject* parent) : QObject(parent)
{
    // Key events of the root window belong to no Qt widget, so they are picked up at application
    // level.
    if (qGuiApp)
        qGuiApp->installNativeEventFilter(this);
}

GlobalHotkeys::~GlobalHotkeys()
{
    releaseAll();
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool GlobalHotkeys::x11Available()
{
    auto* native = x11();
    return native && native->connection() && native->display();
}

std::optional<std::uint32_t> GlobalHotkeys::unshiftedKeysym(std::uint32_t keycode)
{
    if (!x11Available() || keycode < 8 || keycode > 255)
        return std::nullopt;
    const unsigned long keysym = KeyboardMap(x11()->display()).firstLevelKeysym(keycode);
    if (keysym == 0)
        return std::nullopt;
    return std::uint32_t(keysym);
}

std::optional<std::uint32_t> GlobalHotkeys::keysymOfVirtualKey(int virtualKey)
{
    if (!x11Available())
        return std::nullopt;
    Display* display = x11()->display();
    const unsigned keycode = keycodeOf(display, virtualKey);
    const unsigned long keysym = keycode ? KeyboardMap(display).firstLevelKeysym(keycode) : 0;
    if (keysym == 0)
        return std::nullopt;
    return std::uint32_t(keysym);
}

bool GlobalHotkeys::grab(int id, HotkeyModifier modifier, int virtualKey)
{
    if (modifier == HotkeyModifier::None || virtualKey == 0 || !x11Available())
        return false;
    auto* connection = x11()->connection();
    const unsigned keycode = keycodeOf(x11()->display(), virtualKey);
    if (keycode == 0)
        return false;
    const std::uint16_t modifiers = modifierMask(modifier);
    const xcb_window_t root = rootWindow(connection);
    std::vector<std::uint16_t> grabbed;
    for (const std::uint16_t lock : kLockVariants) {
        const auto cookie = xcb_grab_key_checked(connection, 1, root, modifiers | lock, xcb_keycode_t(keycode),
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection, cookie),
                                                                         &std::free);
        if (error) {
            // Another program holds the combination: leave nothing half grabbed.
            for (const std::uint16_t done : grabbed)
                xcb_ungrab_key(connection, xcb_keycode_t(keycode), root, modifiers | done);
            xcb_flush(connection);
            return false;
        }
        grabbed.push_back(lock);
    }
    m_grabs.push_back({id, std::uint8_t(keycode), modifiers});
    return true;
}

void GlobalHotkeys::releaseAll()
{
    if (!m_grabs.empty() && x11Available()) {
        auto* connection = x11()->connection();
        const xcb_window_t root = rootWindow(connection);
        for (const Grab& grab : m_grabs) {
            for (const std::uint16_t lock : kLockVariants)
                xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers | lock);
        }
        xcb_flush(connection);
    }
    // The records go even when the display is no longer there to ungrab from.
    m_grabs.clear();
}

bool GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_grabs.empty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the
    // comparison.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // The lock bits go here and the mouse button bits with the 0xFF below: Ctrl with NumLock and
    // the left button held is 0x114, then 0x104, then 0x04, which equals the mask stored for Ctrl.
    const std::uint16_t state = key->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    for (const Grab& grab : m_grabs) {
        if (grab.keycode == key->detail && (state & 0xFF) == grab.modifiers) {
            Q_EMIT pressed(grab.id);
            return true;
        }
    }
    return false;
}

} // namespace korvix
