#include "KeyCodes.h"

#include <QtCore/qnamespace.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>

namespace korvix::keycodes {

namespace {

// Windows virtual-key codes of the keys that are not letters or digits (those are their characters).
// Space and Pause have codes too but are left out: an INI value loses a lone blank, and Pause's code
// is a control character that no text file holds.
enum VirtualKey : int {
    kPageUp = 0x21,
    kPageDown = 0x22,
    kEnd = 0x23,
    kHome = 0x24,
    kLeft = 0x25,
    kUp = 0x26,
    kRight = 0x27,
    kDown = 0x28,
    kPrint = 0x2C,
    kInsert = 0x2D,
    kDelete = 0x2E,
    kNumpad0 = 0x60,
    kMultiply = 0x6A,
    kAdd = 0x6B,
    kSeparator = 0x6C,
    kSubtract = 0x6D,
    kDecimal = 0x6E,
    kDivide = 0x6F,
    kF1 = 0x70,
    kScrollLock = 0x91,
    kOem1 = 0xBA, // US ';'   German 'Ü'
    kOemPlus = 0xBB,
    kOemComma = 0xBC,
    kOemMinus = 0xBD,
    kOemPeriod = 0xBE,
    kOem2 = 0xBF,   // US '/'   German '#'
    kOem3 = 0xC0,   // US '`'   German 'Ö'
    kOem4 = 0xDB,   // US '['   German 'ß'
    kOem5 = 0xDC,   // US '\'   German '^'
    kOem6 = 0xDD,   // US ']'   German '´'
    kOem7 = 0xDE,   // US '''   German 'Ä'
    kOem102 = 0xE2, // the key beside the left Shift: German '<'
};

std::vector<Key> buildUsKeys()
{
    std::vector<Key> keys;
    for (int i = 0; i < 26; ++i)
        keys.push_back({Qt::Key_A + i, false, 'A' + i, std::uint32_t(XK_a + i)});
    for (int i = 0; i < 10; ++i)
        keys.push_back({Qt::Key_0 + i, false, '0' + i, std::uint32_t(XK_0 + i)});
    for (int i = 0; i < 10; ++i)
        keys.push_back({Qt::Key_0 + i, true, kNumpad0 + i, std::uint32_t(XK_KP_0 + i)});
    for (int i = 0; i < 24; ++i)
        keys.push_back({Qt::Key_F1 + i, false, kF1 + i, std::uint32_t(XK_F1 + i)});
    const Key others[] = {
        {Qt::Key_Asterisk, true, kMultiply, XK_KP_Multiply},
        {Qt::Key_Plus, true, kAdd, XK_KP_Add},
        {0, true, kSeparator, XK_KP_Separator},
        {Qt::Key_Minus, true, kSubtract, XK_KP_Subtract},
        {Qt::Key_Period, true, kDecimal, XK_KP_Decimal},
        {Qt::Key_Comma, true, kDecimal, XK_KP_Decimal}, // the keypad's decimal key on German keyboards
        {Qt::Key_Slash, true, kDivide, XK_KP_Divide},
        {Qt::Key_PageUp, false, kPageUp, XK_Prior},
        {Qt::Key_PageDown, false, kPageDown, XK_Next},
        {Qt::Key_End, false, kEnd, XK_End},
        {Qt::Key_Home, false, kHome, XK_Home},
        {Qt::Key_Left, false, kLeft, XK_Left},
        {Qt::Key_Up, false, kUp, XK_Up},
        {Qt::Key_Right, false, kRight, XK_Right},
        {Qt::Key_Down, false, kDown, XK_Down},
        {Qt::Key_Print, false, kPrint, XK_Print},
        {Qt::Key_Insert, false, kInsert, XK_Insert},
        {Qt::Key_Delete, false, kDelete, XK_Delete},
        {Qt::Key_ScrollLock, false, kScrollLock, XK_Scroll_Lock},
        {Qt::Key_Semicolon, false, kOem1, XK_semicolon},
        {Qt::Key_Equal, false, kOemPlus, XK_equal},
        {Qt::Key_Comma, false, kOemComma, XK_comma},
        {Qt::Key_Minus, false, kOemMinus, XK_minus},
        {Qt::Key_Period, false, kOemPeriod, XK_period},
        {Qt::Key_Slash, false, kOem2, XK_slash},
        {Qt::Key_QuoteLeft, false, kOem3, XK_grave},
        {Qt::Key_BracketLeft, false, kOem4, XK_bracketleft},
        {Qt::Key_Backslash, false, kOem5, XK_backslash},
        {Qt::Key_BracketRight, false, kOem6, XK_bracketright},
        {Qt::Key_Apostrophe, false, kOem7, XK_apostrophe},
    };
    keys.insert(keys.end(), std::begin(others), std::end(others));
    return keys;
}

const std::vector<Key>& usKeys()
{
    static const std::vector<Key> keys = buildUsKeys();
    return keys;
}

// The same codes on a German keyboard, where Windows gives its own keys the US keys' codes by place.
// A Qt key is given only where it cannot be a US key's shifted character ('#' is Shift+3 there).
constexpr std::array<Key, 10> kGermanKeys{{
    {Qt::Key_Udiaeresis, false, kOem1, XK_udiaeresis},
    {Qt::Key_Plus, false, kOemPlus, XK_plus},
    {0, false, kOem2, XK_numbersign},
    {Qt::Key_Odiaeresis, false, kOem3, XK_odiaeresis},
    {Qt::Key_ssharp, false, kOem4, XK_ssharp},
    {0, false, kOem5, XK_dead_circumflex},
    {0, false, kOem5, XK_asciicircum},
    {0, false, kOem6, XK_dead_acute},
    {Qt::Key_Adiaeresis, false, kOem7, XK_adiaeresis},
    {0, false, kOem102, XK_less},
}};

// What Qt reports for a key pressed with Shift on a US keyboard, and the key it is.
struct ShiftedKey
{
    int qtKey;
    int virtualKey;
};
constexpr std::array<ShiftedKey, 21> kShifted{{
    {Qt::Key_Exclam, '1'},         {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},     {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},        {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},      {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},      {Qt::Key_ParenRight, '0'},
    {Qt::Key_Colon, kOem1},        {Qt::Key_Plus, kOemPlus},
    {Qt::Key_Less, kOemComma},     {Qt::Key_Underscore, kOemMinus},
    {Qt::Key_Greater, kOemPeriod}, {Qt::Key_Question, kOem2},
    {Qt::Key_AsciiTilde, kOem3},   {Qt::Key_BraceLeft, kOem4},
    {Qt::Key_Bar, kOem5},          {Qt::Key_BraceRight, kOem6},
    {Qt::Key_QuoteDbl, kOem7},
}};

template <typename Keys, typename Match>
std::optional<int> findCode(const Keys& keys, Match match)
{
    const auto found = std::find_if(std::begin(keys), std::end(keys), match);
    if (found != std::end(keys))
        return found->virtualKey;
    return std::nullopt;
}

std::optional<int> codeOfQtKey(int qtKey, bool keypad)
{
    const auto match = [&](const Key& key) { return key.qtKey != 0 && key.qtKey == qtKey && key.keypad == keypad; };
    if (const auto code = findCode(usKeys(), match))
        return code;
    return findCode(kGermanKeys, match);
}

std::optional<int> codeOfKeysym(std::uint32_t keysym)
{
    // Some layouts give the capital letter at the first level.
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    const auto match = [keysym](const Key& key) { return !key.keypad && key.keysym == keysym; };
    if (const auto code = findCode(usKeys(), match))
        return code;
    return findCode(kGermanKeys, match);
}

} // namespace

std::optional<int> virtualKeyOfKeyPress(int qtKey, bool keypad, std::uint32_t unshiftedKeysym)
{
    if (keypad) {
        if (const auto code = codeOfQtKey(qtKey, true))
            return code;
        // NumLock off: Home, PgUp, ... are the keys they stand for.
        return codeOfQtKey(qtKey, false);
    }
    if (unshiftedKeysym != 0) {
        if (const auto code = codeOfKeysym(unshiftedKeysym))
            return code;
    }
    if (const auto code = codeOfQtKey(qtKey, false))
        return code;
    const auto shifted =
        std::find_if(kShifted.begin(), kShifted.end(), [qtKey](const ShiftedKey& key) { return key.qtKey == qtKey; });
    if (shifted != kShifted.end())
        return shifted->virtualKey;
    return std::nullopt;
}

std::optional<Key> keyOfVirtualKey(int virtualKey)
{
    const auto& keys = usKeys();
    const auto found =
        std::find_if(keys.begin(), keys.end(), [virtualKey](const Key& key) { return key.virtualKey == virtualKey; });
    if (found != keys.end())
        return *found;
    return std::nullopt;
}

std::vector<std::uint32_t> keysymsOfVirtualKey(int virtualKey)
{
    std::vector<std::uint32_t> keysyms;
    for (const Key& key : kGermanKeys) {
        if (key.virtualKey == virtualKey)
            keysyms.push_back(key.keysym);
    }
    for (const Key& key : usKeys()) {
        if (key.virtualKey == virtualKey && std::find(keysyms.begin(), keysyms.end(), key.keysym) == keysyms.end())
            keysyms.push_back(key.keysym);
    }
    return keysyms;
}

} // namespace korvix::keycodes
