#pragma once

#include <QTableView>

namespace korvix {

// The map grid: Tab passes it by, and Enter or Return asks for the current tile's map.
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
};

} // namespace korvix
