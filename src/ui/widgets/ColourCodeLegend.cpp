/*
 * Holds the fixed table of ten colour codes, built on the first call and shared by all callers,
 * and chooses a grey background for a text colour by comparing contrast ratios.
 */
#include "ColourCodeLegend.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvix {
namespace {

// Turns an sRGB channel from 0 to 255 into linear light from 0 to 1; very dark values use the
// straight part of the curve.
double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

} // namespace

const std::array<ColourCodeLegendEntry, 10>& colourCodeLegend()
{
    // The first caption doubles its caret, as the design shows it.
    static const std::array<ColourCodeLegendEntry, 10> legend{{
        {0, u"^^0 = schwarz"_s, QColor(0, 0, 0)},
        {1, u"^1 = rot"_s, QColor(210, 0, 0)},
        {2, u"^2 = grün"_s, QColor(0, 159, 80)},
        {3, u"^3 = gelb"_s, QColor(211, 201, 3)},
        {4, u"^4 = dunkelblau"_s, QColor(0, 0, 255)},
        {5, u"^5 = türkis"_s, QColor(0, 210, 210)},
        {6, u"^6 = magenta"_s, QColor(255, 0, 255)},
        {7, u"^7 = weiß"_s, QColor(255, 255, 255)},
        {8, u"^8 = teamfarbe"_s, QColor(0, 128, 64)},
        {9, u"^9 = grau"_s, QColor(128, 128, 128)},
    }};
    return legend;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter: black and white give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleBackground(const QColor& text)
{
    const QColor light(240, 240, 240);
    const QColor dark(32, 32, 32);
    // White has about 1.1 against the light grey and 16.3 against the dark one, so it gets the
    // dark; a tie goes to light.
    return contrastRatio(text, light) >= contrastRatio(text, dark) ? light : dark;
}

} // namespace korvix
