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

} // namespace korvix
