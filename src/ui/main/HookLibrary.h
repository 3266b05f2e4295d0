#pragma once

#include <QLibrary>
#include <QString>

#include <memory>

namespace korvix {

// The keyboard hook library of the quick commands (libpalisk.so). Without it, or without its two
// entries, the quick commands are off; the user is told once and the program runs on.
class HookLibrary
{
public:
    using CreateHook = int (*)(void* window, int mode);
    using DeleteHook = int (*)();

    // The installed library beside the program's lib folder, else the library search path.
    static QString defaultPath();
    // Loads the library and looks up its entries; shows the message box when that fails.
    bool load(const QString& path);
    bool available() const { return m_create && m_delete; }
    CreateHook createHook() const { return m_create; }
    DeleteHook deleteHook() const { return m_delete; }

private:
    std::unique_ptr<QLibrary> m_library;
    CreateHook m_create = nullptr;
    DeleteHook m_delete = nullptr;
};

} // namespace korvix
