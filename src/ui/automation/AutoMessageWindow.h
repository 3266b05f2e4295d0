#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

namespace korvix {

class ServerList;

// "Automsg": each server's automatic message, edited beside the main window. Changes go into the
// server list with "Speichern"; servers.cfg is written with the list.
class AutoMessageWindow : public QWidget
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f15.Button1".
    static constexpr int kLanguageNumber = 15;

    explicit AutoMessageWindow(ServerList& servers, QWidget* parent = nullptr);

    // Fills the grid from the server list and shows the first server; false (nothing shown) when the
    // list is empty.
    bool prepare();
    // The server of the grid's row, from 0.
    void showServer(int index);
    // "Speichern": the fields into the selected server, in order, up to the first number field that
    // holds no number.
    void store();

private:
    ServerList& m_servers;
    QTableWidget* m_grid;
    QLabel* m_serverLabel;
    QCheckBox* m_enabled;
    QPlainTextEdit* m_text;
    QSpinBox* m_interval;
    QSpinBox* m_pause;
};

} // namespace korvix
