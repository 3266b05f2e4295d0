#pragma once

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

namespace korvix {

// The keyboard focus mark of the grids whose delegates paint their cells themselves (and so never
// get the style's focus rectangle): a dotted black frame around the current cell, or around the
// whole current row in a grid that selects rows, drawn only while the grid has the keyboard focus.
// Only the frame's own pixels are painted, so the rows keep their colours. Call it last in paint().
void paintFocusFrame(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index);

// Whether paintFocusFrame draws on this cell.
bool hasFocusFrame(const QStyleOptionViewItem& option, const QModelIndex& index);

} // namespace korvix
