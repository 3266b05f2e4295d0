#pragma once

#include "ui/pages/ServerPage.h"

#include <QWidget>

#include <memory>

namespace korvix {

class ServerPageActions;

namespace Ui {
class ConsolePage;
}

// The page "rcon Konsole": a line typed here goes to the selected server (rcon with its password,
// else a status query as an out-of-band text of its own) and the server's reply is shown as it came;
// without password any other line is not sent and the page says why.
class ConsolePage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    explicit ConsolePage(ServerPageActions& actions, QWidget* parent = nullptr);
    ~ConsolePage() override;

    // "Kommando ausführen" and Enter: sends the line, shows the reply and empties the line; nothing
    // while another exchange runs.
    void sendCommand();
    // Shown afresh, the last reply goes.
    void showServer(const Server* server, Reason reason) override;

private:
    std::unique_ptr<Ui::ConsolePage> ui;
    ServerPageActions& m_actions;
};

} // namespace korvix
