#pragma once

#include <QHeaderView>
#include <QTableView>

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

} // namespace korvix
