#include "WatchAlerts.h"

#include "browser/BrowserFilter.h"
#include "core/Server.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerListPage.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

namespace korvix {

WatchAlerts::WatchAlerts(MainWindow& main)
    : QObject(&main)
    , m_main(main)
    , m_sink([&main](const QString& title, const QString& text) { main.notify(title, text); })
{
    // A later message of another kind (a hotkey's) takes the place of the alert: a click on it
    // must not jump to the player.
    connect(&main, &MainWindow::notified, this, [this] {
        if (!m_showing)
            m_last.reset();
    });
}

QString WatchAlerts::title(const QString& serverName)
{
    return own::text("msg.watch.title").arg(serverName);
}

QString WatchAlerts::text(const WatchNotice& notice)
{
    const QString player = fromGameText(visibleName(notice.player.name)).trimmed();
    if (notice.entry.note.empty())
        return own::text("msg.watch.alert.nonote").arg(player);
    return own::text("msg.watch.alert").arg(player, fromGameText(notice.entry.note));
}

int WatchAlerts::serverIndex(const std::string& address) const
{
    const ServerList& servers = m_main.services().data.servers;
    for (std::size_t i = 0; i < servers.count(); ++i) {
        const bool same = servers.at(i)->read(
            [&](const ServerState& s) { return s.settings.ip + ':' + std::to_string(s.settings.port) == address; });
        if (same)
            return static_cast<int>(i);
    }
    return -1;
}

QString WatchAlerts::serverName(int index, const std::string& address) const
{
    QString name;
    if (index >= 0) {
        name = m_main.services().data.servers.at(static_cast<std::size_t>(index))->read([](const ServerState& s) {
            return fromGameText(visibleName(s.settings.name)).trimmed();
        });
    }
    return name.isEmpty() ? QString::fromStdString(address) : name;
}

void WatchAlerts::show(const WatchNotice& notice)
{
    const QString shownTitle = title(serverName(serverIndex(notice.server), notice.server));
    const QString shownText = text(notice);
    m_last = notice;
    m_showing = true;
    if (m_sink)
        m_sink(shownTitle, shownText);
    m_showing = false;
    Q_EMIT alerted(shownTitle, shownText, notice);
}

bool WatchAlerts::messageClicked()
{
    if (!m_last)
        return false;
    const int index = serverIndex(m_last->server);
    if (index < 0)
        return false;
    m_main.selectServer(index);
    MergedPlayer player;
    player.guid = m_last->player.guid;
    player.name = m_last->player.name;
    player.ip = m_last->player.ip;
    m_main.bringToFront();
    return m_main.playerList().markPlayer(player);
}

} // namespace korvix
