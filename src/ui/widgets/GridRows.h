#pragma once

#include <QAbstractItemModel>
#include <QFont>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QWidget>

namespace korvix {

// Rows of a fixed pixel height whatever the desktop's fonts: a header's minimum section size follows
// its font, and a larger font would otherwise stretch every row and push the painted icons upwards.
inline void pinRowHeight(QTableView* table, int height)
{
    QHeaderView* rows = table->verticalHeader();
    rows->setMinimumSectionSize(height);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(height);
}

// Arial at a pixel size, not a point size: the rows and the painted names look the same on every
// desktop whatever its resolution.
inline QFont gridFont(int pixelSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

// The grids' orange headings in black; `indented` leaves 2 pixels before the text, as the player and
// variable grids do.
inline void styleGridHeadings(QHeaderView* headings, bool indented)
{
    headings->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: rgb(254, 189, 54); color: black;") +
        (indented ? QStringLiteral(" padding-left: 2px; }") : QStringLiteral(" }")));
}

// The look of the small data grids (info panel, browser): 11 pixel Arial, 16 pixel rows, orange headings.
inline void styleSmallGrid(QTableView* grid)
{
    grid->setFont(gridFont(11));
    pinRowHeight(grid, 16);
    styleGridHeadings(grid->horizontalHeader(), false);
}

// After the run-time texts changed: every grid of the window asks its model for the headings again.
inline void refreshGridHeadings(QWidget& window)
{
    // A model shown by several views (the server grid's) is told once.
    QSet<QAbstractItemModel*> told;
    for (auto* grid : window.findChildren<QAbstractItemView*>()) {
        QAbstractItemModel* model = grid->model();
        if (model && model->columnCount() > 0 && !told.contains(model)) {
            told.insert(model);
            Q_EMIT model->headerDataChanged(Qt::Horizontal, 0, model->columnCount() - 1);
        }
    }
}

} // namespace korvix
