/*
 * Paints each title section itself, with an up or down triangle in the sorted one. setSortMark()
 * stores the column and state and asks for a repaint; paintedTitle() and paintSection() both read
 * them, and both test the state too because column 0 is also the initial value.
 */
#include "ServerGridHeader.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

using namespace Qt::StringLiterals;

namespace korvix {

ServerGridHeader::ServerGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
}

void ServerGridHeader::setSortMark(int column, int state)
{
    m_sortColumn = column;
    m_sortState = state;
    // The header is a scroll area, whose sections are painted on the viewport.
    viewport()->update();
}

QString ServerGridHeader::paintedTitle(int column) const
{
    const QString title = model() ? model()->headerData(column, orientation(), Qt::DisplayRole).toString() : QString();
    return m_sortState != 0 && column == m_sortColumn ? u"     "_s + title : title;
}

QSize ServerGridHeader::sizeHint() const
{
    return {QHeaderView::sizeHint().width(), kHeight};
}

void ServerGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, QColor(254, 189, 54));
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(QColor(0, 0, 0));
    painter->setFont(font());
    painter->drawText(QPoint(rect.left() + 2, rect.top() + 1 + QFontMetrics(font()).ascent()),
                      paintedTitle(logicalIndex));
    // The mark spans 3 to 11 pixels from the left edge, where the five blanks of paintedTitle()
    // make room. In a section 18 high, mid is 9 below the top: state 1 has its base at 12 and its
    // tip at 6, pointing up; other nonzero states point down.
    if (m_sortState != 0 && logicalIndex == m_sortColumn) {
        const int left = rect.left() + 3;
        const int mid = rect.top() + rect.height() / 2;
        QPolygon mark;
        if (m_sortState == 1)
            mark << QPoint(left, mid + 3) << QPoint(left + 8, mid + 3) << QPoint(left + 4, mid - 3);
        else
            mark << QPoint(left, mid - 3) << QPoint(left + 8, mid - 3) << QPoint(left + 4, mid + 3);
        painter->setBrush(QColor(0, 0, 0));
        painter->drawPolygon(mark);
    }
    painter->restore();
}

} // namespace korvix
