#include "HostInfoPainter.h"

#include "identity/FlagTable.h"
#include "storage/TextCase.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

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
    const std::string code = countryCode.toStdString();
    // No country, or one without a picture, shows nothing: the table's stand-in for a missing flag
    // reads as a picture that failed to load.
    if (!code.empty() && !m_flags.empty()) {
        const auto& found = m_flags[static_cast<std::size_t>(m_flags.indexOfCode(code))];
        const QImage image =
            asciiLower(found.FlagCode) == asciiLower(code) ? QImage(QString::fromStdString(found.path)) : QImage();
        // The top left 16 × 16 at most: a smaller flag keeps its size instead of a black margin.
        if (!image.isNull())
            picture = QPixmap::fromImage(image.copy(0, 0, std::min(image.width(), 16), std::min(image.height(), 16)));
    }
    m_cache.insert(countryCode, picture);
    return picture;
}

QFont HostInfoPainter::lineFont(const QFont& font, int cellHeight)
{
    QFont small = font;
    small.setPointSize(7);
    // Both lines inside the row: a row too low for 7 points gets the largest size that fits.
    for (int pixels = QFontInfo(small).pixelSize(); pixels > 4 && 2 * QFontMetrics(small).height() > cellHeight;)
        small.setPixelSize(--pixels);
    return small;
}

void HostInfoPainter::paintHostInfo(QPainter& painter, const QRect& cell, const QFont& font, const QString& countryCode,
                                    const QString& country, const QString& provider) const
{
    const QPixmap picture = flag(countryCode);
    if (!picture.isNull())
        painter.drawPixmap(cell.left() + 2, cell.top() + 3, picture);
    const QFont small = lineFont(font, cell.height());
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const int top = cell.top() + std::max(0, (cell.height() - 2 * metrics.height()) / 2);
    painter.drawText(QPoint(cell.left() + 20, top + metrics.ascent()), country);
    painter.drawText(QPoint(cell.left() + 20, top + metrics.height() + metrics.ascent()), provider);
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
