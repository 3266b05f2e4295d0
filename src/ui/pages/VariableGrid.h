#pragma once

#include "core/ServerOptionLists.h"

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QTableView>

#include <vector>

class QLineEdit;

namespace korvix {

class ServerPageActions;

// A variable or command list as a grid: column 0 holds the row's icon (read the variable, or run
// the command), then name, value (variable lists only) and description. The list lives elsewhere
// and is swapped as the selected server's edition changes; the row count is set apart from the list,
// because the pages size the grid at their refresh while values arrive in between.
class VariableListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Kind { Variables, Commands };

    explicit VariableListModel(Kind kind, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The list shown; null shows none. The model does not own it.
    void setList(std::vector<VariableEntry>* list);
    std::vector<VariableEntry>* list() const { return m_list; }
    // Data rows of the grid; rows past the list's end stay blank.
    void setShownRows(int rows);
    // The entry of a data row, or null for a blank row.
    VariableEntry* entryAt(int row) const;
    // The values changed: every cell is repainted.
    void valuesChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static constexpr int kIconColumn = 0;
    static constexpr int kNameColumn = 1;
    static constexpr int kValueColumn = 2;

private:
    Kind m_kind;
    std::vector<VariableEntry>* m_list = nullptr;
    int m_rows = 0;
};

// The grid of a variable or command list (`sonstiges`, `modvars`, `modexec`). Selecting the icon
// cell of a row asks for that row to be read (or run); releasing the mouse over the icon heading
// asks for every row; a double click on a value cell opens an edit box over it, and Enter there
// hands the typed value over. The page does the talking to the server.
class VariableGrid : public QTableView
{
    Q_OBJECT

public:
    // `editName` is the design name of the edit box that opens over a value cell.
    VariableGrid(VariableListModel::Kind kind, const QString& objectName, const QString& editName,
                 QWidget* parent = nullptr);

    VariableListModel* listModel() const { return m_model; }
    QLineEdit* editBox() const { return m_edit; }
    // The cell last selected (row and column of the model); invalid before the first selection.
    QModelIndex selectedCell() const { return m_selected; }
    // Opens the edit box over the selected cell when it is a value cell of a data row.
    void editSelectedValue();

Q_SIGNALS:
    // The icon cell of a data row was selected.
    void rowActivated(int row);
    // The mouse was released over the icon heading.
    void allRowsRequested();
    // Enter in the edit box opened on `row`.
    void valueEntered(int row, const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cellSelected(const QModelIndex& current);
    void hideEditBox();

    VariableListModel* m_model;
    QLineEdit* m_edit;
    QModelIndex m_selected;
    int m_editRow = -1;
};

// What the icon cells, the icon heading and the edit box of a variable grid do with the selected
// server, shared by the "Call of Duty" and "MODs" pages.
// Reads one row's variable into its value.
void readGridRow(ServerPageActions& actions, VariableGrid& grid, int row);
// Reads the rows one after another until "Abbruch", repainting after each.
void readGridRows(ServerPageActions& actions, VariableGrid& grid);
// Sets the value typed over a row ("set NAME\"VALUE\"", no blank before the quote), then reads it back.
void setGridRowValue(ServerPageActions& actions, VariableGrid& grid, int row, const QString& text);
// Sends a command row's line as it stands, without the busy indicator; the reply is not used.
void runGridCommand(ServerPageActions& actions, VariableGrid& grid, int row);

} // namespace korvix
