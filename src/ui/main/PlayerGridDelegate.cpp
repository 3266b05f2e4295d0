#include "PlayerGridDelegate.h"

#include "storage/Trace.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/widgets/ColourText.h"
#include "ui/widgets/FocusFrame.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvix {

PlayerGridDelegate::PlayerGridDelegate(const FlagTable& flags, State state, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_hostInfo(flags)
    , m_state(std::move(state))
{
}

QColor PlayerGridDelegate::rowColour(bool hovered, bool watched)
{
    if (watched)
        return hovered ? QColor(255, 150, 70) : QColor(255, 201, 150);
    return hovered ? QColor(108, 167, 255) : QColor(198, 221, 255);
}

void PlayerGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    try {
        const QRect cell = option.rect;
        const bool hovered = m_state.hoverRow && index.row() == m_state.hoverRow();
        const bool coloured = !m_state.colouredNames || m_state.colouredNames();
        painter->save();
        painter->setClipRect(cell);
        painter->fillRect(cell, rowColour(hovered, index.data(PlayerGridModel::WatchedRole).toBool()));
        painter->setFont(option.font);
        painter->setPen(QColor(0, 0, 0));
        const QString text = index.data().toString();
        switch (index.column()) {
        case PlayerGridModel::Name:
            // Codes stay hidden even with colours off: a slot prefix and a name full of carets are hard to read.
            ColourText::drawOutlinedColourText(*painter, cell, text, 1, coloured, true);
            break;
        case PlayerGridModel::AliasName:
            ColourText::drawOutlinedColourText(*painter, cell, text, 0, coloured);
            break;
        case PlayerGridModel::Ping:
            painter->setPen(HostInfoPainter::pingColour(index.data(PlayerGridModel::PingRole).toInt()));
            painter->drawText(QPoint(cell.left() + 2, cell.top() + 1 + QFontMetrics(painter->font()).ascent()), text);
            break;
        case PlayerGridModel::Hostinfo:
            m_hostInfo.paintHostInfo(*painter, cell, option.font,
                                     index.data(PlayerGridModel::CountryCodeRole).toString(),
                                     index.data(PlayerGridModel::CountryRole).toString(),
                                     index.data(PlayerGridModel::ProviderRole).toString());
            break;
        default:
            painter->drawText(QPoint(cell.left() + 2, cell.top() + 1 + QFontMetrics(painter->font()).ascent()), text);
            break;
        }
        paintFocusFrame(*painter, option, index);
        painter->restore();
    } catch (const std::exception& e) {
        trace::failure("playergridDrawCell", e.what());
    }
}

} // namespace korvix
