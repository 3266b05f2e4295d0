#include "ColourText.h"

#include <QFontMetrics>
#include <QPainter>

#include <array>

namespace korvix {

QColor ColourText::codeColour(int digit)
{
    static const std::array<QColor, 10> colours{
        QColor(0, 0, 0),     QColor(210, 0, 0),   QColor(0, 159, 80),    QColor(192, 183, 3), QColor(0, 0, 255),
        QColor(0, 210, 210), QColor(255, 0, 255), QColor(255, 255, 255), QColor(0, 128, 64),  QColor(128, 128, 128)};
    // A digit outside 0 to 9 gives black.
    return digit >= 0 && digit <= 9 ? colours[static_cast<std::size_t>(digit)] : QColor(0, 0, 0);
}

QColor ColourText::launcherColour(int digit)
{
    return digit == 9 ? QColor(103, 103, 103) : codeColour(digit);
}

namespace {

QColor ringAround(const QColor& colour)
{
    // Perceived brightness: light glyphs need a dark edge on light rows; dark glyphs a light one on
    // the saturated selected rows.
    const int brightness = (299 * colour.red() + 587 * colour.green() + 114 * colour.blue()) / 1000;
    return brightness >= 128 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 150);
}

} // namespace

QColor ColourText::outlineColour(int digit)
{
    return ringAround(codeColour(digit));
}

QColor ColourText::launcherOutlineColour(int digit)
{
    return ringAround(launcherColour(digit));
}

void ColourText::drawOutlinedColourText(QPainter& painter, const QRect& cell, const QString& text, int extraSpacing,
                                        bool colouredOn, bool blackWhenOff, CodeColours colours, CodeColours outline)
{
    if (colouredOn && text.contains(u'^')) {
        for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
            drawColourText(painter, cell.translated(offset), text, extraSpacing, true, false, outline);
    }
    drawColourText(painter, cell, text, extraSpacing, colouredOn, blackWhenOff, colours);
}

void ColourText::drawColourText(QPainter& painter, const QRect& cell, const QString& text, int extraSpacing,
                                bool colouredOn, bool blackWhenOff, CodeColours colours)
{
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(QColor(0, 0, 0));
    const QFontMetrics metrics(painter.font());
    if (!text.contains(u'^') || (!colouredOn && !blackWhenOff)) {
        painter.drawText(QPoint(cell.left() + 2, cell.top() + 1 + metrics.ascent()), text);
        painter.restore();
        return;
    }
    // Text before the first code has the colour of code 0.
    if (colouredOn)
        painter.setPen(colours(0));
    int x = cell.left() + 2;
    const int baseline = cell.top() + 2 + metrics.ascent();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool afterCaret = i > 0 && text.at(i - 1) == u'^';
        if (afterCaret && colouredOn && c >= u'0' && c <= u'9')
            painter.setPen(colours(c.unicode() - u'0'));
        if (c == u'^' || afterCaret)
            continue;
        painter.drawText(QPoint(x, baseline), QString(c));
        x += metrics.horizontalAdvance(c) + extraSpacing;
    }
    painter.restore();
}

QString ColourText::stripColourCodes(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        // Every digit goes, not only those after a caret: "^1Max2" becomes "Max".
        if (c != u'^' && !(c >= u'0' && c <= u'9'))
            plain.append(c);
    }
    return plain;
}

} // namespace korvix
