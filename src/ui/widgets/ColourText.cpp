/*
 * Draws text whose carets introduce colour codes, one character at a time, with the pen changing
 * at each code. The caller passes the function that turns a digit into a colour.
 */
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

void ColourText::drawColourText(QPainter& painter, const QRect& cell, const QString& text, int extraSpacing,
                                bool colouredOn, bool blackWhenOff, CodeColours colours)
{
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(QColor(0, 0, 0));
    const QFontMetrics metrics(painter.font());
    // Without a caret, or with both switches off, the text is drawn in one piece in black, carets
    // included, one pixel higher than below.
    if (!text.contains(u'^') || (!colouredOn && !blackWhenOff)) {
        painter.drawText(QPoint(cell.left() + 2, cell.top() + 1 + metrics.ascent()), text);
        painter.restore();
        return;
    }
    int x = cell.left() + 2;
    const int baseline = cell.top() + 2 + metrics.ascent();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A caret and the character after it are never drawn, digit or not: "^1Ab" shows "Ab" in
        // colour 1, "^xA" shows "A". With colouredOn off, the codes vanish and the text stays
        // black.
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
