#include "ServerGridView.h"

#include "ui/main/ServerGridHeader.h"
#include "ui/widgets/GridRows.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace korvix {

ServerGridView::ServerGridView(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new ServerGridHeader(this));
    setFont(gridFont(12));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(183, 211, 255));
    setPalette(colours);
}

ServerGridHeader* ServerGridView::header() const
{
    return static_cast<ServerGridHeader*>(horizontalHeader());
}

void ServerGridView::mousePressEvent(QMouseEvent* event)
{
    // Read before the base class handles the press, because that may move the current index. If it
    // moves to another row, currentChanged has already emitted rowSelected, and the comparison
    // below keeps the press from emitting it twice.
    const int currentRow = currentIndex().row();
    QTableView::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    // A press on the current row selects it again: the selected server may have changed meanwhile.
    if (row >= 0 && row == currentRow && !m_quiet)
        Q_EMIT rowSelected(row);
    if (event->button() == Qt::LeftButton && row >= 0 && columnAt(pos.x()) == 0) {
        m_dragRow = row;
        m_dragging = false;
        m_pressPos = pos;
    }
}

void ServerGridView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_mouseColumn = columnAt(pos.x());
    const int row = rowAt(pos.y());
    setCursor(row >= 0 && m_mouseColumn == 0 ? Qt::DragMoveCursor : Qt::ArrowCursor);
    // Off the rows rowAt gives -1 and the last hovered index is kept, so hoverIndex() never turns
    // negative.
    if (row >= 0 && row != m_hoverIndex) {
        m_hoverIndex = row;
        viewport()->update();
    }
    if (m_dragRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = true;
        // Dragging the first column moves the row; it must not drag a selection along.
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void ServerGridView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and reset first, so that no handler run by the base class or by rowMoved finds a drag
    // still in progress.
    const int from = m_dragRow;
    const bool dragged = m_dragging;
    m_dragRow = -1;
    m_dragging = false;
    QTableView::mouseReleaseEvent(event);
    if (dragged && model() && model()->rowCount() > 0) {
        const int y = event->position().toPoint().y();
        // With 5 rows, a release above the viewport (y < 0) drops on row 0 and one below the last
        // row drops on row 4.
        int to = rowAt(y);
        if (to < 0)
            to = y < 0 ? 0 : model()->rowCount() - 1;
        if (to != from)
            Q_EMIT rowMoved(from, to);
    }
    reportVisibleRows();
}

void ServerGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    reportVisibleRows();
}

void ServerGridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    reportVisibleRows();
}

void ServerGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Moving to another column of the same row is not a new selection.
    if (current.isValid() && current.row() != previous.row() && !m_quiet)
        Q_EMIT rowSelected(current.row());
}

void ServerGridView::followSelectedRow(int row)
{
    if (!model() || !selectionModel() || currentIndex().row() == row)
        return;
    const QModelIndex target = row >= 0 ? model()->index(row, std::max(currentIndex().column(), 0)) : QModelIndex();
    quietly([&] {
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    });
}

void ServerGridView::focusInEvent(QFocusEvent* event)
{
    // The item view would make the first row current when none is, and that would select its server
    // just because Tab passed by; the arrows and the mouse choose.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ServerGridView::reportVisibleRows()
{
    if (!m_quiet)
        Q_EMIT visibleRowsMayHaveChanged();
}

} // namespace korvix
