#include "FocusFrame.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeView>

namespace korvix {

namespace {

const QAbstractItemView* viewOf(const QStyleOptionViewItem& option)
{
    return qobject_cast<const QAbstractItemView*>(option.widget);
}

const QHeaderView* columnsOf(const QAbstractItemView& view)
{
    if (const auto* table = qobject_cast<const QTableView*>(&view))
        return table->horizontalHeader();
    if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        return tree->header();
    return nullptr;
}

// The first and last columns as the grid shows them, after moves and with hidden ones skipped.
std::pair<int, int> outerColumns(const QAbstractItemView& view, int fallback)
{
    const QHeaderView* columns = columnsOf(view);
    if (!columns)
        return {fallback, fallback};
    int first = -1;
    int last = -1;
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical))
            continue;
        if (first < 0)
            first = logical;
        last = logical;
    }
    return {first, last};
}

bool byRows(const QAbstractItemView& view)
{
    return view.selectionBehavior() == QAbstractItemView::SelectRows;
}

} // namespace

bool hasFocusFrame(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QAbstractItemView* view = viewOf(option);
    if (!view || !index.isValid())
        return false;
    if (!view->hasFocus() && !view->viewport()->hasFocus())
        return false;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || current.parent() != index.parent())
        return false;
    return byRows(*view) ? current.row() == index.row() : current == index;
}

void paintFocusFrame(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!hasFocusFrame(option, index))
        return;
    const QAbstractItemView& view = *viewOf(option);
    const QRect cell = option.rect.adjusted(0, 0, -1, -1);
    bool left = true;
    bool right = true;
    if (byRows(view)) {
        const auto [first, last] = outerColumns(view, index.column());
        left = index.column() == first;
        right = index.column() == last;
    }
    painter.save();
    painter.setClipRect(option.rect);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawLine(cell.topLeft(), cell.topRight());
    painter.drawLine(cell.bottomLeft(), cell.bottomRight());
    if (left)
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
    if (right)
        painter.drawLine(cell.topRight(), cell.bottomRight());
    painter.restore();
}

} // namespace korvix
