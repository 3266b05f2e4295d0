#include "ServerGridDelegate.h"

#include "ui/widgets/ColourText.h"
#include "ui/widgets/FocusFrame.h"
#include "ui/widgets/HostInfoPainter.h"
#include "ui/main/ServerGridModel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace korvix {

ServerGridDelegate::ServerGridDelegate(const FlagTable& flags, State state, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_hostInfo(flags)
    , m_state(std::move(state))
    , m_joinPasswordIcon(u":/images/joinpassword.png"_s)
    , m_rconPasswordIcon(u":/images/rconpassword.png"_s)
{
}

// Selection beats hover. An offline row that is neither gets (183, 211, 255) in the ping column
// and (255, 151, 151) in the map column; once selected, (255, 151, 151) and (255, 29, 17).
QColor ServerGridDelegate::rowColour(int column, bool online, bool selected, bool hovered)
{
    // The name and ping columns keep the list's blue while the rest of the row shows the state.
    const bool nameOrPing = column == ServerGridModel::Servername || column == ServerGridModel::Ping;
    if (selected) {
        if (nameOrPing)
            return online ? QColor(183, 255, 224) : QColor(255, 151, 151);
        return online ? QColor(24, 193, 0) : QColor(255, 29, 17);
    }
    if (hovered)
        return nameOrPing || online ? QColor(198, 221, 255) : QColor(255, 183, 183);
    return nameOrPing || online ? QColor(183, 211, 255) : QColor(255, 151, 151);
}

QFont ServerGridDelegate::fittingFont(const QFont& font, const QString& text, int width)
{
    QFont fitted = font;
    // Smaller, down to a size still legible, then narrower, until the whole text fits.
    for (int pixels = QFontInfo(font).pixelSize(); pixels > 8 && QFontMetrics(fitted).horizontalAdvance(text) > width;)
        fitted.setPixelSize(--pixels);
    for (int stretch = 95; stretch >= 70 && QFontMetrics(fitted).horizontalAdvance(text) > width; stretch -= 5)
        fitted.setStretch(stretch);
    return fitted;
}

void ServerGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const int column = index.column();
    const bool online = index.data(ServerGridModel::OnlineRole).toBool();
    const bool selected = m_state.selectedIndex && index.row() == m_state.selectedIndex();
    const bool hovered = m_state.hoverIndex && index.row() == m_state.hoverIndex();

    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, rowColour(column, online, selected, hovered));
    painter->setFont(option.font);
    painter->setPen(QColor(0, 0, 0));
    const auto drawPlain = [&](const QString& text) {
        painter->drawText(QPoint(cell.left() + 2, cell.top() + 1 + QFontMetrics(painter->font()).ascent()), text);
    };
    // An address cut off after its first digits tells servers of one host apart no longer.
    const auto drawAddress = [&](const QString& text) {
        // On the baseline of the other cells, however small.
        const int baseline = cell.top() + 1 + QFontMetrics(option.font).ascent();
        painter->setFont(fittingFont(option.font, text, cell.width() - 4));
        painter->drawText(QPoint(cell.left() + 2, baseline), text);
        painter->setFont(option.font);
    };

    switch (column) {
    case ServerGridModel::Info:
        if (index.data(ServerGridModel::JoinPasswordRole).toBool())
            painter->drawPixmap(cell.left() + 2, cell.top() + 1, m_joinPasswordIcon);
        if (index.data(ServerGridModel::RconPasswordRole).toBool())
            painter->drawPixmap(cell.left() + 20, cell.top() + 1, m_rconPasswordIcon);
        break;
    case ServerGridModel::Servername:
        // A server without a name yet shows its address here.
        if (index.data().toString() == index.siblingAtColumn(ServerGridModel::HostPort).data().toString())
            drawAddress(index.data().toString());
        else
            ColourText::drawOutlinedColourText(*painter, cell, index.data().toString(), 1,
                                               !m_state.colouredNames || m_state.colouredNames());
        break;
    case ServerGridModel::HostPort:
        drawAddress(index.data().toString());
        break;
    case ServerGridModel::Ping:
        painter->setPen(HostInfoPainter::pingColour(index.data(ServerGridModel::PingRole).toInt()));
        drawPlain(index.data().toString());
        break;
    case ServerGridModel::Hostinfo:
        m_hostInfo.paintHostInfo(*painter, cell, option.font, index.data(ServerGridModel::CountryCodeRole).toString(),
                                 index.data(ServerGridModel::CountryRole).toString(),
                                 index.data(ServerGridModel::ProviderRole).toString());
        break;
    default:
        drawPlain(index.data().toString());
        break;
    }
    paintFocusFrame(*painter, option, index);
    painter->restore();
}

} // namespace korvix
