#include "BrowserGrid.h"

#include "ui/widgets/ColourText.h"
#include "ui/widgets/FocusFrame.h"
#include "ui/widgets/HostInfoPainter.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QPainter>

#include <array>

using namespace Qt::StringLiterals;

namespace korvix {

BrowserGridModel::BrowserGridModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void BrowserGridModel::refresh(const FoundServerList& list)
{
    // The records are copied before the shown indices are fetched, so the two can come from
    // different moments. An index past the end of the copy is skipped instead of read.
    const auto records = list.snapshot();
    std::vector<FoundServer> rows;
    for (const std::size_t index : list.shown()) {
        if (index < records.size())
            rows.push_back(records[index]);
    }
    const int before = static_cast<int>(m_rows.size());
    const int after = static_cast<int>(rows.size());
    // Rows are inserted and removed, never reset, so the current row and the scroll position stay.
    if (after > before) {
        // Qt takes the first and last new row, both inclusive: growing from 3 to 5 rows announces
        // rows 3 to 4.
        beginInsertRows({}, before, after - 1);
        m_rows = std::move(rows);
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows = std::move(rows);
        endRemoveRows();
    } else {
        m_rows = std::move(rows);
    }
    // The kept rows may hold other records now, so the whole table is announced as changed. An
    // empty table has no corner cells to name.
    if (after > 0)
        Q_EMIT dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
}

int BrowserGridModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent gets no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int BrowserGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 10;
}

QVariant BrowserGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const FoundServer& r = m_rows[static_cast<std::size_t>(index.row())];
    // Both extra roles ignore the column, so the delegate can ask any cell of the row for them.
    if (role == AnsweredRole)
        return r.answered;
    if (role == CountryCodeRole)
        return fromGameText(r.countryCode);
    if (role != Qt::DisplayRole)
        return {};
    // Column 0 ends in the default branch without text; its picture comes through CountryCodeRole.
    switch (index.column()) {
    case 1:
        return fromGameText(r.ip + ":" + r.port);
    case 2:
        return fromGameText(r.ping);
    case 3:
        return fromGameText(r.hostname);
    case 4:
        return fromGameText(r.mapname + " " + r.gametype);
    case 5:
        return fromGameText(r.clients + "/" + r.maxclients);
    case 6:
        return fromGameText(r.maxping);
    case 7:
        return fromGameText(r.mod);
    case 8:
        return fromGameText(r.pure);
    case 9:
        return fromGameText(r.pswrd);
    default:
        return {};
    }
}

QVariant BrowserGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The flag column has no heading; the keys' numbers do not follow the column order.
    using runtime::Text;
    // Section 1 reads entry 0 and section 9 reads entry 8.
    static constexpr std::array<Text, 9> kHeadings{
        Text::BrowserAddressHeading, Text::BrowserPingHeading,    Text::BrowserNameHeading,
        Text::BrowserMapHeading,     Text::BrowserPlayersHeading, Text::BrowserMaxPingHeading,
        Text::BrowserModHeading,     Text::BrowserPureHeading,    Text::BrowserPasswordHeading};
    if (section < 1 || section > static_cast<int>(kHeadings.size()))
        return QString();
    return runtime::text(kHeadings[static_cast<std::size_t>(section - 1)]);
}

BrowserGridDelegate::BrowserGridDelegate(const HostInfoPainter& hostInfo, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_hostInfo(hostInfo)
{
}

QColor BrowserGridDelegate::rowColour(bool answered, bool selected, bool hovered)
{
    // Selection goes before hovering: a row that is both gets the selected colour.
    if (answered)
        return selected ? QColor(0x18, 0xC1, 0x00) : hovered ? QColor(0xC6, 0xDD, 0xFF) : QColor(0xB7, 0xD3, 0xFF);
    return selected ? QColor(0xFF, 0x1D, 0x11) : hovered ? QColor(0xFF, 0xB7, 0xB7) : QColor(0xFF, 0x97, 0x97);
}

void BrowserGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(
        cell, rowColour(index.data(BrowserGridModel::AnsweredRole).toBool(), selected, index.row() == m_hovered));
    painter->setClipRect(cell);
    painter->setPen(Qt::black);
    if (index.column() == 0) {
        const QPixmap flag = m_hostInfo.flag(index.data(BrowserGridModel::CountryCodeRole).toString());
        if (!flag.isNull())
            painter->drawPixmap(cell.left() + 1, cell.top() + 3, flag);
    } else if (index.column() == 3) {
        // The names are always drawn in their colours here.
        ColourText::drawOutlinedColourText(*painter, cell, index.data().toString(), 1, true);
    } else {
        painter->drawText(cell.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }
    paintFocusFrame(*painter, option, index);
    painter->restore();
}

} // namespace korvix
