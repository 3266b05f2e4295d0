#pragma once

#include "ui/pages/ServerPage.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace korvix {

class Server;
class ServerPageActions;
class VariableGrid;
struct ServerOptionData;
struct VariableEntry;

// The page "Call of Duty": running one of the server's config files, its join password, the weapons
// switched on and off, and the grid of further variables of the server's edition.
class GameOptionsPage : public QWidget, public ServerPage
{
    Q_OBJECT

public:
    GameOptionsPage(ServerPageActions& actions, ServerOptionData& options, QWidget* parent = nullptr);

    VariableGrid* variableGrid() const { return m_grid; }
    QLabel* notice() const { return m_notice; }

    // The page refresh (selection, showing the page, resize of the lower panel): the grid is sized
    // for the server's edition and repainted, the fetched lists and the password box are emptied.
    void refresh(const Server* server);
    // Every scheduler tick: the grid's size follows the server, nothing is emptied.
    void followServer(const Server* server);
    // Shown: refresh; every tick: followServer.
    void showServer(const Server* server, Reason reason) override;

    // SpeedButton1 / Button10: the server's config files, "exec" of the chosen one.
    void fetchConfigFiles();
    void execChosenConfig();
    // SpeedButton14 / Button14: g_password into the box, and set from it.
    void readPassword();
    void setPassword();
    // SpeedButton4: every weapon variable as an item, checked when it is "1".
    void readWeapons();
    // The variables grid: one row, every row, and the value typed over a row.
    void readRow(int row);
    void readAllRows();
    void setRowValue(int row, const QString& text);

private:
    void weaponToggled(QListWidgetItem* item);
    // Sizes the grid for the server; true when it shows the server's list.
    bool sizeGrid(const Server* server);

    ServerPageActions& m_actions;
    ServerOptionData& m_options;
    QComboBox* m_configs = nullptr;
    QLineEdit* m_password = nullptr;
    QListWidget* m_weapons = nullptr;
    VariableGrid* m_grid = nullptr;
    QGroupBox* m_weaponGroup = nullptr;
    QGroupBox* m_variableGroup = nullptr;
    QLabel* m_notice = nullptr;
    bool m_fillingWeapons = false;
};

} // namespace korvix
