#pragma once

#include "ui/widgets/HostInfoPainter.h"

#include <QStyledItemDelegate>

#include <functional>

namespace korvix {

class FlagTable;

// Paints the player grid: the hovered row darker, a watched player's row in its own colour, the names in their colour codes, the ping in its
// scale colour and the flag with country and provider.
class PlayerGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct State
    {
        std::function<int()> hoverRow;
        std::function<bool()> colouredNames;
    };

    PlayerGridDelegate(const FlagTable& flags, State state, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A watched player's row stands out in orange, hovered or not.
    static QColor rowColour(bool hovered, bool watched = false);

private:
    HostInfoPainter m_hostInfo;
    State m_state;
};

} // namespace korvix
