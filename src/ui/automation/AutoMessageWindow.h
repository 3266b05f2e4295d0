#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

namespace korvix {

class Server;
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
    // "Speichern": the fields into the shown server, in order, up to the first number field that
    // holds no number. The shown server is the one whose row was chosen, wherever the list has moved
    // it since, and nothing is stored once it was deleted.
    void store();
    // Whether the fields hold edits that "Speichern" has not stored.
    bool hasUnsavedEdits() const;

protected:
    // "OK", Escape and the window's close button: unsaved edits are offered for storing first.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Fields
    {
        bool enabled = false;
        QString text;
        QString interval;
        QString pause;
        bool operator==(const Fields&) const = default;
    };
    Fields fields() const;
    // Asks whether unsaved edits of the shown server are to be stored, and stores them on "Yes".
    void offerToStore();

    ServerList& m_servers;
    // The servers of the grid's rows as they were listed, and the one shown with its fields as shown.
    std::vector<std::weak_ptr<Server>> m_rows;
    std::weak_ptr<Server> m_shown;
    Fields m_shownFields;
    QTableWidget* m_grid;
    QLabel* m_serverLabel;
    QCheckBox* m_enabled;
    QPlainTextEdit* m_text;
    QSpinBox* m_interval;
    QSpinBox* m_pause;
};

} // namespace korvix
