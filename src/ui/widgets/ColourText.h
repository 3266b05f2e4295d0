#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace korvix {

// The games' in-line colour codes: "^" and a digit switch the colour of the characters after them.
class ColourText
{
public:
    // The grids' colour for the code digit 0-9.
    static QColor codeColour(int digit);
    // The game launcher's fields: a darker grey for 9, the grid colours for the rest.
    static QColor launcherColour(int digit);
    using CodeColours = QColor (*)(int digit);

    // Draws `text` into `cell` with the current font. A text with a "^" is drawn character by
    // character at (left + 2, top + 2), every "^" and the character after it hidden, each drawn
    // character followed by `extraSpacing` pixels; its colour is set by the codes when `colouredOn`,
    // and black throughout when only `blackWhenOff`. Otherwise the text is drawn as stored, black,
    // at (left + 2, top + 1).
    static void drawColourText(QPainter& painter, const QRect& cell, const QString& text, int extraSpacing,
                               bool colouredOn, bool blackWhenOff = false, CodeColours colours = codeColour);

    // The one-pixel ring around the glyphs of code `digit` in `codeColour`: dark around the light
    // colours (white, yellow, cyan, grey), light around the dark ones, so that every code reads on
    // the grids' light rows as on their saturated selected ones.
    static QColor outlineColour(int digit);
    // The same for `launcherColour`.
    static QColor launcherOutlineColour(int digit);
    // drawColourText with a one-pixel ring of `outline` around each coloured character. Text drawn
    // without its codes' colours is black and gets no ring.
    static void drawOutlinedColourText(QPainter& painter, const QRect& cell, const QString& text, int extraSpacing,
                                       bool colouredOn, bool blackWhenOff = false, CodeColours colours = codeColour,
                                       CodeColours outline = outlineColour);

    // The plain form for searching: without any "^" and without any digit.
    static QString stripColourCodes(const QString& text);
};

} // namespace korvix
