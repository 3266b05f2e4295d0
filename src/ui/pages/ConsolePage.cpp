#include "ConsolePage.h"

#include "ui/pages/ServerPageActions.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui_ConsolePage.h"

#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// What the console shows at once for a line it did not send for want of an rcon password.
QString noRconPasswordNotice()
{
    return own::text("msg.rcon.nopassword");
}

} // namespace

ConsolePage::ConsolePage(ServerPageActions& actions, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ConsolePage>())
    , m_actions(actions)
{
    ui->setupUi(this);
    // The server's tables ("status", "dir") line up only in a fixed-width font.
    ui->consoleReply->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(ui->sendCommandButton, &QPushButton::clicked, this, &ConsolePage::sendCommand);
    connect(ui->consoleCommandEdit, &QLineEdit::returnPressed, this, &ConsolePage::sendCommand);
}

ConsolePage::~ConsolePage() = default;

void ConsolePage::sendCommand()
{
    const auto reply = m_actions.sendConsole(toGameText(ui->consoleCommandEdit->text()));
    if (!reply)
        return;
    if (reply->outcome == ExchangeOutcome::NoPassword) {
        // The typed line stays for when the password is entered.
        ui->consoleReply->setPlainText(noRconPasswordNotice());
        return;
    }
    ui->consoleReply->setPlainText(visibleReply(reply->text));
    ui->consoleCommandEdit->clear();
}

void ConsolePage::showServer(const Server*, Reason reason)
{
    // For other reasons the answer stays, so the user can go on reading it.
    if (reason == Reason::Shown)
        ui->consoleReply->clear();
}

} // namespace korvix
