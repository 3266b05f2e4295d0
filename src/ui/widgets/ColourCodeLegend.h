#pragma once

#include <QColor>
#include <QString>

#include <array>

namespace korvix {

// The games' colour codes as the legend windows explain them (the colour codes dialog now, the game
// launcher later): the caption of each code and the colour it is shown in.
struct ColourCodeLegendEntry
{
    int digit;
    QString caption;
    QColor colour;
};

const std::array<ColourCodeLegendEntry, 10>& colourCodeLegend();

// The captions run from black to white, so no one background suits them all: each gets a light or a
// dark grey, whichever sets it off more.
QColor legibleBackground(const QColor& text);

// The contrast of two colours as the usual accessibility guidelines measure it, from 1 (none) to 21.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace korvix
