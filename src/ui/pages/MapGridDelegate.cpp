#include "MapGridDelegate.h"

#include "storage/Trace.h"
#include "ui/pages/MapGridModel.h"
#include "ui/widgets/FocusFrame.h"
#include "ui/widgets/MapPictures.h"

#include <QPainter>

namespace korvix {

// Keeps only a reference to the pictures, which must outlive the delegate.
MapGridDelegate::MapGridDelegate(const MapPictures& pictures, std::function<QPoint()> selectedCell, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_pictures(pictures)
    , m_selectedCell(std::move(selectedCell))
{
}

void MapGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    try {
        paintTile(*painter, option, index);
        paintFocusFrame(*painter, option, index);
    } catch (const std::exception& e) {
        // A tile that cannot be drawn stays as far as it got; the others are still drawn.
        trace::failure("mapgridDrawCell", e.what());
    }
    painter->restore();
}

void MapGridDelegate::paintTile(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const bool selected = m_selectedCell && m_selectedCell() == QPoint(index.column(), index.row());
    painter.setClipRect(cell);
    painter.fillRect(cell, selected ? selectedColour() : tileColour());
    const QVariant name = index.data(Qt::DisplayRole);
    // A cell without a map keeps just its background.
    if (!name.isValid())
        return;
    // The running map shows green even when it is the selected one.
    if (index.data(MapGridModel::RunningRole).toBool())
        painter.fillRect(cell, runningColour());

    const int left = cell.left();
    const int top = cell.top();
    // Both corners belong to the rectangle: x runs from left + 2 to left + 167 and y from top + 2
    // to top + 103, so the picture is 166 by 102 and ends right above the name strip at top + 104.
    const QRect pictureArea(QPoint(left + 2, top + 2),
                            QPoint(left + kTileWidth - 3, top + kTileHeight - kNameHeight - 1));
    if (const QImage* picture =
            m_pictures.pictureFor(index.data(MapGridModel::CodVersionRole).toString(), name.toString()))
        painter.drawImage(pictureArea, *picture);

    painter.setFont(option.font);
    painter.setPen(selected ? QColor(255, 0, 0) : QColor(0, 0, 0));
    const QRect nameStrip(left + 4, top + kTileHeight - kNameHeight, kTileWidth - 4, kNameHeight);
    painter.drawText(nameStrip, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name.toString());
}

} // namespace korvix
