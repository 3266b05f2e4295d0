#include "QuickCommandHandler.h"

#include "GlobalHotkeys.h"
#include "automation/MapAliases.h"
#include "ui/main/HookLibrary.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

QString refusalMessage(QuickHotkey hotkey)
{
    switch (hotkey) {
    case QuickHotkey::FastRestart:
        return u"Cant register fastrestart Hotkey"_s;
    case QuickHotkey::Reload:
        return u"Cant register map-reload Hotkey"_s;
    case QuickHotkey::MapChange:
        return u"Cant register mapchange Hotkey"_s;
    case QuickHotkey::Gametype:
        break;
    }
    return u"Cant register gametypechange Hotkey"_s;
}

} // namespace

QuickCommandHandler::QuickCommandHandler(const MapAliases& aliases, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_aliases(aliases)
    , m_hooks(std::move(hooks))
    , m_hotkeys(new GlobalHotkeys(this))
{
    // The id is the QuickHotkey value that registerHotkeys() passed to grab().
    connect(m_hotkeys, &GlobalHotkeys::pressed, this, [this](int id) { hotkey(QuickHotkey(id)); });
    m_retry.setSingleShot(true);
    m_retry.setInterval(100);
    connect(&m_retry, &QTimer::timeout, this, &QuickCommandHandler::sendWaiting);
    // Expiry is polled once a second while typing, so the phase can outlast its timeout by about
    // that long.
    m_expiry.setInterval(1000);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        if (m_typing.expire(QuickTyping::Clock::now()))
            stopTyping();
    });
}

QuickCommandHandler::~QuickCommandHandler()
{
    // The hook library is not owned here, so it must not be left in its typing state.
    if (m_hook && m_typing.isTyping())
        m_hook->stopTyping();
}

void QuickCommandHandler::useHookLibrary(HookLibrary* hook)
{
    // A hook that fails to begin is treated like none: m_hook stays null and the other methods
    // skip it.
    m_hook = hook && hook->begin(this, &QuickCommandHandler::keyFromHook) ? hook : nullptr;
}

void QuickCommandHandler::keyFromHook(void* context, int code)
{
    // On the library's thread: the key is handled on the window thread (a call still queued when the
    // handler goes is dropped; the hook itself ends before the windows do).
    auto* handler = static_cast<QuickCommandHandler*>(context);
    QMetaObject::invokeMethod(
        handler, [handler, code] { handler->key(code); }, Qt::QueuedConnection);
}

QStringList QuickCommandHandler::registerHotkeys(const QuickCommandSettings& settings)
{
    m_hotkeys->releaseAll();
    constexpr QuickHotkey kAll[] = {QuickHotkey::FastRestart, QuickHotkey::Reload, QuickHotkey::MapChange,
                                    QuickHotkey::Gametype};
    const bool anyWanted =
        std::any_of(std::begin(kAll), std::end(kAll), [&settings](QuickHotkey h) { return hotkeyWanted(settings, h); });
    // Without an X display (a Wayland session without XWayland) no hotkey can work: said once, not
    // once per hotkey.
    if (anyWanted && !GlobalHotkeys::x11Available())
        return {kNoDisplayMessage};
    QStringList refused;
    std::vector<HotkeySetting> grabbed;
    for (const QuickHotkey hotkey : kAll) {
        if (!hotkeyWanted(settings, hotkey))
            continue;
        const HotkeySetting& setting = settings[hotkey];
        // X lets one program grab a combination twice, and the second grab would silently take the
        // first one's place: a combination serves one hotkey, as on the system the format comes from.
        const bool taken = std::find(grabbed.begin(), grabbed.end(), setting) != grabbed.end();
        if (taken || !m_hotkeys->grab(int(hotkey), setting.modifier, setting.virtualKey()))
            refused << refusalMessage(hotkey);
        else
            grabbed.push_back(setting);
    }
    return refused;
}

void QuickCommandHandler::hotkey(QuickHotkey hotkey)
{
    // A hotkey acts on a live server from anywhere: one the server cannot do is told, not sent.
    const auto needs = hotkey == QuickHotkey::FastRestart ? std::optional(ServerFeature::FastRestart)
                       : hotkey == QuickHotkey::Gametype  ? std::optional(ServerFeature::GametypeVariables)
                                                          : std::nullopt;
    if (needs && m_hooks.lacking) {
        if (const QString reason = m_hooks.lacking(*needs); !reason.isEmpty()) {
            if (m_hooks.refused)
                m_hooks.refused(reason);
            return;
        }
    }
    switch (hotkey) {
    case QuickHotkey::FastRestart:
        sendInTurn({"fast_restart"});
        return;
    case QuickHotkey::Reload:
        sendInTurn({"map_restart"});
        return;
    case QuickHotkey::MapChange:
    case QuickHotkey::Gametype:
        break;
    }
    m_typing.start(hotkey == QuickHotkey::Gametype ? TypingMode::Gametype : TypingMode::Map, QuickTyping::Clock::now());
    if (m_hook)
        m_hook->startTyping();
    m_expiry.start();
}

void QuickCommandHandler::key(int code)
{
    if (!m_typing.isTyping())
        return;
    const TypingMode mode = m_typing.mode();
    const std::optional<std::string> typed = m_typing.key(code, QuickTyping::Clock::now());
    if (m_typing.isTyping())
        return;
    stopTyping();
    if (!typed)
        return;
    const std::vector<std::string> mapList = mode == TypingMode::Map ? m_hooks.mapList() : std::vector<std::string>{};
    sendInTurn(quickCommandLines(mode, *typed, m_aliases.items(), mapList));
}

void QuickCommandHandler::sendInTurn(const std::vector<std::string>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        m_waiting.push_back({lines[i], i + 1 == lines.size()});
    sendWaiting();
}

void QuickCommandHandler::sendWaiting()
{
    if (!m_hooks.send) {
        m_waiting.clear();
        return;
    }
    while (!m_waiting.empty()) {
        const WaitingLine waiting = m_waiting.front();
        const SendResult result = m_hooks.send(waiting.line);
        if (result == SendResult::Busy) {
            m_retry.start();
            return;
        }
        m_waiting.pop_front();
        if (result == SendResult::Sent)
            m_sentOfAction.push_back(waiting.line);
        if (waiting.endsAction) {
            // One word for one hotkey: a gametype change is its "set" and its "map_restart" together.
            if (!m_sentOfAction.empty() && m_hooks.sent)
                m_hooks.sent(m_sentOfAction);
            m_sentOfAction.clear();
        }
    }
}

void QuickCommandHandler::stopTyping()
{
    // Shared by a finished text, a cancelled one and the timeout, so that the typing state, the
    // timer and the hook end together.
    m_typing.stop();
    m_expiry.stop();
    if (m_hook)
        m_hook->stopTyping();
}

} // namespace korvix
