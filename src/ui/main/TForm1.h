#pragma once

#include "storage/DataFolder.h"

#include <QMainWindow>

#include <memory>

class QTableView;

namespace korvix {

namespace Ui {
class TForm1;
}

// The main window: the server list with the info panel above, the pages that act on the selected
// server below, the busy indicator and the main menu.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(DataFolder dataFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    const DataFolder& dataFolder() const { return m_dataFolder; }

    QTableView* servergrid() const;
    QTableView* infogrid() const;
    QTableView* playergrid() const;

    bool isInfoPanelVisible() const;
    // Shows or hides the panel with its splitter and switches the picture of Image2, as a click on it does.
    void setInfoPanelVisible(bool visible);

public Q_SLOTS:
    // Direct exchanges keep the window alive while they wait; this is how the user sees that and
    // gets the "Abbruch" button to end the retries.
    void ShowTransferActive();
    void HideTransferActive();

Q_SIGNALS:
    // "Abbruch" was pressed while a transfer was shown as active.
    void abortRequested();

private:
    void Image2Click();
    void Button15Click();

    std::unique_ptr<Ui::TForm1> ui;
    DataFolder m_dataFolder;
};

} // namespace korvix
