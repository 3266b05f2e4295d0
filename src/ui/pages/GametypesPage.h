#pragma once

#include "ui/pages/ServerPage.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace korvix {

class ServerPageActions;
struct GametypeVariable;

// The page "Spieletypen": one inner tab per stock gametype with the limits of that gametype. Enter in
// a box queues its "set" line, a tab's query button reads the tab's values from the server, and a
// click on another tab switches the server's gametype after a question.
class GametypesPage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    explicit GametypesPage(ServerPageActions& actions, QWidget* parent = nullptr);
    ~GametypesPage() override;

    QTabWidget* tabs() const { return m_tabs; }

    // The page refresh: the inner tab follows the server's gametype (without a question) and every
    // box is emptied.
    void refresh(const std::string& serverGametype);
    // Shown for a server: refresh with its gametype. For a server without the gametype variables the
    // tabs are disabled and the notice says why.
    void showServer(const Server* server, Reason reason) override;
    // The line telling why the tabs are disabled; hidden while they are not.
    QLabel* notice() const { return m_notice; }
    // The tab's query button.
    void readTab(int tab);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTab(int tab);
    void sendBox(const GametypeVariable& variable, const QLineEdit& box);
    void tabChanged(int index);
    // Asks whether the gametype is to change; true for "Yes".
    bool confirmGametypeChange();

    ServerPageActions& m_actions;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_notice = nullptr;
    std::vector<QLineEdit*> m_boxes; // in the order of gametypeVariables()
    int m_currentTab = 0;
    bool m_switching = false;     // the program itself changes the tab
    bool m_clickApproved = false; // the user answered "Yes" before the click switches the tab
    int m_nextLabel = 100;
};

} // namespace korvix
