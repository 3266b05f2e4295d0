#pragma once

#include "ui/widgets/HostInfoPainter.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

namespace korvix {

class FlagTable;

// Paints every cell of the server grid as the list always looked: row colours by online state,
// selection and hover, the name in its colour codes (the address while it has none), the address
// whole, the ping in its scale colour, the password icons and the country flag.
class ServerGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct State
    {
        std::function<int()> selectedIndex;
        std::function<int()> hoverIndex;
        std::function<bool()> colouredNames;
    };

    ServerGridDelegate(const FlagTable& flags, State state, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QColor rowColour(int column, bool online, bool selected, bool hovered);
    // `font`, or a smaller size of it down to 8 pixels and then a narrower one, so that `text` fits
    // `width` where it can.
    static QFont fittingFont(const QFont& font, const QString& text, int width);

private:
    HostInfoPainter m_hostInfo;
    State m_state;
    QPixmap m_joinPasswordIcon;
    QPixmap m_rconPasswordIcon;
};

} // namespace korvix
