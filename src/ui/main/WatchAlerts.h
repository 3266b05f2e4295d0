#pragma once

#include "ui/main/AppServices.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvix {

class MainWindow;

// The window thread's part of the watch list: a watched player who appeared becomes one desktop
// notification through the notification-area icon, naming him, the entry's note and the server;
// clicking the message selects that server and marks the player in the grid. Korvix2 only tells:
// nothing is sent to the server.
class WatchAlerts : public QObject
{
    Q_OBJECT

public:
    // Where a notification goes: the main window's notify() unless a test puts its own here.
    using Sink = std::function<void(const QString& title, const QString& text)>;

    explicit WatchAlerts(MainWindow& main);

    void setSink(Sink sink) { m_sink = std::move(sink); }
    void show(const WatchNotice& notice);
    // The last notification's message was clicked: when it was an alert, its server and player are
    // shown. False when there was none to show (another kind of message, the player gone).
    bool messageClicked();
    const std::optional<WatchNotice>& lastAlert() const { return m_last; }

    // The title and text of an alert as shown; `serverName` is the server as the admin knows it.
    static QString title(const QString& serverName);
    static QString text(const WatchNotice& notice);

Q_SIGNALS:
    // Every alert, as it was handed to the notification: the test hook, also without a desktop.
    void alerted(const QString& title, const QString& text, const korvix::WatchNotice& notice);

private:
    // The index of the server in the list, or -1.
    int serverIndex(const std::string& address) const;
    QString serverName(int index, const std::string& address) const;

    MainWindow& m_main;
    Sink m_sink;
    std::optional<WatchNotice> m_last;
    bool m_showing = false; // inside our own notification
};

} // namespace korvix
