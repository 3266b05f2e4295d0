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
    using KeyCallback = void (*)(void* context, int key);
    using CreateHook = int (*)(void* context, int mode);
    using DeleteHook = int (*)();
    using SetCallback = void (*)(KeyCallback callback);
    using TypingSwitch = int (*)();

    HookLibrary() = default;
    ~HookLibrary() { end(); }
    HookLibrary(const HookLibrary&) = delete;
    HookLibrary& operator=(const HookLibrary&) = delete;

    // The installed library in the program's library folder, else the one of the build tree, else the
    // library search path.
    static QString defaultPath();
    // Loads the library and looks up its entries; shows the message box when that fails.
    bool load(const QString& path);
    bool available() const { return m_create && m_delete; }

    // CreatekHook: connects the library to the desktop; typed keys go to `callback` with `context`, on
    // the library's own thread. False without a display or with a library that cannot type.
    bool begin(void* context, KeyCallback callback);
    // Typed keys are recorded only between these two calls.
    bool startTyping();
    void stopTyping();
    // DeletekHook, once; nothing is reported afterwards.
    void end();

private:
    std::unique_ptr<QLibrary> m_library;
    CreateHook m_create = nullptr;
    DeleteHook m_delete = nullptr;
    SetCallback m_setCallback = nullptr;
    TypingSwitch m_startTyping = nullptr;
    TypingSwitch m_stopTyping = nullptr;
    bool m_begun = false;
};

} // namespace korvix
