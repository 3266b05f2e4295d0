#pragma once

#include "automation/QuickCommands.h"
#include "core/GameVersions.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace korvix {

class GlobalHotkeys;
class HookLibrary;
class MapAliases;

// What the hotkeys do: fast restart and reload at once, map change and gametype by the text typed
// after them, read through the hook library only until Return, Backspace or the typing timeout.
class QuickCommandHandler : public QObject
{
    Q_OBJECT

public:
    enum class SendResult {
        Sent,    // the line went out
        Busy,    // another exchange is running: nothing was sent, the line waits and is tried again
        NotSent, // no server selected, offline, no rcon password or "Abbruch": the line is dropped
    };
    struct Hooks
    {
        // One rcon line to the main window's selected server, with the busy indicator.
        std::function<SendResult(const std::string& line)> send;
        // After the lines of one hotkey (fast restart, reload or a typed text) were tried, with those
        // that went out; not called when none did.
        std::function<void(const std::vector<std::string>& lines)> sent;
        // The selected server's map list, the fallback of a map change.
        std::function<std::vector<std::string>()> mapList;
        // Why the selected server cannot do what a hotkey would (an ioquake3 server has no fast_restart
        // and other gametypes); empty when it can. Without it every server can.
        std::function<QString(ServerFeature feature)> lacking;
        // A hotkey refused for that reason: nothing was sent, and no typing started.
        std::function<void(const QString& reason)> refused;
    };

    QuickCommandHandler(const MapAliases& aliases, Hooks hooks, QObject* parent = nullptr);
    ~QuickCommandHandler() override;

    // Gives the typed keys a way in; without a hook typing goes on without effect until the next hotkey.
    void useHookLibrary(HookLibrary* hook);
    // Said once instead of each hotkey's refusal when there is no X display to grab keys on.
    static inline const QString kNoDisplayMessage = QStringLiteral(
        "Globale Hotkeys brauchen eine X-Anzeige (unter Wayland: XWayland); ohne sie sind die Quick-Commandos aus.");

    // Releases the previous hotkeys and grabs the wanted ones; gives the refusals' messages in the
    // window's order (they are not shown here).
    QStringList registerHotkeys(const QuickCommandSettings& settings);

    // The hotkey's action, as if it had been pressed.
    void hotkey(QuickHotkey hotkey);
    // A key from the hook (8 Backspace, 13 Return, else the character); ignored while not typing.
    void key(int code);
    const QuickTyping& typing() const { return m_typing; }
    // Lines of hotkeys pressed while another exchange was running, in order, not yet sent.
    std::size_t waitingLines() const { return m_waiting.size(); }

private:
    void stopTyping();
    static void keyFromHook(void* context, int code);
    // A hotkey's lines go out now, or after the exchange under way and the lines before them: a
    // hotkey is never dropped because the window was busy.
    void sendInTurn(const std::vector<std::string>& lines);
    void sendWaiting();

    struct WaitingLine
    {
        std::string line;
        bool endsAction; // the last line of its hotkey's action
    };

    const MapAliases& m_aliases;
    Hooks m_hooks;
    HookLibrary* m_hook = nullptr;
    GlobalHotkeys* m_hotkeys;
    QuickTyping m_typing;
    QTimer m_expiry;
    std::deque<WaitingLine> m_waiting;
    std::vector<std::string> m_sentOfAction; // the lines of the action under way that went out
    QTimer m_retry;
};

} // namespace korvix
