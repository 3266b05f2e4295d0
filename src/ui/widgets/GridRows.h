#pragma once

#include <QAbstractItemModel>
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
