#pragma once

#include <QColor>
#include <QPoint>
#include <QStyledItemDelegate>

#include <functional>

namespace korvix {

class MapPictures;

// Paints a tile of the map grid: the selected cell orange, the others light blue, the running
// map light green; the map's picture above its name.
class MapGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The tile's size, which is also the grid's column width and row height.
    static constexpr int kTileWidth = 170;
    static constexpr int kTileHeight = 120;
    // The strip under the picture that holds the map's name.
    static constexpr int kNameHeight = 16;

    // `selectedCell` tells the column (x) and row (y) of the page's selected cell.
    MapGridDelegate(const MapPictures& pictures, std::function<QPoint()> selectedCell, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QColor selectedColour() { return {254, 189, 54}; }
    static QColor tileColour() { return {183, 211, 255}; }
    static QColor runningColour() { return {167, 254, 202}; }

private:
    void paintTile(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const MapPictures& m_pictures;
    std::function<QPoint()> m_selectedCell;
};

} // namespace korvix
