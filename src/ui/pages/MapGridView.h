#pragma once

#include <QTableView>

namespace korvix {

// The map grid: the keyboard picks among the tiles that hold a map, Enter or Return asks for the
// current tile's map, and the focus arriving by Tab or a click leaves the chosen tile as it is.
class MapGridView : public QTableView
{
    Q_OBJECT

public:
    explicit MapGridView(QWidget* parent = nullptr);

Q_SIGNALS:
    // Enter or Return on the grid: the same request as a double click.
    void mapRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace korvix
