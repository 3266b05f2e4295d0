/*
 * Draws the flag, country and provider of a grid cell and picks the ping colour. Flags are looked
 * up through the flag table and kept by country code, so repeated paints don't read the picture
 * file again.
 */
#include "HostInfoPainter.h"

#include "identity/FlagTable.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace korvix {

HostInfoPainter::HostInfoPainter(const FlagTable& flags) : m_flags(flags)
{
}

QPixmap HostInfoPainter::flag(const QString& countryCode) const
{
    const auto cached = m_cache.constFind(countryCode);
    if (cached != m_cache.constEnd())
        return *cached;
    QPixmap picture;
    if (!m_flags.empty()) {
        const int index = m_flags.indexOfCode(countryCode.toStdString());
        const QImage image(QString::fromStdString(m_flags[static_cast<std::size_t>(index)].path));
        if (!image.isNull())
            picture = QPixmap::fromImage(image.copy(0, 0, 16, 16));
    }
    // An empty pixmap is stored too, so a code without a readable picture is tried only once.
    m_cache.insert(countryCode, picture);
    return picture;
}

void HostInfoPainter::paintHostInfo(QPainter& painter, const QRect& cell, const QFont& font, const QString& countryCode,
                                    const QString& country, const QString& provider) const
{
    const QPixmap picture = flag(countryCode);
    if (!picture.isNull())
        painter.drawPixmap(QRect(QPoint(cell.left() + 2, cell.top() + 3), QPoint(cell.left() + 17, cell.top() + 19)),
                           picture);
    QFont small = font;
    small.setPointSize(7);
    painter.setFont(small);
    // drawText() takes the baseline, so the ascent is added to place the top of the text at the
    // cell's top, and the provider's 8 pixels below.
    const int ascent = QFontMetrics(small).ascent();
    painter.drawText(QPoint(cell.left() + 20, cell.top() + ascent), country);
    painter.drawText(QPoint(cell.left() + 20, cell.top() + 8 + ascent), provider);
    painter.setFont(font);
}

QColor HostInfoPainter::pingColour(int ping)
{
    // The limits are exclusive: 130 still gets the second colour and 131 is red. 20 and below,
    // zero included, ends as green.
    if (ping > 130)
        return {255, 0, 0};
    if (ping > 90)
        return {213, 43, 0};
    if (ping > 60)
        return {198, 94, 0};
    if (ping > 40)
        return {185, 148, 0};
    if (ping > 20)
        return {145, 170, 0};
    return {0, 170, 0};
}

} // namespace korvix
