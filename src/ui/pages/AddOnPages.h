#pragma once

#include "ui/pages/ServerPage.h"

#include <QList>
#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QComboBox;
class QListWidget;
class QPlainTextEdit;

namespace korvix {

class Server;

class DataFolder;
class ServerPageActions;
class VariableGrid;
struct ServerOptionData;

// The page "Punkbuster": the common PunkBuster server commands, each sent at once with its reply shown.
class PunkbusterPage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    explicit PunkbusterPage(ServerPageActions& actions, QWidget* parent = nullptr);

    // Keeps the last reply whatever is selected; the buttons are disabled, with the notice saying
    // why, for a server without PunkBuster.
    void showServer(const Server* server, Reason reason) override;

    // Sends the command and shows the reply (empty when none came).
    void sendCommand(const std::string& command);
    QLabel* notice() const { return m_notice; }

private:
    ServerPageActions& m_actions;
    QPlainTextEdit* m_reply = nullptr;
    QLabel* m_notice = nullptr;
    QList<QWidget*> m_commandButtons;
};

// The page "PAM-MOD": switching the PAM mod on and off and choosing its mode from pam_modes.txt.
class PamModPage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    PamModPage(ServerPageActions& actions, const ServerOptionData& options, QWidget* parent = nullptr);

    // The page refresh: the check box is cleared, nothing is sent.
    void refresh();
    // Shown for a server: refresh. For a server without the mod's variables the controls are
    // disabled and the notice says why.
    void showServer(const Server* server, Reason reason) override;
    QLabel* notice() const { return m_notice; }
    // SpeedButton2: selects the mode the server runs (letter case ignored), or none.
    void readMode();
    // Double click and "PAM-Mode setzen": PAM on, then the selected mode.
    void setSelectedMode();
    // SpeedButton3: the check box shows sv_pam.
    void readEnabled();

private:
    ServerPageActions& m_actions;
    QListWidget* m_modes = nullptr;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_notice = nullptr;
    QList<QWidget*> m_controls;     // the reason is their tip
    QList<QWidget*> m_queryButtons; // they keep their own tips
};

// The page "MODs": the variable and command lists of the mod files the user chose.
class ModsPage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    ModsPage(ServerPageActions& actions, ServerOptionData& options, const DataFolder& folder,
             QWidget* parent = nullptr);
    // The file boxes and lists stay whatever is selected.
    void showServer(const Server*, Reason) override { }

    VariableGrid* variableGrid() const { return m_variables; }
    VariableGrid* commandGrid() const { return m_commands; }
    // Fills both boxes with the mod files of the language, none chosen; the lists stay.
    void fillFileBoxes();

private:
    // A choice in either box reloads both lists; the box chosen in sizes its grid.
    void fileChosen(bool variableBox);

    ServerPageActions& m_actions;
    ServerOptionData& m_options;
    const DataFolder& m_folder;
    QComboBox* m_variableFiles = nullptr;
    QComboBox* m_commandFiles = nullptr;
    VariableGrid* m_variables = nullptr;
    VariableGrid* m_commands = nullptr;
};

} // namespace korvix
