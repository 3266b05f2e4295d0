#include "HookLibrary.h"

#include "ui/widgets/MessageBox.h"

#include <QCoreApplication>
#include <QFile>

using namespace Qt::StringLiterals;

namespace korvix {

QString HookLibrary::defaultPath()
{
    const QString installed = QCoreApplication::applicationDirPath() + u"/../lib/libpalisk.so"_s;
    return QFile::exists(installed) ? installed : u"palisk"_s;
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
    return true;
}

} // namespace korvix
