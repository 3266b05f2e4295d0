#include "MapGridView.h"

#include <QKeyEvent>

namespace korvix {

MapGridView::MapGridView(QWidget* parent) : QTableView(parent)
{
    // Tab and Shift+Tab go on to the page's buttons instead of walking the tiles.
    setTabKeyNavigation(false);
}

void MapGridView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        Q_EMIT mapRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void MapGridView::focusInEvent(QFocusEvent* event)
{
    // The item view would make the first tile current when none is, which would change the map the
    // buttons act on just by tabbing through the page; only the arrows and the mouse choose a tile.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

} // namespace korvix
