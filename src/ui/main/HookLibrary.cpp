/*
 * Loads the hook library at run time and wraps its C entries. The calls build on each other:
 * load() finds the entries, begin() creates the hook and registers the callback, startTyping() and
 * stopTyping() work only after that, and end() removes the hook. m_begun records whether a hook
 * exists.
 */
#include "HookLibrary.h"

#include "ui/widgets/MessageBox.h"

#include <QCoreApplication>
#include <QFile>

using namespace Qt::StringLiterals;

namespace korvix {

QString HookLibrary::defaultPath()
{
    const QString installed =
        QCoreApplication::applicationDirPath() + u"/"_s + QStringLiteral(KORVIX2_PALISK_INSTALLED);
    if (QFile::exists(installed))
        return installed;
    if (const QString built = QStringLiteral(KORVIX2_PALISK_BUILT); QFile::exists(built))
        return built;
    return u"palisk"_s;
}

bool HookLibrary::load(const QString& path)
{
    m_library = std::make_unique<QLibrary>(path);
    if (!m_library->load()) {
        MessageBox::critical(nullptr, u"Korvix"_s, u"libpalisk.so not found! Quick-Commando features disabled! "_s);
        return false;
    }
    m_create = reinterpret_cast<CreateHook>(m_library->resolve("CreatekHook"));
    m_delete = reinterpret_cast<DeleteHook>(m_library->resolve("DeletekHook"));
    if (!available()) {
        m_create = nullptr;
        m_delete = nullptr;
        MessageBox::critical(nullptr, u"Korvix"_s, u"Wrong DLL: libpalisk.so Quick-Commando features disabled! "_s);
        return false;
    }
    // Without these the hotkeys still work; only typing reaches nothing.
    m_setCallback = reinterpret_cast<SetCallback>(m_library->resolve("SetkHookCallback"));
    m_startTyping = reinterpret_cast<TypingSwitch>(m_library->resolve("StartkTyping"));
    m_stopTyping = reinterpret_cast<TypingSwitch>(m_library->resolve("StopkTyping"));
    return true;
}

bool HookLibrary::begin(void* context, KeyCallback callback)
{
    // A second begin() returns true without creating another hook; the callback of the first call
    // stays.
    if (!available() || m_begun)
        return m_begun;
    m_begun = m_create(context, 1) == 1;
    if (m_begun && m_setCallback)
        m_setCallback(callback);
    return m_begun;
}

bool HookLibrary::startTyping()
{
    // False as well when the library has no SetkHookCallback, as typed keys could then not be
    // delivered.
    return m_begun && m_startTyping && m_setCallback && m_startTyping() == 1;
}

void HookLibrary::stopTyping()
{
    if (m_begun && m_stopTyping)
        m_stopTyping();
}

void HookLibrary::end()
{
    // Clearing m_begun below makes a repeated call do nothing, as when the destructor follows an
    // explicit end().
    if (m_delete && m_begun)
        m_delete();
    m_begun = false;
}

} // namespace korvix
